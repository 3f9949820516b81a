#tag Module
Protected Module Choose
	#tag Method, Flags = &h0
		Sub Run(data As MemoryBlock, f As FolderItem)
		  Var r1 As New NSURLRequestQVZ("https://www.example.com/")
		  Var r2 As New NSURLRequestQVZ("https://www.example.com/", 0, 60.0)
		  Var r3 As New NSURLRequestQVZ
		  Var d1 As New NSURLDownloadQVZ(r1)
		  Var d2 As New NSURLDownloadQVZ(data, f)
		  Var cached As New NSCachedURLResponseQVZ(Nil, data)
		  Var cached2 As New NSCachedURLResponseQVZ(Nil, data, Nil, 1)
		  d1.setDestination(f, True)
		  d1.deletesFileUponFailure = True
		  Var keep As Boolean = d1.deletesFileUponFailure
		  d1.Handle = 42
		  Var h As Integer = d1.Handle
		  Var p As NSURLCredentialQVZ = NSURLCredentialQVZ.credentialWithPKCS12(data)
		  NSURLRequestQVZ.requestWithURL "https://www.example.com/", 0, 60.0
		  NSURLRequestQVZ.requestWithURL("https://www.example.com/")
		  Var d3 As New NSURLDownloadQVZ()
		End Sub
	#tag EndMethod


End Module
#tag EndModule
