#tag Module
Protected Module Checks
	#tag Method, Flags = &h0
		Sub Run(cache As NSURLCacheQVZ)
		  cache.removeAllCachedResponses
		End Sub
	#tag EndMethod


End Module
#tag EndModule
