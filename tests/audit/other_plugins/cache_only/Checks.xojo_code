#tag Module
Protected Module Checks
	#tag Method, Flags = &h0
		Sub Run(c As NSURLCacheQVZ)
		  Var other As NSURLCacheQVZ = c
		  c.keepCache(other)
		  c.clearCache(other)
		  c.currentDiskUsage
		  Var r As NSURLRequestQVZ
		End Sub
	#tag EndMethod


End Module
#tag EndModule
