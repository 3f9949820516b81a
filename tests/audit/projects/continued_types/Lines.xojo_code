#tag Module
Protected Module Lines
	#tag Method, Flags = &h0
		Sub Run()
		  Var x As _
		    NSURLRequestQVZ
		  x.URL
		  Var y As New _
		    NSURLRequestQVZ("u")
		  y.networkServiceType
		  Var z As _ ' the type below
		    New _
		    NSURLRequestQVZ("v")
		  Var plain As NSURLRequestQVZ
		  plain.cachePolicy
		  Var _hidden As Integer = 1
		End Sub
	#tag EndMethod

	#tag ComputedProperty, Flags = &h0
		#tag Getter
			Get
			  Var g As New _
			    NSURLCacheQVZ
			  Return g.currentDiskUsage
			End Get
		#tag EndGetter
		Usage As Integer
	#tag EndComputedProperty


End Module
#tag EndModule
