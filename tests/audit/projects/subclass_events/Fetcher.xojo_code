#tag Class
Protected Class Fetcher
Inherits NSURLConnectionQVZ
	#tag Method, Flags = &h0
		Sub Constructor(url As String)
		  Super.Constructor(New NSURLRequestQVZ(url), False)
		End Sub
	#tag EndMethod


End Class
#tag EndClass
