#tag Class
Protected Class App
Inherits DesktopApplication
	#tag Event
		Sub Opening()
		  #If TargetWindows Then Var storage As NSURLCredentialStorageQVZ = NSURLCredentialStorageQVZ.sharedCredentialStorage
		  #If TargetMacOS Then Var s As NSURLCredentialStorageQVZ = NSURLCredentialStorageQVZ.sharedCredentialStorage
		End Sub
	#tag EndEvent


	#tag ViewBehavior
	#tag EndViewBehavior
End Class
#tag EndClass
