
	  <?xml version="1.0" encoding="UTF-8"?>
<RBProject version="2023r3" FormatVersion="2">
<block type="Module" ID="2">
 <ObjName>Saved</ObjName>
 <IsClass>0</IsClass>
 <Method>
  <ItemName>Fetch</ItemName>
  <ItemSource>
   <SourceLine>Sub Fetch(r As NSURLRequestQVZ)</SourceLine>
   <SourceLine>  Var t As String = r.URL</SourceLine>
   <SourceLine>End Sub</SourceLine>
  </ItemSource>
 </Method>
</block>
</RBProject>
