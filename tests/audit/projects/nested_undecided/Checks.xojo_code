#tag Module
Protected Module Checks
	#tag Method, Flags = &h0
		Sub Run()
		  Var cache As NSURLCacheQVZ
		  #If TargetMacOS Then
		    #If TargetWindows Then
		      cache.removeAllCachedResponses
		    #EndIf
		  #Else
		    #If TargetLinux Then
		      #If DebugBuild Then
		        cache.removeAllCachedResponses
		      #Else
		        cache.currentDiskUsage
		      #EndIf
		    #EndIf
		  #EndIf
		  #If DebugBuild Then
		    cache.currentMemoryUsage
		  #EndIf
		  #If TargetMacOS Or DebugBuild Then
		    cache.memoryCapacity = 100
		  #EndIf
		  #If TargetMacOS And DebugBuild Then
		    cache.diskCapacity = 100
		  #EndIf
		  #If TargetWindows Or DebugBuild Then
		    cache.diskCapacity
		  #EndIf
		  #If XojoVersion >= 2019.02 And TargetDesktop Then
		    #If Not TargetMacOS Then
		      cache.removeAllCachedResponses
		    #EndIf
		  #ElseIf kUseCache Then
		    cache.removeAllCachedResponses
		  #EndIf
		End Sub
	#tag EndMethod


End Module
#tag EndModule
