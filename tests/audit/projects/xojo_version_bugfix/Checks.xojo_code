#tag Module
Protected Module Checks
	#tag Method, Flags = &h0
		Sub Run(cache As NSURLCacheQVZ)
		  #If XojoVersion > 2019.03 Then
		    cache.removeAllCachedResponses
		  #EndIf
		  #If XojoVersion = 2019.03 Then
		    cache.currentDiskUsage
		  #EndIf
		  #If XojoVersion >= 2019.04 Then
		    cache.currentMemoryUsage
		  #EndIf
		End Sub
	#tag EndMethod


End Module
#tag EndModule
