#tag DesktopWindow
Begin DesktopWindow MainWindow
   Backdrop        =   0
   Title           =   "Uses NSURLConnectionQVZ in its title"
   Begin DesktopButton FetchButton
      Caption         =   "Fetch"
      Index           =   -2147483648
   End
End
#tag EndDesktopWindow

#tag WindowCode
	#tag Event
		Sub Opening()
		  Var request As New NSURLRequestQVZ("https://www.example.com/")
		End Sub
	#tag EndEvent

	#tag MenuHandler
		Function FileFetch() As Boolean Handles FileFetch.MenuItemSelected
		  Var cache As NSURLCacheQVZ = NSURLCacheQVZ.sharedURLCache
		  Return True
		End Function
	#tag EndMenuHandler

	#tag Hook, Flags = &h0
		Event Fetched(response As NSURLResponseQVZ)
	#tag EndHook

	#tag DelegateDeclaration, Flags = &h0
		Delegate Sub Handler(challenge As NSURLAuthenticationChallengeQVZ)
	#tag EndDelegateDeclaration

	#tag ExternalMethod, Flags = &h21
		Private Declare Function Probe Lib "libc" (credential As NSURLCredentialQVZ) As Integer
	#tag EndExternalMethod

	#tag Note, Name = About
		Fetch with New NSURLConnectionQVZ(request) here, later.
		#If TargetWindows Then
		End Sub
	#tag EndNote

	#tag Constant, Name = kURL, Type = String, Dynamic = True, Default = \"https://www.example.com/", Scope = Public
		#Tag Instance, Platform = Any, Language = Default, Definition  = \"https://www.example.com/"
	#tag EndConstant

	#tag Enum, Name = Kinds, Type = Integer, Flags = &h0
		Plain
		  Cached
	#tag EndEnum

	#tag Structure, Name = Pair, Flags = &h0
		Left As Integer
		  Right As Integer
	#tag EndStructure

	#tag Using
	#tag EndUsing

	#tag FutureKind, Name = Sample
		Var c As New NSURLConnectionQVZ(Nil)
	#tag EndFutureKind
#tag EndWindowCode

#tag Events FetchButton
	#tag Event
		Sub Pressed()
		  Var c As NSURLConnectionQVZ
		End Sub
	#tag EndEvent
#tag EndEvents

#tag ViewBehavior
	#tag ViewProperty
		Name="Title"
		Visible=true
		Group="Frame"
		InitialValue="NSURLConnectionQVZ"
		Type="String"
		EditorType=""
	#tag EndViewProperty
	#tag ViewProperty
		Name="Placement"
		Visible=true
		Group="Behavior"
		InitialValue="0"
		Type="Placements"
		EditorType="Enum"
		#tag EnumValues
			"0 - Default"
			"1 - NSURLCacheQVZ"
		#tag EndEnumValues
	#tag EndViewProperty
#tag EndViewBehavior
