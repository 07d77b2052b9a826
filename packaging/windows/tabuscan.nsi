; The Windows installer: both programs under Program Files, the window in the
; Start menu, an entry in Windows' list of programs, a clean uninstall.
;
;   makensis -DVERSION=0.1 -DFILE_VERSION=0.1.0.0 -DHOMEPAGE=https://... -DCOPYRIGHT="2026 ..."
;            -DICON=tabuscan.ico -DSTAGE=folder -DOUTFILE=setup.exe tabuscan.nsi
; STAGE holds tabuscan.exe, tabuscan-cli.exe, README.txt, LICENSE.txt and
; locale\ (the command line's message catalogs).

; A 64-bit installer for a 64-bit program: it writes to the 64-bit registry
; and Program Files, and 32-bit Windows refuses to start it.
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include "MUI2.nsh"
!include "FileFunc.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tabuscan"
!define PROGRAMS_KEY "Software\Tabuscan"

Name "Tabuscan ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Tabuscan"
; An update goes where the last install went.
InstallDirRegKey HKLM "${PROGRAMS_KEY}" "InstallDir"

VIProductVersion "${FILE_VERSION}"
VIAddVersionKey /LANG=0 "ProductName" "Tabuscan"
VIAddVersionKey /LANG=0 "FileDescription" "Tabuscan ${VERSION} Setup"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "CompanyName" "The Tabuscan developers"
VIAddVersionKey /LANG=0 "LegalCopyright" "Copyright ${COPYRIGHT}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\tabuscan.exe"
!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
; The first is the default; Windows' display language picks the other.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Czech"

Section
  SetOutPath "$INSTDIR"
  File "${STAGE}\tabuscan.exe"
  File "${STAGE}\tabuscan-cli.exe"
  File "${STAGE}\README.txt"
  File "${STAGE}\LICENSE.txt"
  ; The command line's catalogs, beside it where it looks for them.
  File /r "${STAGE}\locale"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  SetShellVarContext all
  CreateShortcut "$SMPROGRAMS\Tabuscan.lnk" "$INSTDIR\tabuscan.exe"

  WriteRegStr HKLM "${PROGRAMS_KEY}" "InstallDir" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Tabuscan"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "The Tabuscan developers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "URLInfoAbout" "${HOMEPAGE}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tabuscan.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  Delete "$SMPROGRAMS\Tabuscan.lnk"
  Delete "$INSTDIR\tabuscan.exe"
  Delete "$INSTDIR\tabuscan-cli.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  RMDir /r "$INSTDIR\locale"
  Delete "$INSTDIR\uninstall.exe"
  ; Only when empty: files a user put there stay.
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "${PROGRAMS_KEY}"
SectionEnd
