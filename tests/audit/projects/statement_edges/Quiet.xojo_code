#tag Class
Protected Class Quiet
Inherits NSURLConnectionQVZ
	#tag Method, Flags = &h0
		Private Constructor
		End Sub
	#tag EndMethod

	#tag Method, Flags = &h0
		Sub ' constructor
		End Sub
	#tag EndMethod

	#tag Method, Flags = &h0
		Sub Stop()
		  Super.
		  Super.cancel
		End Sub
	#tag EndMethod


End Class
#tag EndClass
