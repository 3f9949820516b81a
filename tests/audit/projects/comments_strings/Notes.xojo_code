#tag Module
Protected Module Notes
	#tag Method, Flags = &h0
		Sub Run()
		  // New NSURLConnectionQVZ(r) would raise here
		  ' NSURLCacheQVZ.sharedURLCache is nil on Windows
		  Rem Var c As NSURLCredentialQVZ
		  REM NSURLCredentialQVZ.Debugging = True
		  Var s As String = "New NSURLConnectionQVZ(Nil)"
		  s = "She said ""NSURLCacheQVZ.sharedURLCache"" twice" // and NSURLCacheQVZ.sharedURLCache
		  s = "NSURLRequestQVZ" + "" + "NSURLResponseQVZ.statusCode"
		  Var remark As String = "it's NSURLCacheQVZ.sharedURLCache" ' remark is no comment
		End Sub
	#tag EndMethod

	#tag Note, Name = About
		NSURLConnectionQVZ is used in Main.
		Var c As New NSURLConnectionQVZ(r)
	#tag EndNote

	#tag Constant, Name = kName, Type = String, Dynamic = False, Default = \"NSURLRequestQVZ.requestWithURL", Scope = Public
	#tag EndConstant


End Module
#tag EndModule
