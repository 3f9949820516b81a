#tag Class
Protected Class Store
	#tag Method, Flags = &h0
		Sub Flush()
		  NSURLCacheQVZ.sharedURLCache
		End Sub
	#tag EndMethod


End Class
#tag EndClass
