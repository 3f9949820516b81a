#tag BuildAutomation
			Begin BuildStepList Linux
				Begin BuildProjectStep Build
				End
				Begin IDEScriptBuildStep Check , AppliesTo = 0, Architecture = 0, Target = 0
					Print "New NSURLRequestQVZ(url) is not run here"
				End
			End
			Begin BuildStepList Windows
				Begin BuildProjectStep Build
				End
			End
#tag EndBuildAutomation
