#tag Window
Begin Window Main
   Title           =   "Main"
   Begin Loader Download1
      Index           =   -2147483648
   End
End
#tag EndWindow

#tag WindowCode
	#tag Event
		Sub Open()
		  Var f As New Fetcher("https://www.example.com/")
		  Var l As New Loader(Nil)
		  Var s As New SlowLoader(Nil, "")
		  AddHandler f.didFinishLoading, AddressOf Finished
		  AddHandler f.start, AddressOf Finished
		End Sub
	#tag EndEvent

	#tag Method, Flags = &h21
		Private Sub Finished(sender As Fetcher)
		End Sub
	#tag EndMethod


#tag EndWindowCode

#tag Events Download1
	#tag Event
		Sub didFailWithError(error as NSErrorQVZ)
		  Me.cancel
		End Sub
	#tag EndEvent
#tag EndEvents
