#tag Class
Protected Class Q
Inherits NSURLConnectionQVZ
End Class
#tag EndClass
