#tag Module
Protected Module Lines
	#tag Method, Flags = &h0
		Sub Run(r As NSURLRequestQVZ)
		  Var c As NSURLConnectionQVZ = New NSURLConnectionQVZ( _
		    r, _
		    True)
		  Var cred As NSURLCredentialQVZ = NSURLCredentialQVZ.credential("user", _ // the name
		    "secret", _
		    NSURLCredentialQVZ.NSURLCredentialPersistenceNone)
		  Var x As Integer = 1 + _
		    r.networkServiceType
		  Var my_name As String = "a_" ' names with _ are no continuation
		  r.URL
		End Sub
	#tag EndMethod


End Module
#tag EndModule
