#tag Module
Protected Module Checks
	#tag Method, Flags = &h0
		Sub Run()
		  Var cache As NSURLCacheQVZ = NSURLCacheQVZ.sharedURLCache
		End Sub
	#tag EndMethod


End Module
#tag EndModule
