#tag Module
Protected Module Checks
	#tag Method, Flags = &h0
		Sub First(c As NSURLConnectionQVZ)
		  #If Not TargetMacOS Then c.cancel
		  Var n As Integer = 1
		End Sub
	#tag EndMethod

	#tag Method, Flags = &h0
		Sub Last(c As NSURLConnectionQVZ)
		  Var n As Integer = 1
		  #If Not TargetMacOS Then c.cancel
		End Sub
	#tag EndMethod

	#tag Method, Flags = &h0
		Sub Only(c As NSURLConnectionQVZ)
		  #If Not TargetMacOS Then c.cancel
		End Sub
	#tag EndMethod

	#tag Method, Flags = &h0
		Sub Unended(c As NSURLConnectionQVZ)
		  Var n As Integer = 1
		  #If Not TargetMacOS Then c.cancel
	#tag EndMethod

	#tag Method, Flags = &h0
		Sub Guarded(c As NSURLConnectionQVZ)
		  #If TargetMacOS Then c.cancel
		End Sub
	#tag EndMethod


End Module
#tag EndModule
