#tag Module
Protected Module Shared
	#tag Property, Flags = &h0
		Cache As NSURLCacheQVZ
	#tag EndProperty


End Module
#tag EndModule
