#tag Module
Protected Module Tight
	#tag Method, Flags = &h0
		Sub Run()
		  Var r As NSURLRequestQVZ
		  r=New NSURLRequestQVZ("https://example.com/")
		  Use(New NSMutableURLRequestQVZ)
		  Var c As NSURLConnectionQVZ
		  c=New NSURLConnectionQVZ(r,True)
		  Var all() As NSURLRequestQVZ = Array(r,New NSURLRequestQVZ)
		  Var tab As NSURLCacheQVZ=New	NSURLCacheQVZ
		End Sub
	#tag EndMethod

	#tag Method, Flags = &h0
		Sub Use(o As Object)
		End Sub
	#tag EndMethod


End Module
#tag EndModule
