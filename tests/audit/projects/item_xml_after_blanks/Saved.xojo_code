
	  <?xml version="1.0" encoding="UTF-8"?>
<block type="Module" ID="2">
#tag Module
Protected Module Saved
	#tag Method, Flags = &h0
		Sub Run(r As NSURLRequestQVZ)
		  r.URL
		End Sub
	#tag EndMethod
End Module
#tag EndModule
</block>
