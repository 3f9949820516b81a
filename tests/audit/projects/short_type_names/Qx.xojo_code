#tag Class
Protected Class Qx
Inherits NSURLRequestQVZ
End Class
#tag EndClass
