#tag Module
Protected Module Feeds
	#tag Method, Flags = &h0
		Sub Refresh()
		  // Lines added above the uses leave them matched.
		  Var tries As Integer = 3
		  
		  Var cache As NSURLCacheQVZ = NSURLCacheQVZ.sharedURLCache
		  cache = NSURLCacheQVZ.sharedURLCache
		      cache = NSURLCacheQVZ.sharedURLCache
		  Var r As NSURLRequestQVZ = NSURLRequestQVZ.requestWithURL("https://feeds.example/b")
		  Var d As New NSURLDownloadQVZ(r, Nil)
		End Sub
	#tag EndMethod


End Module
#tag EndModule
