#tag Module
Protected Module Appels
	#tag Method, Flags = &h0
		Sub Run()
		  Var ça As New Téléchargeur(Nil)
		  Var é As Lent = New Lent(Nil)
		  é.cancel
		End Sub
	#tag EndMethod


End Module
#tag EndModule
