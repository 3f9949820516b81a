#tag Module
Protected Module Requests
	#tag Method, Flags = &h0
		Function Make(url As String) As NSURLRequestQVZ
		  Return NSURLRequestQVZ.requestWithURL(url)
		End Function
	#tag EndMethod


End Module
#tag EndModule
