#tag Class
Protected Class Téléchargeur
Inherits NSURLDownloadQVZ
	#tag Event
		Sub didFinish()
		  Me.cancel
		End Sub
	#tag EndEvent


End Class
#tag EndClass
