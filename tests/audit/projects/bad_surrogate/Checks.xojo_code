#tag Module
Protected Module Checks
	#tag Method, Flags = &h0
		Sub Run()
		  // í € an encoded surrogate
		End Sub
	#tag EndMethod
End Module
#tag EndModule
