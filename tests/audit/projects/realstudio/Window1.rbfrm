#tag Window
Begin Window Window1
   Title           =   "Untitled"
End
#tag EndWindow

#tag WindowCode
	#tag Method, Flags = &h0
		Sub Check(c As NSURLConnectionQVZ)
		  #If TargetWin32 Then Return
		  c.cancel
		End Sub
	#tag EndMethod


#tag EndWindowCode
