#tag Module
Protected Module Checks
	#tag Method, Flags = &h0
		Sub Run(q1 As Q, n As Integer)
		  // types of one and two letters, after As, New and As New, and on the next line
		  Var r As Qx = New Qx("https://example.com")
		  Var a As Q
		  Var b As New Q(r)
		  Var c As _
		    Q
		  Var i As Integer = n
		  Var s As String
		  q1.start
		  b.cancel
		End Sub
	#tag EndMethod

	#tag Method, Flags = &h0
		Function Make() As Q
		  Return Nil
		End Function
	#tag EndMethod

End Module
#tag EndModule
