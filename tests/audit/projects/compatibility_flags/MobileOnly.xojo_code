#tag Class
Protected Class MobileOnly
	#tag CompatibilityFlags = ( TargetAndroid and ( Target64Bit ) )
	#tag Method, Flags = &h0
		Sub Run()
		  Var c As New NSURLConnectionQVZ(Nil)
		End Sub
	#tag EndMethod


End Class
#tag EndClass
