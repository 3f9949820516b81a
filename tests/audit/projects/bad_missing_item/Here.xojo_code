#tag Module
Protected Module Here
End Module
#tag EndModule
