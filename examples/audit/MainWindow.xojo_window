#tag DesktopWindow
Begin DesktopWindow MainWindow
   Backdrop        =   0
   Title           =   "Feed"
   Visible         =   True
   Width           =   600
   Begin DesktopButton FetchButton
      Caption         =   "Fetch"
      Left            =   20
   End
End
#tag EndDesktopWindow

#tag WindowCode
	#tag Method, Flags = &h21
		Private Sub Report(r As NSURLResponseQVZ)
		  StatusLabel.Text = "Status " + Str(r.statusCode) + " (NSURLResponseQVZ.statusCode)"
		  Rem r.expectedContentLength is not shown
		  Var length As Int64 = r.expectedContentLength
		End Sub
	#tag EndMethod


#tag EndWindowCode

#tag Events FetchButton
	#tag Event
		Sub Pressed()
		  Var data As MemoryBlock = Downloads.Fetch("https://www.example.com/feed")
		  Downloads.Feed.cancel
		End Sub
	#tag EndEvent
#tag EndEvents
