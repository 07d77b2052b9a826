; The Windows installer: both programs under Program Files, the window in the
; Start menu, the folder on the PATH of the user who installs (a component that
; can be left out), an entry in Windows' list of programs, a clean uninstall.
;
;   makensis -DVERSION=0.1 -DFILE_VERSION=0.1.0.0 -DHOMEPAGE=https://... -DCOPYRIGHT="2026 ..."
;            -DICON=tabuscan.ico -DSTAGE=folder -DOUTFILE=setup.exe tabuscan.nsi
; STAGE holds tabuscan.exe, tabuscan-cli.exe, README.txt, LICENSE.txt and
; locale\ (the command line's message catalogs).
;
; Silent: setup.exe /S installs with the folder on PATH, setup.exe /S /NOPATH
; without; uninstall.exe /S.

; A 64-bit installer for a 64-bit program: it writes to the 64-bit registry
; and Program Files, and 32-bit Windows refuses to start it.
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "Sections.nsh"
!include "WinMessages.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tabuscan"
!define PROGRAMS_KEY "Software\Tabuscan"
; The user's own variables, which Windows adds to the machine's.
!define USER_ENVIRONMENT_KEY "Environment"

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
!define MUI_COMPONENTSPAGE_NODESC
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
; The first is the default; Windows' display language picks the other.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Czech"

LangString ProgramsSection ${LANG_ENGLISH} "Tabuscan (the window and tabuscan-cli)"
LangString ProgramsSection ${LANG_CZECH} "Tabuscan (okno a tabuscan-cli)"
LangString PathSection ${LANG_ENGLISH} "Put tabuscan-cli on your PATH (command prompt, PowerShell)"
LangString PathSection ${LANG_CZECH} "Přidat tabuscan-cli do vaší proměnné PATH (příkazový řádek, PowerShell)"
LangString PathTooLong ${LANG_ENGLISH} "Your PATH is too long for this installer to change it safely: it is left as it is. Add $INSTDIR to it by hand to run tabuscan-cli from any folder."
LangString PathTooLong ${LANG_CZECH} "Vaše proměnná PATH je příliš dlouhá, aby ji tento instalátor mohl bezpečně změnit: zůstává, jak byla. Pro spouštění tabuscan-cli z každé složky do ní přidejte $INSTDIR ručně."

; Removes each entry that is $R1 (or $R1 with a closing "\"), letter case
; aside as Windows compares paths, from the ";"-separated list $R0; the other
; entries stay as they were, empty ones included, in their order.
!macro DEFINE_REMOVE_PATH_ENTRY PREFIX
Function ${PREFIX}RemovePathEntry
  Push $0
  Push $1
  Push $2
  Push $3
  StrCpy $0 $R0   ; what is left to read
  StrCpy $R0 ""   ; the entries kept
  StrCpy $3 ""    ; the separator before the next entry kept
  ${Do}
    StrCpy $1 0
    ${Do}
      StrCpy $2 $0 1 $1
      ${If} $2 == ""
      ${OrIf} $2 == ";"
        ${ExitDo}
      ${EndIf}
      IntOp $1 $1 + 1
    ${Loop}
    StrCpy $2 $0 $1
    ${If} $2 != $R1
    ${AndIf} $2 != "$R1\"
      StrCpy $R0 "$R0$3$2"
      StrCpy $3 ";"
    ${EndIf}
    StrCpy $2 $0 1 $1
    ${IfThen} $2 == "" ${|} ${ExitDo} ${|}
    IntOp $1 $1 + 1
    StrCpy $0 $0 "" $1
  ${Loop}
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro DEFINE_REMOVE_PATH_ENTRY ""
!insertmacro DEFINE_REMOVE_PATH_ENTRY "un."

; Programs started from now on (a new command prompt) read the changed variables.
!macro TELL_ENVIRONMENT_CHANGED
  SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
!macroend

Section "$(ProgramsSection)" ProgramsSection
  SectionIn RO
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

; The folder at the end of the user's PATH, unless it is there already. A
; value that this installer's strings cannot hold whole (or that is no
; string) is never written back, cut short: the user is told instead.
Section "$(PathSection)" PathSection
  ClearErrors
  ReadRegStr $R0 HKCU "${USER_ENVIRONMENT_KEY}" "Path"
  ${If} ${Errors}
    ; Absent, or unreadable here: only an absent one may be made.
    StrCpy $0 0
    ${Do}
      EnumRegValue $1 HKCU "${USER_ENVIRONMENT_KEY}" $0
      ${IfThen} $1 == "" ${|} ${ExitDo} ${|}
      ${If} $1 == "Path"
        MessageBox MB_OK|MB_ICONEXCLAMATION "$(PathTooLong)" /SD IDOK
        Return
      ${EndIf}
      IntOp $0 $0 + 1
    ${Loop}
  ${EndIf}
  StrCpy $R2 $R0
  StrCpy $R1 "$INSTDIR"
  Call RemovePathEntry
  ${If} $R0 != $R2
    Return ; there already, put there by someone else: the uninstaller leaves it
  ${EndIf}
  ; After the last entry; a closing ";" stays last, so that taking the
  ; entry off again gives the value back as it was.
  StrCpy $0 $R2 1 -1
  ${If} $R2 == ""
    StrCpy $R0 "$INSTDIR"
  ${ElseIf} $0 == ";"
    StrCpy $R0 "$R2$INSTDIR;"
  ${Else}
    StrCpy $R0 "$R2;$INSTDIR"
  ${EndIf}
  StrLen $0 $R0
  ${If} $0 >= ${NSIS_MAX_STRLEN}
    MessageBox MB_OK|MB_ICONEXCLAMATION "$(PathTooLong)" /SD IDOK
    Return
  ${EndIf}
  WriteRegExpandStr HKCU "${USER_ENVIRONMENT_KEY}" "Path" $R0
  ; What the uninstaller takes off again.
  WriteRegStr HKCU "${PROGRAMS_KEY}" "PathEntry" "$INSTDIR"
  !insertmacro TELL_ENVIRONMENT_CHANGED
SectionEnd

Function .onInit
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/NOPATH" $1
  ${IfNot} ${Errors}
    !insertmacro UnselectSection ${PathSection}
  ${EndIf}
FunctionEnd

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

  ; The entry the installer put on the user's PATH, and only that one.
  ReadRegStr $R1 HKCU "${PROGRAMS_KEY}" "PathEntry"
  ${If} $R1 != ""
    ClearErrors
    ReadRegStr $R0 HKCU "${USER_ENVIRONMENT_KEY}" "Path"
    ${IfNot} ${Errors}
      Call un.RemovePathEntry
      ${If} $R0 == ""
        DeleteRegValue HKCU "${USER_ENVIRONMENT_KEY}" "Path"
      ${Else}
        WriteRegExpandStr HKCU "${USER_ENVIRONMENT_KEY}" "Path" $R0
      ${EndIf}
      !insertmacro TELL_ENVIRONMENT_CHANGED
    ${EndIf}
  ${EndIf}
  DeleteRegKey HKCU "${PROGRAMS_KEY}"
SectionEnd
