#tag Class
Protected Class App
Inherits Application
	#tag Event
		Sub Open()
		  Dim r As NSURLRequestQVZ = New NSURLRequestQVZ("https://www.example.com/")
		End Sub
	#tag EndEvent


End Class
#tag EndClass
