#tag Module
Protected Module Checks
	#tag Method, Flags = &h0
		Sub Run(d As NSURLDownloadQVZ)
		  d.deletesFileUponFailure =
		  d.deletesFileUponFailure = True
		  d.deletesFileUponFailure
		End Sub
	#tag EndMethod


End Module
#tag EndModule
