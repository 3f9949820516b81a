#tag Module
Protected Module Checks
	#tag Method, Flags = &h0
		Sub Run(r As NSURLRequestQVZ)
		  r.URL
		End Sub
	#tag EndMethod


End Module
#tag EndModule
