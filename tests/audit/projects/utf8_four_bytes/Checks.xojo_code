#tag Module
Protected Module Checks
	#tag Method, Flags = &h0
		Sub Run()
		  // 😀 a four-byte character
		  Var s As String = "😀🌍"
		  Var é As NSURLCacheQVZ
		  If s <> "😀" Then é.removeAllCachedResponses // 😀
		  é.removeAllCachedResponses // 😀
		End Sub
	#tag EndMethod


End Module
#tag EndModule
