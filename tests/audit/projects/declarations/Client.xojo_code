#tag Class
Protected Class Client
	#tag Method, Flags = &h0
		Function Load(request As NSURLRequestQVZ, ByRef response As NSURLResponseQVZ) As NSCachedURLResponseQVZ
		  Dim a, b As NSURLCredentialQVZ, count As Integer
		  Var space As NSURLProtectionSpaceQVZ, challenge As NSURLAuthenticationChallengeQVZ
		  a.user
		  b.password
		  space.realm
		  challenge.previousFailureCount
		  request.cachePolicy
		  response.MIMEType
		  Store.currentDiskUsage
		  Shared.Cache.currentMemoryUsage
		  Cache.diskCapacity = 5
		  count.ToString
		  Var fresh As NSURLResponseQVZ = request.copy
		  Return NSURLCacheQVZ.sharedURLCache.cachedResponseForRequest(request)
		End Function
	#tag EndMethod

	#tag Method, Flags = &h0
		Sub Unrelated()
		  Var a As String
		  a.Length
		  request.cachePolicy
		  NSURLResponseQVZ.NSURLResponseUnknownLength
		End Sub
	#tag EndMethod


	#tag Property, Flags = &h21
		Private Store As NSURLCacheQVZ
	#tag EndProperty


End Class
#tag EndClass
