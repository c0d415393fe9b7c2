; The NSIS installer (64-bit stub). make-installer defines VERSION, OUTFILE, ICON and FILES (an
; include file with the File and Delete lines of the program's files).
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

!include "FileFunc.nsh"
!include "LogicLib.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Orvanel"

Name "Orvanel"
OutFile "${OUTFILE}"
Icon "${ICON}"
; Per user, below the user's local data, like the MSI: the program updates itself without
; asking for an administrator. An update installs into the folder of the copy it replaces.
InstallDir "$LOCALAPPDATA\Programs\Orvanel"
InstallDirRegKey HKCU "Software\Orvanel" "InstallFolder"
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "Orvanel"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "Orvanel installer"
VIAddVersionKey "LegalCopyright" "Orvanel"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Orvanel"
  SetOutPath "$INSTDIR"
  !define INSTALL_FILES
  !include "${FILES}"
  !undef INSTALL_FILES
  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKCU "Software\Orvanel" "InstallFolder" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Orvanel"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Orvanel"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; The update that ran this installer names its own program with /RESTART=<file name>; it has
; ended so that its files could be replaced, and the new copy starts here.
Function .onInstSuccess
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/RESTART=" $1
  ${IfNot} ${Errors}
  ${AndIf} $1 != ""
    Exec '"$INSTDIR\$1"'
  ${EndIf}
FunctionEnd

Section "Uninstall"
  !include "${FILES}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegValue HKCU "Software\Orvanel" "InstallFolder"
  DeleteRegKey /ifempty HKCU "Software\Orvanel"
SectionEnd
