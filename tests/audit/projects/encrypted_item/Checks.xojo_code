#tag Module
Protected Module Checks
	#tag Property, Flags = &h0
		Cache As NSURLCacheQVZ
	#tag EndProperty


End Module
#tag EndModule
