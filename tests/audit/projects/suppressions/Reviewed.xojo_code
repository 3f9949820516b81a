#tag Module
Protected Module Reviewed
	#tag Method, Flags = &h0
		Sub Run(r As NSURLRequestQVZ)
		  Var c As NSURLCacheQVZ = NSURLCacheQVZ.sharedURLCache ' qvz-audit: accept QVZ201 -- only read on macOS
		  // qvz-audit: accept QVZ101, qvz201
		  Var d As New NSURLConnectionQVZ(r, Nil)
		  Var s As String = "qvz-audit: accept QVZ201"
		  c = NSURLCacheQVZ.sharedURLCache
		  REM qvz-audit: accept QVZ203
		  
		  c = NSURLCacheQVZ.sharedURLCache
		  c = NSURLCacheQVZ.sharedURLCache // QVZ-AUDIT: accept QVZ999, QVZ201: a reason with a colon
		  #If TargetMacOS Then
		    c = NSURLCacheQVZ.sharedURLCache ' qvz-audit: accept QVZ201
		  #EndIf
		  c = NSURLCacheQVZ.sharedURLCache ' qvz-audit accept QVZ201 (no colon: not a suppression)
		End Sub
	#tag EndMethod


End Module
#tag EndModule
