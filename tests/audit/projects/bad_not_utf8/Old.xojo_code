#tag Module
Protected Module Old
	#tag Method, Flags = &h0
		Sub Run()
		  // café in MacRoman
		End Sub
	#tag EndMethod
End Module
#tag EndModule
