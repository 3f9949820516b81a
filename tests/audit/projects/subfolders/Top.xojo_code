#tag Module
Protected Module Top
	#tag Method, Flags = &h0
		Sub Run()
		  Var s As New Store
		  s.Flush
		End Sub
	#tag EndMethod


End Module
#tag EndModule
