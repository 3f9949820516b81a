#tag Module
Protected Module Levels
	#tag Method, Flags = &h0
		Sub Run(r As NSURLRequestQVZ)
		  #If DebugBuild Then
		    Var c As New NSURLConnectionQVZ(r)
		    NSURLCacheQVZ.sharedURLCache.removeAllCachedResponses
		  #EndIf
		End Sub
	#tag EndMethod


End Module
#tag EndModule
