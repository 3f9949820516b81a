#tag Module
Protected Module Checks
	#tag Method, Flags = &h0
		Sub Run()
		  Var cache As NSURLCacheQVZ
		  #If TargetWindows Then
		    cache.removeAllCachedResponses // TargetWindows
		  #EndIf
		  #If TargetWin32 Then
		    cache.removeAllCachedResponses // TargetWin32
		  #EndIf
		  #If TargetLinux Then
		    cache.removeAllCachedResponses // TargetLinux
		  #EndIf
		  #If TargetMacOS Then
		    cache.removeAllCachedResponses // TargetMacOS
		  #EndIf
		  #If TargetMachO Then
		    cache.removeAllCachedResponses // TargetMachO
		  #EndIf
		  #If TargetCocoa Then
		    cache.removeAllCachedResponses // TargetCocoa
		  #EndIf
		  #If TargetCarbon Then
		    cache.removeAllCachedResponses // TargetCarbon
		  #EndIf
		  #If TargetIOS Then
		    cache.removeAllCachedResponses // TargetIOS
		  #EndIf
		  #If TargetAndroid Then
		    cache.removeAllCachedResponses // TargetAndroid
		  #EndIf
		  #If TargetMobile Then
		    cache.removeAllCachedResponses // TargetMobile
		  #EndIf
		  #If TargetX86 Then
		    cache.removeAllCachedResponses // TargetX86
		  #EndIf
		  #If TargetARM Then
		    cache.removeAllCachedResponses // TargetARM
		  #EndIf
		  #If Target64Bit Then
		    cache.removeAllCachedResponses // Target64Bit
		  #EndIf
		  #If Target32Bit Then
		    cache.removeAllCachedResponses // Target32Bit
		  #EndIf
		  #If TargetLittleEndian Then
		    cache.removeAllCachedResponses // TargetLittleEndian
		  #EndIf
		  #If TargetBigEndian Then
		    cache.removeAllCachedResponses // TargetBigEndian
		  #EndIf
		  #If TargetDesktop Then
		    cache.removeAllCachedResponses // TargetDesktop
		  #EndIf
		  #If TargetConsole Then
		    cache.removeAllCachedResponses // TargetConsole
		  #EndIf
		  #If TargetWeb Then
		    cache.removeAllCachedResponses // TargetWeb
		  #EndIf
		  #If TargetHasGUI Then
		    cache.removeAllCachedResponses // TargetHasGUI
		  #EndIf
		  #If TargetLinux And Not TargetARM Then
		    cache.removeAllCachedResponses // TargetLinux And Not TargetARM
		  #EndIf
		  #If TargetX86 And Not TargetWindows Then
		    cache.removeAllCachedResponses // TargetX86 And Not TargetWindows
		  #EndIf
		  #If TargetWindows Or TargetARM Then
		    cache.removeAllCachedResponses // TargetWindows Or TargetARM
		  #EndIf
		  #If Target64Bit = TargetLinux Then
		    cache.removeAllCachedResponses // Target64Bit = TargetLinux
		  #EndIf
		  #If Not (TargetAndroid Or TargetMobile) Then
		    cache.removeAllCachedResponses // Not (TargetAndroid Or TargetMobile)
		  #EndIf
		  #If TargetMacOS And XojoVersion >= 2019.03 Then
		    cache.removeAllCachedResponses // TargetMacOS And XojoVersion >= 2019.03
		  #EndIf
		  #If TargetLinux And XojoVersion <> 2019.03 Then
		    cache.removeAllCachedResponses // TargetLinux And XojoVersion <> 2019.03
		  #EndIf
		  #If DebugBuild Or TargetARM Then
		    cache.removeAllCachedResponses // DebugBuild Or TargetARM
		  #EndIf
		End Sub
	#tag EndMethod


End Module
#tag EndModule
