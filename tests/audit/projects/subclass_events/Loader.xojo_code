#tag Class
Protected Class Loader
Inherits NSURLDownloadQVZ
	#tag Event
		Sub didFinish()
		  Me.cancel
		  Self.setDestination("x", True)
		  Done = True
		End Sub
	#tag EndEvent

	#tag Event
		Function shouldUseCredentialStorage() As Boolean
		  Return False
		End Function
	#tag EndEvent

	#tag Method, Flags = &h0
		Sub Finished()
		  // an ordinary method of the subclass is no event handler
		End Sub
	#tag EndMethod


	#tag Property, Flags = &h0
		Done As Boolean
	#tag EndProperty


End Class
#tag EndClass
