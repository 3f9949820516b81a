#tag Class
Protected Class SlowLoader
Inherits Loader
	#tag Event
		Sub didBegin()
		End Sub
	#tag EndEvent


End Class
#tag EndClass
