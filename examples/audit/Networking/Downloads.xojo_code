#tag Module
Protected Module Downloads
	#tag Method, Flags = &h0
		Function Fetch(url As String) As MemoryBlock
		  Var request As New NSMutableURLRequestQVZ(url, _
		    NSURLRequestQVZ.NSURLRequestReloadIgnoringCacheData, 30.0)
		  request.setHTTPMethod "GET"
		  
		  Var response As NSURLResponseQVZ
		  Var failure As NSErrorQVZ
		  Var body As MemoryBlock = NSURLConnectionQVZ.sendSynchronousRequest(request, response, failure)
		  If response.statusCode <> 200 Then Return Nil ' statusCode of NSURLResponseQVZ
		  Return body
		End Function
	#tag EndMethod

	#tag Method, Flags = &h0
		Sub Start(url As String)
		  #If TargetWindows Or TargetLinux Then
		    Feed = New FeedConnection(New NSURLRequestQVZ(url), True)
		  #ElseIf DebugBuild Then
		    Feed = New FeedConnection(New NSURLRequestQVZ(url))
		  #EndIf
		  #If XojoVersion >= 2019.02 Then
		    NSURLCacheQVZ.sharedURLCache.removeAllCachedResponses
		  #EndIf
		End Sub
	#tag EndMethod


	#tag Property, Flags = &h0
		Feed As FeedConnection
	#tag EndProperty


End Module
#tag EndModule
