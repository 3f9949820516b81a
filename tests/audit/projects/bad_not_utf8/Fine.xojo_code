#tag Module
Protected Module Fine
// café in UTF-8
End Module
#tag EndModule
