#tag Module
Protected Module Checks
	#tag Method, Flags = &h0
		Sub Run(cache As NSURLCacheQVZ)
		  #If XojoVersion >= 2019.03 Then
		    cache.removeAllCachedResponses
		  #ElseIf RBVersion < 2019.02 Then
		    cache.currentDiskUsage
		  #EndIf
		  #If XojoVersion>= 2026.01 Or DebugBuild Then
		    cache.currentMemoryUsage
		  #EndIf
		  #If XojoVersionString = "2019r3" Then
		    cache.diskCapacity = 1
		  #EndIf
		  #If (((TargetLinux))) And Not (XojoVersion < 2019.03) Then
		    cache.memoryCapacity = 1
		  #EndIf
		End Sub
	#tag EndMethod


End Module
#tag EndModule
