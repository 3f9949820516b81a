#tag Menu
Begin Menu MenuBar1
   Begin MenuItem FileMenu
      Text = "&File"
   End
End
#tag EndMenu
