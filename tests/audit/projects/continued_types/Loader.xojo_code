#tag Class
Protected Class Loader
Inherits NSURLDownloadQVZ
	#tag Event
		Sub didFinish()
		  Var r As _
		    NSURLRequestQVZ
		  r.URL
		End Sub
	#tag EndEvent


End Class
#tag EndClass
