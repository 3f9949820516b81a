# Building a request and a connection, as a project ported from macOS does.
r = new NSMutableURLRequestQVZ("https://www.example.com/feed")
r.setHTTPMethod("POST")
r.setTimeoutInterval(30.0)
m = r.HTTPMethod
t = r.timeoutInterval
# The request answers inertly; a connection is refused.
c = new NSURLConnectionQVZ(r)
c2 = new NSURLConnectionQVZ(r, false)
ok = NSURLConnectionQVZ.canHandleRequest(r)
# A synchronous send clears the response and error variables it is given.
resp = new NSURLResponseQVZ("https://www.example.com/feed", "text/xml", 100, "utf-8")
err = new NSURLResponseQVZ("", "", 0, "")
data = NSURLConnectionQVZ.sendSynchronousRequest(r, resp, err)
resp
err
# A download from resume data is accepted, one from a request is not.
# (any object stands in for the resume data here)
d = new NSURLDownloadQVZ(new NSURLRequestQVZ("data"), "/tmp/partial")
d3 = new NSURLDownloadQVZ(nil, "/tmp/partial")
d2 = new NSURLDownloadQVZ(r)
