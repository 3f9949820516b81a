#tag Class
Protected Class Lent
Inherits Téléchargeur
	#tag Event
		Sub didBegin()
		End Sub
	#tag EndEvent


End Class
#tag EndClass
