#tag Module
Protected Module Checks
	#tag Method, Flags = &h0
		Sub Run()
		  #If TargetMacOS Then
		    NSURLCacheQVZ.sharedURLCache
		  #If TargetCocoa Then
		  #EndIf
		End Sub
	#tag EndMethod


End Module
#tag EndModule
