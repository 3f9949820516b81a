#tag Module
Protected Module Checks
	#tag Method, Flags = &h0
		Sub Run()
		End Sub
	#tag EndMethod

	#If TargetWindows
End Module
#tag EndModule
