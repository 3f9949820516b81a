#tag Module
Protected Module Checks
	#tag Method, Flags = &h0
		Sub Run()
		    NSURLCacheQVZ.sharedURLCache
		  #EndIf
		End Sub
	#tag EndMethod


End Module
#tag EndModule
