#tag Module
Protected Module Directives
	#tag Method, Flags = &h0
		Sub Run()
		  Var c As NSURLCacheQVZ
		  #If TargetWindows ' only on Windows: NSURLCacheQVZ.sharedURLCache
		    c = NSURLCacheQVZ.sharedURLCache
		  #ElseIf TargetMacOS // the real one
		    c = NSURLCacheQVZ.sharedURLCache
		  #EndIf
		  #If TargetLinux Then 'Linux: NSURLCacheQVZ.sharedURLCache
		    c = NSURLCacheQVZ.sharedURLCache
		  #EndIf
		  #If TargetARM Rem arm64 only
		    c = NSURLCacheQVZ.sharedURLCache
		  #EndIf
		  #If kUseCache Then
		    c = NSURLCacheQVZ.sharedURLCache
		  #EndIf
		End Sub
	#tag EndMethod

	#tag Method, Flags = &h0, CompatibilityFlags = false
		Sub Never()
		  Var c As NSURLCacheQVZ = NSURLCacheQVZ.sharedURLCache
		End Sub
	#tag EndMethod

	#tag Note, Name = Porting
		On Linux this used to read:
		#IF TargetLinux
		  c = NSURLCacheQVZ.sharedURLCache
		#END IF
	#tag EndNote


	#tag Constant, Name = kUseCache, Type = Boolean, Dynamic = False, Default = \"False\", Scope = Public
		#Tag Instance, Platform = Mac OS, Language = Default, Definition  = \"True\"
	#tag EndConstant


End Module
#tag EndModule
