#tag Module
Protected Module Downloads
	#tag Method, Flags = &h0
		Sub Fetch()
		  Var d As New NSURLDownloadQVZ()
		End Sub
	#tag EndMethod


End Module
#tag EndModule
