#tag Module
Protected Module Checks
	#tag Method, Flags = &h0
		Sub Run(r As NSURLRequestQVZ)
		  #If TargetMacOS Then
		    Var mac As New NSURLConnectionQVZ(r)
		  #Else
		    Var other As New NSURLConnectionQVZ(r)
		  #EndIf
		  #If TargetMacOS Then
		    r.URL
		  #ElseIf TargetWindows Then
		    r.HTTPMethod
		  #ElseIf TargetLinux Then
		    r.mainDocumentURL
		  #Else
		    r.HTTPBody
		  #EndIf
		  #If TargetWindows Then
		    r.cachePolicy
		  #Else
		    r.timeoutInterval
		  #EndIf
		End Sub
	#tag EndMethod


End Module
#tag EndModule
