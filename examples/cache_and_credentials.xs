# The shared members of the cache and credential classes.
shared = NSURLCacheQVZ.sharedURLCache
cache = new NSURLCacheQVZ(1048576, 10485760, nil)
cache.memoryCapacity = 4096
capacity = cache.memoryCapacity
usage = cache.currentDiskUsage
cached = cache.cachedResponseForRequest(new NSURLRequestQVZ("https://www.example.com/"))
# A second initialisation of a guarded instance is refused.
cache.Handle = 7
again = cache.Constructor(1, 2, nil)
cred = NSURLCredentialQVZ.credential("user", "secret")
pem = NSURLCredentialQVZ.credentialWithPEM(nil)
storage = NSURLCredentialStorageQVZ.sharedCredentialStorage
https = NSURLProtectionSpaceQVZ.NSURLProtectionSpaceHTTPS
policy = NSURLCredentialQVZ.NSURLCredentialPersistencePermanent
response = new NSURLResponseQVZ("https://www.example.com/", "text/html", 512, "utf-8")
status = response.statusCode
length = response.expectedContentLength
unknown = NSURLResponseQVZ.NSURLResponseUnknownLength
