#tag Class
Protected Class Client
	#tag Method, Flags = &h0
		Function Load(request As NSURLRequestQVZ, _
		  cache As NSURLCacheQVZ, _ ' the store
		  count As Integer) As _
		  NSCachedURLResponseQVZ
		  request.URL
		  cache.currentDiskUsage
		  Return cache.cachedResponseForRequest(request)
		End Function
	#tag EndMethod

	#tag Method, Flags = &h0
		Sub Use()
		  Store.currentMemoryUsage
		  Pending.networkServiceType
		End Sub
	#tag EndMethod


	#tag Property, Flags = &h0
		Store As _
		NSURLCacheQVZ
	#tag EndProperty

	#tag Property, Flags = &h0
		Pending As NSURLRequestQVZ = _
		Nil
	#tag EndProperty


End Class
#tag EndClass
