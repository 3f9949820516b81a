#tag Module
Protected Module Scoped
	#tag Method, Flags = &h0
		Sub Run(d As NSURLDownloadQVZ)
		  ' qvz-audit: accept-file QVZ302 -- the declarations are reviewed
		  // QVZ-AUDIT: Accept-Begin QVZ203 -- cancelling is harmless in this block
		  d.cancel
		  Var c As NSURLCacheQVZ = NSURLCacheQVZ.sharedURLCache
		  d.cancel
		  ' qvz-audit: accept-end QVZ203
		  d.cancel
		  ' qvz-audit: accept-begin QVZ201, QVZ203 -- nothing of QVZ201 in here
		  d.cancel
		  ' qvz-audit: accept-end
		  ' qvz-audit: accept-end QVZ203
		  ' qvz-audit: accept-file QVZ204
		  ' qvz-audit: accept-file QVZ777 -- no such rule
		  ' qvz-audit: accept-fileQVZ203 is not a scope
		  Rem qvz-audit: accept-begin QVZ203: open to the end of the item
		  d.cancel
		End Sub
	#tag EndMethod


End Module
#tag EndModule
