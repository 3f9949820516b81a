#tag Menu
Begin DesktopMenuBar MainMenuBar
   Begin DesktopMenuItem FileMenu
      SpecialMenu = 0
      Text = "&File"
      Index = -2147483648
      AutoEnabled = True
      Visible = True
      Begin DesktopMenuItem FileFetch
         Text = "Fetch NSURLRequestQVZ"
         Index = -2147483648
      End
   End
End
#tag EndMenu
