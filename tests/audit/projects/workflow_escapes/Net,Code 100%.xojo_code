#tag Module
Protected Module Calls
	#tag Method, Flags = &h0
		Sub Run(d As NSURLDownloadQVZ)
		  d.cancel
		  Var c As NSURLCacheQVZ = NSURLCacheQVZ.sharedURLCache
		End Sub
	#tag EndMethod


End Module
#tag EndModule
