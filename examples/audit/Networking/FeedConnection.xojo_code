#tag Class
Protected Class FeedConnection
Inherits NSURLConnectionQVZ
	#tag Event
		Sub didReceiveData(newData as Memoryblock)
		  Buffer = Buffer + newData
		End Sub
	#tag EndEvent

	#tag Event
		Sub didFinishLoading()
		  Downloads.Feed = Nil
		End Sub
	#tag EndEvent


	#tag Property, Flags = &h0
		Buffer As String
	#tag EndProperty


End Class
#tag EndClass
