#tag Class
Protected Class Odd
	#tag Property, Flags = &h0
		Request As NSURLRequestQVZ
	#tag EndProperty


End Class
#tag EndClass
