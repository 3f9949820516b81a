#tag Module
Protected Module Checks
	#tag Method, Flags = &h0
		Sub Run(r As NSURLRequestQVZ)
		  #Pragma BackgroundTasks False
		  Var q As New Quiet(r, True)
		  #Pragma unused r
		  # r.URL
		  Var c As NSURLConnectionQVZ = New NSURLConnectionQVZ(	_
		    r,	_
		    True)
		  Var n As Integer = r.networkServiceType
		End Sub
	#tag EndMethod


End Module
#tag EndModule
