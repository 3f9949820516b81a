#tag Module
Protected Module Shared
	#tag Method, Flags = &h0, CompatibilityFlags = (TargetConsole and (Target32Bit or Target64Bit)) or  (TargetWeb and (Target32Bit or Target64Bit)) or  (TargetDesktop and (Target32Bit or Target64Bit))
		Sub Everywhere(cache As NSURLCacheQVZ)
		  cache.removeAllCachedResponses
		End Sub
	#tag EndMethod

	#tag Method, Flags = &h0, CompatibilityFlags = (TargetAndroid and (Target64Bit)) or  (TargetIOS and (Target64Bit))
		Sub MobileOnly(cache As NSURLCacheQVZ)
		  cache.removeAllCachedResponses
		End Sub
	#tag EndMethod

	#tag Method, Flags = &h0, CompatibilityFlags = (TargetDesktop and (Target64Bit)), Description = 4465736B746F70
		Sub DesktopOnly(cache As NSURLCacheQVZ)
		  cache.removeAllCachedResponses
		End Sub
	#tag EndMethod

	#tag ComputedProperty, Flags = &h0, CompatibilityFlags = API2Only and ( (TargetWeb and (Target64Bit)) )
		#tag Getter
			Get
			  Return NSURLCacheQVZ.sharedURLCache
			End Get
		#tag EndGetter
		Cache As NSURLCacheQVZ
	#tag EndComputedProperty


End Module
#tag EndModule
