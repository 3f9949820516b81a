#tag Module
Protected Module Lanes
	#tag Method, Flags = &h0
		Sub Run(cache As NSURLCacheQVZ)
		  #If TargetWindows And TargetX86 Then
		    cache.removeAllCachedResponses // Windows x86-64 only
		  #EndIf
		  #If TargetWindows And TargetARM Then
		    cache.removeAllCachedResponses // Windows arm64 only
		  #EndIf
		  #If TargetWin32 And Not TargetARM Then
		    cache.removeAllCachedResponses // Windows x86-64 only
		  #EndIf
		  #If TargetARM Then
		    cache.removeAllCachedResponses // both arm64 targets
		  #EndIf
		  #If Not TargetX86 Then
		    cache.removeAllCachedResponses // both arm64 targets
		  #EndIf
		  #If TargetARM And Not TargetLinux Then
		    cache.removeAllCachedResponses // Windows arm64 only
		  #EndIf
		  #If TargetWindows Xor TargetARM Then
		    cache.removeAllCachedResponses // Windows x86-64 and Linux arm64
		  #EndIf
		  #If Not (TargetWindows And TargetARM) Then
		    cache.removeAllCachedResponses // all but Windows arm64
		  #EndIf
		  #If TargetARM Or TargetLinux Then
		    cache.removeAllCachedResponses // all but Windows x86-64
		  #EndIf
		  #If TargetWindows And TargetARM And DebugBuild Then
		    cache.removeAllCachedResponses // undecided on Windows arm64 alone
		  #EndIf
		  #If DebugBuild Or Not TargetARM Then
		    cache.removeAllCachedResponses // undecided on both arm64 targets
		  #EndIf
		  #If TargetWindows And TargetARM And (TargetBigEndian Or Target32Bit Or TargetXojoCloud) Then
		    cache.removeAllCachedResponses // guarded
		  #EndIf
		  #If TargetX86 Then
		    cache.removeAllCachedResponses // both x86-64 targets
		  #ElseIf TargetWindows Then
		    cache.removeAllCachedResponses // Windows arm64 only
		  #Else
		    cache.removeAllCachedResponses // Linux arm64 only
		  #EndIf
		  #If TargetWindows And TargetARM And TargetDesktop And TargetHasGUI And Target64Bit And TargetLittleEndian Then
		    cache.removeAllCachedResponses // Windows arm64 only
		  #EndIf
		End Sub
	#tag EndMethod

	#tag Method, Flags = &h0, CompatibilityFlags = (TargetDesktop and (Target64Bit)) and TargetWindows and TargetARM
		Sub ArmWindowsOnly(cache As NSURLCacheQVZ)
		  cache.removeAllCachedResponses // Windows arm64 only
		End Sub
	#tag EndMethod


End Module
#tag EndModule
