#tag Module
Protected Module Feeds
	#tag Method, Flags = &h0
		Sub Refresh()
		  Var cache As NSURLCacheQVZ = NSURLCacheQVZ.sharedURLCache  	
		  cache = NSURLCacheQVZ.sharedURLCache	
		  cache.removeAllCachedResponses 	 
		  Var r As NSURLRequestQVZ = NSURLRequestQVZ.requestWithURL("https://feeds.example/a")
		  Var d As New NSURLDownloadQVZ(r, Nil)   
		End Sub
	#tag EndMethod


End Module
#tag EndModule
