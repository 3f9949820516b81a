#tag Module
Protected Module Chosen
	#tag Method, Flags = &h0
		Sub Run(d As NSURLDownloadQVZ)
		  d.cancel
		  Var c As NSURLCacheQVZ = NSURLCacheQVZ.sharedURLCache
		  Var r As New NSURLRequestQVZ("https://example.com/")
		End Sub
	#tag EndMethod


End Module
#tag EndModule
