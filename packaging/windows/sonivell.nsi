; The Windows installer: a per-user install without administrator rights.
; The program goes to %LOCALAPPDATA%\Programs\Sonivell, a shortcut to the
; Start menu, the uninstaller into HKCU's list of installed programs. /S
; installs and uninstalls silently. Uninstalling removes the program, its
; shortcut, its entry and its start at logon (the user's Run value); the
; recordings and the settings (%APPDATA%\Tarnwheel) stay.
;   makensis -DEXE=build-win/src/app/sonivell.exe -DVERSION=0.1.0 -DOUTFILE=sonivell-setup.exe sonivell.nsi
; 64-bit like the program: 64-bit Wine does not run a 32-bit installer (it
; exits 0 having done nothing), and a 64-bit Windows has no need of one.
Target amd64-unicode
!include "WinMessages.nsh"
!ifndef EXE
  !error "give the program: -DEXE=path\to\sonivell.exe"
!endif
!ifndef VERSION
  !define VERSION "0.0.0"
!endif
!ifndef OUTFILE
  !define OUTFILE "sonivell-${VERSION}-setup.exe"
!endif

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Sonivell"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
; The program's start at logon is a value named after its file.
!define RUN_VALUE "sonivell.exe"

Name "Sonivell"
OutFile "${OUTFILE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\Sonivell"
SetCompressor /SOLID lzma
ShowInstDetails show
ShowUninstDetails show

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Sonivell"
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File "/oname=sonivell.exe" "${EXE}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\Sonivell.lnk" "$INSTDIR\sonivell.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Sonivell"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Tarnwheel"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\sonivell.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  ; A running program is asked to close (its orderly close completes an
  ; open recording) before its file goes.
  FindWindow $0 "SonivellForm1"
  StrCmp $0 0 +3
    SendMessage $0 ${WM_CLOSE} 0 0 /TIMEOUT=10000
    Sleep 500
  Delete "$INSTDIR\sonivell.exe"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\Sonivell.lnk"
  DeleteRegValue HKCU "${RUN_KEY}" "${RUN_VALUE}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
