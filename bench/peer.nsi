; The peer of the benchmark: the launcher's plain flow as an installer engineer
; would write it with NSIS 3. It asks the same running windows to close, looks up
; the previous edition's uninstall registration and asks the same question, starts
; the setup, pauses and hides like the launcher, waits while the setup's clean-up
; window exists, and opens the new edition's welcome page. The upgrade itself is
; not part of this flow: whatever the answer, the usual setup runs.
;
; ANSI, like the launcher: its texts are 8-bit texts in the system's code page.
Unicode false

!include LogicLib.nsh
!include WinMessages.nsh

!define UninstallKey "SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall"
!define CleanUpTitle "InstallSHIELD Delete"
!define SiblingTitle "Skerrow 1999"

Name "Orvanta 2002"
Caption "Orvanta 2002 Setup"
!ifndef OUTFILE
  !define OUTFILE "peer.exe"
!endif
OutFile "${OUTFILE}"
RequestExecutionLevel admin
ShowInstDetails nevershow
AutoCloseWindow true
InstallDir "$EXEDIR"

PageEx instfiles
  Caption ""
PageExEnd

; A close request to the first window with the whole title, if there is one.
; Sent with a time limit, as NSIS has no posted message of its own.
!macro AskToClose Title
  FindWindow $0 "" "${Title}"
  ${If} $0 <> 0
    SendMessage $0 ${WM_CLOSE} 0 0 /TIMEOUT=1000
  ${EndIf}
!macroend

; The sibling product gets up to six pauses of one second to go.
Function CloseRunningEditions
  !insertmacro AskToClose "Orvanta 2001"
  !insertmacro AskToClose "Orvanta 2002"
  !insertmacro AskToClose "${SiblingTitle}"
  ${If} $0 = 0
    Return
  ${EndIf}
  StrCpy $1 1
  ${Do}
    Sleep 1000
    ${If} $1 = 6
      Return
    ${EndIf}
    FindWindow $0 "" "${SiblingTitle}"
    ${If} $0 = 0
      Return
    ${EndIf}
    IntOp $1 $1 + 1
  ${Loop}
FunctionEnd

; $0 in: an uninstall command; out: the folder between the marker -f" and the
; character before "DeIsL", "" when there is none. $1 out: 1 when the marker
; was found, else 0.
Function ExtractInstallFolder
  StrLen $3 $0
  StrCpy $2 0
  StrCpy $1 0
  ${Do}
    ${If} $2 >= $3
      StrCpy $0 ""
      Return
    ${EndIf}
    StrCpy $4 $0 3 $2
    ${IfThen} $4 S== '-f"' ${|} ${ExitDo} ${|}
    IntOp $2 $2 + 1
  ${Loop}
  StrCpy $1 1
  IntOp $2 $2 + 3
  StrCpy $0 $0 "" $2
  StrLen $3 $0
  StrCpy $2 0
  ${Do}
    ${If} $2 >= $3
      StrCpy $0 ""
      Return
    ${EndIf}
    StrCpy $4 $0 5 $2
    ${IfThen} $4 S== "DeIsL" ${|} ${ExitDo} ${|}
    IntOp $2 $2 + 1
  ${Loop}
  IntOp $2 $2 - 1
  ${If} $2 <= 0
    StrCpy $0 ""
  ${Else}
    StrCpy $0 $0 $2
  ${EndIf}
FunctionEnd

Section
  SetDetailsPrint textonly
  DetailPrint "Preparing Installation$\rPlease wait.."
  Call CloseRunningEditions

  ReadRegStr $0 HKLM "${UninstallKey}\Orvanta 2001" "UninstallString"
  ${If} $0 != ""
    Call ExtractInstallFolder
    ${If} $1 = 1
      MessageBox MB_YESNO|MB_ICONINFORMATION|MB_TOPMOST \
        "Previous Orvanta 2001 installation has been detected in$\r$0$\r$\rDo you want to upgrade the existing installation?$\r$\rSelecting Yes is recommended, the existing user data will remain.$\rBy choosing No, you can install to another folder."
    ${EndIf}
  ${EndIf}

  DetailPrint "Starting Setup.."
  ; The status keeps that text: no details of the steps below.
  SetDetailsPrint none
  SetOutPath "$EXEDIR"
  ClearErrors
  Exec "setup.exe -SMS"
  ${If} ${Errors}
    MessageBox MB_OK|MB_ICONSTOP|MB_TOPMOST "Setup was not able to start SETUP.EXE. Please run it manually."
    Abort
  ${EndIf}

  ; Both waits together: 15 s before the first look for the clean-up window.
  Sleep 3000
  HideWindow
  Sleep 12000
  ${Do}
    FindWindow $0 "" "${CleanUpTitle}"
    ${IfThen} $0 = 0 ${|} ${ExitDo} ${|}
    Sleep 1000
  ${Loop}

  ReadRegStr $0 HKLM "${UninstallKey}\Orvanta 2002" "UninstallString"
  Call ExtractInstallFolder
  ${If} $0 != ""
  ${AndIf} ${FileExists} "$0\welcome.htm"
    SetOutPath "$0"
    ExecShell "" "welcome.htm" "" SW_SHOWMAXIMIZED
  ${EndIf}
SectionEnd
