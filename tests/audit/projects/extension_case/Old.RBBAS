#tag Class
Protected Class Old
	#tag Method, Flags = &h0
		Sub Run(r As NSURLRequestQVZ)
		  r.URL
		End Sub
	#tag EndMethod


End Class
#tag EndClass
