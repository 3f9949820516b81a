#tag Module
Protected Module Checks
	#tag Method, Flags = &h0
		Sub Run()
		  Var c As NSURLCacheQVZ = NSURLCacheQVZ.sharedURLCache
		  #If TargetMacOS Then
		    c = NSURLCacheQVZ.sharedURLCache
		  #EndIf
		  #if targetcocoa then
		    c = NSURLCacheQVZ.sharedURLCache
		  #endif
		  #If Not TargetWindows And Not TargetLinux Then
		    c = NSURLCacheQVZ.sharedURLCache
		  #EndIf
		  #If TargetIOS Or TargetAndroid Or False Then
		    c = NSURLCacheQVZ.sharedURLCache
		  #EndIf
		  #If TargetWindows Then
		    c = NSURLCacheQVZ.sharedURLCache
		  #EndIf
		  #If TargetWin32 Then
		    c = NSURLCacheQVZ.sharedURLCache
		  #EndIf
		  #If TargetLinux Then
		    c = NSURLCacheQVZ.sharedURLCache
		  #EndIf
		  #If Not TargetMacOS Then
		    c = NSURLCacheQVZ.sharedURLCache
		  #EndIf
		  #If (TargetMacOS Or TargetWindows) And Not TargetLinux Then
		    c = NSURLCacheQVZ.sharedURLCache
		  #EndIf
		  #If TargetWindows Xor TargetLinux Then
		    c = NSURLCacheQVZ.sharedURLCache
		  #EndIf
		End Sub
	#tag EndMethod


End Module
#tag EndModule
