#tag MobileScreen
Begin MobileScreen Screen1
   Title           =   "Fetch"
End
#tag EndMobileScreen

#tag ScreenCode
	#tag Event
		Sub Opening()
		  Var c As New NSURLConnectionQVZ(Nil)
		End Sub
	#tag EndEvent
#tag EndScreenCode
