#tag Module
Protected Module Checks
	#tag Method, Flags = &h0
		Sub Run()
		  NSURLCacheQVZ.sharedURLCache
		End Sub


End Module
#tag EndModule
