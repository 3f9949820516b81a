# Switching the debug trace at run time through the hidden shared property.
before = NSURLCredentialQVZ.Debugging
NSURLCredentialQVZ.Debugging = true
on = NSURLCredentialQVZ.Debugging
cred = new NSURLCredentialQVZ
ok = NSURLConnectionQVZ.canHandleRequest(nil)
c = new NSURLConnectionQVZ(nil)
NSURLCredentialQVZ.Debugging = false
off = NSURLCredentialQVZ.Debugging
ok2 = NSURLConnectionQVZ.canHandleRequest(nil)
