#tag Class
Protected Class App
Inherits DesktopApplication
	#tag Event
		Sub Opening()
		  // Set up the shared cache; NSURLCacheQVZ is only real on macOS.
		  #If TargetMacOS Then
		    Var cache As New NSURLCacheQVZ(4000000, 20000000, Nil)
		    NSURLCacheQVZ.setSharedURLCache(cache)
		  #Else
		    System.DebugLog("no NSURLCacheQVZ here")
		  #EndIf
		  
		  NSURLCredentialQVZ.Debugging = True
		  Var storage As NSURLCredentialStorageQVZ = NSURLCredentialStorageQVZ.sharedCredentialStorage
		  If storage <> Nil Then
		    Credential = storage.defaultCredentialForProtectionSpace(Nil)
		  End If
		End Sub
	#tag EndEvent


	#tag Property, Flags = &h0
		Credential As NSURLCredentialQVZ
	#tag EndProperty


End Class
#tag EndClass
