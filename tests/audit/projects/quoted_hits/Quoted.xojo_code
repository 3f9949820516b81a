#tag Module
Protected Module Quoted
	#tag Method, Flags = &h0
		Sub Run(r As NSURLRequestQVZ)
		  Var s As String = "a" + r.URL
		  s = "NSURLCacheQVZ.sharedURLCache" + r.URL
		  s = "She said ""NSURLCacheQVZ.x"" twice" + Str(r.timeoutInterval)
		  s = "it's NSURLCacheQVZ.sharedURLCache" + r.URL
		  s = "http://NSURLCacheQVZ.x" + r.URL
		  s = "NSURLCacheQVZ.sharedURLCache" + _
		    r.URL
		  s = "" // NSURLCacheQVZ.sharedURLCache
		  s = r.URL
		  s = "unclosed NSURLCacheQVZ.x
		  Var c As New NSURLConnectionQVZ(r) // "New NSURLConnectionQVZ(r)"
		  s = "As NSURLRequestQVZ" + "New NSURLCacheQVZ" + Str(r.timeoutInterval)
		End Sub
	#tag EndMethod


End Module
#tag EndModule
