; The Windows setup program of Norvik, built by scripts/package_windows.sh with Debian's makensis:
;   makensis -WX -DVERSION=1.0.0.1 -DSTAGE=<folder> -DOUTFILE=<setup.exe> norvik-setup.nsi
; STAGE holds the two lists install_files.nsh and uninstall_files.nsh that the script generates
; from the files of the zip (the programs, lang\<language>\brenta.mo, LIESMICH.txt, the license
; texts in licenses\ of what is linked in), so that the uninstaller removes exactly the files
; the setup put there and nothing the user made.
;
; Per machine into "Program Files\Norvik" when the administrator consents (the setup asks for the
; highest rights the user has), else per user into %LOCALAPPDATA%\Programs\Norvik. /S installs
; silently (per machine when the rights allow it; /CurrentUser or /AllUsers choose), /D=<folder>
; chooses the folder.

Target amd64-unicode
SetCompressor /SOLID lzma

!ifndef VERSION | STAGE | OUTFILE
  !error "VERSION, STAGE and OUTFILE must be defined (-DVERSION=... -DSTAGE=... -DOUTFILE=...)"
!endif

!define PRODUCT "Norvik"
!define PUBLISHER "Halvor Elektronik"
!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Norvik"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
BrandingText "${PRODUCT} ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

; Per machine or per user (MultiUser.nsh): the administrator's consent decides.
!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_USE_PROGRAMFILES64
!define MULTIUSER_INSTALLMODE_INSTDIR "Norvik"
; The uninstaller finds the mode of the installation from where its key was written.
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_KEY "${UNINST_KEY}"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_VALUENAME "InstallLocation"
!include MultiUser.nsh
!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh
!include x64.nsh

!define MUI_ABORTWARNING
!define MUI_LANGDLL_ALLLANGUAGES
!define MUI_LANGDLL_REGISTRY_ROOT SHCTX
!define MUI_LANGDLL_REGISTRY_KEY "${UNINST_KEY}"
!define MUI_LANGDLL_REGISTRY_VALUENAME "InstallerLanguage"

; No "start Norvik now" on the last page: a per-machine setup runs elevated, and the program
; started from it would be the administrator's, writing its settings into the program folder.

!insertmacro MUI_PAGE_WELCOME
!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!define MUI_UNCONFIRMPAGE_TEXT_TOP "$(KeepsUserFiles)"
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; German first: the program's own language.
!insertmacro MUI_LANGUAGE "German"
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_RESERVEFILE_LANGDLL

LangString SecProgram ${LANG_GERMAN} "Norvik und Kommandozeilen-Werkzeug"
LangString SecProgram ${LANG_ENGLISH} "Norvik and command-line tool"
LangString SecProgramDesc ${LANG_GERMAN} "Das Programm Norvik, brenta-cli und die Sprachen Deutsch und Englisch."
LangString SecProgramDesc ${LANG_ENGLISH} "The Norvik program, brenta-cli and the German and English languages."
LangString SecDesktop ${LANG_GERMAN} "Verknuepfung auf dem Desktop"
LangString SecDesktop ${LANG_ENGLISH} "Desktop shortcut"
LangString SecDesktopDesc ${LANG_GERMAN} "Eine Verknuepfung zu Norvik auf dem Desktop."
LangString SecDesktopDesc ${LANG_ENGLISH} "A shortcut to Norvik on the desktop."
LangString CliShortcut ${LANG_GERMAN} "Norvik Kommandozeile"
LangString CliShortcut ${LANG_ENGLISH} "Norvik command line"
LangString CliShortcutDesc ${LANG_GERMAN} "Eingabeaufforderung im Ordner von brenta-cli"
LangString CliShortcutDesc ${LANG_ENGLISH} "Command prompt in the folder of brenta-cli"
LangString KeepsUserFiles ${LANG_GERMAN} "Norvik wird von diesem Computer entfernt. Ihre Einstellungen, das Service-Protokoll und die Berichte bleiben erhalten (im Ordner %APPDATA%\Norvik, bei einer beschreibbaren Installation auch brenta.ini und der Ordner service im Programmordner)."
LangString KeepsUserFiles ${LANG_ENGLISH} "Norvik will be removed from this computer. Your settings, the service record and the reports are kept (in the folder %APPDATA%\Norvik; for an installation into a writable folder also brenta.ini and the service folder in the program folder)."

VIProductVersion "${VERSION}"
VIFileVersion "${VERSION}"
!macro VERSION_KEYS LANG
  VIAddVersionKey /LANG=${LANG} "ProductName" "${PRODUCT}"
  VIAddVersionKey /LANG=${LANG} "CompanyName" "${PUBLISHER}"
  VIAddVersionKey /LANG=${LANG} "LegalCopyright" "Copyright (C) ${PUBLISHER}"
  VIAddVersionKey /LANG=${LANG} "FileDescription" "${PRODUCT} Setup"
  VIAddVersionKey /LANG=${LANG} "FileVersion" "${VERSION}"
  VIAddVersionKey /LANG=${LANG} "ProductVersion" "${VERSION}"
!macroend
!insertmacro VERSION_KEYS ${LANG_GERMAN}
!insertmacro VERSION_KEYS ${LANG_ENGLISH}

Section "!$(SecProgram)" SecProgramId
  SectionIn RO
  SetOutPath "$INSTDIR"
  !include "${STAGE}/install_files.nsh"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; Start menu: the program, and a command prompt in the command-line tool's folder (the
  ; working folder of a shortcut is the output path at the time it is made).
  CreateDirectory "$SMPROGRAMS\${PRODUCT}"
  CreateShortCut "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk" "$INSTDIR\brenta.exe" "" "$INSTDIR\brenta.exe" 0
  ExpandEnvStrings $0 "%COMSPEC%"
  CreateShortCut "$SMPROGRAMS\${PRODUCT}\$(CliShortcut).lnk" "$0" '/K brenta-cli.exe --help' "$0" 0 SW_SHOWNORMAL "" "$(CliShortcutDesc)"

  ; "Apps & features" (HKLM per machine, HKCU per user: SHCTX follows the install mode).
  WriteRegStr SHCTX "${UNINST_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr SHCTX "${UNINST_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINST_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINST_KEY}" "DisplayIcon" "$INSTDIR\brenta.exe,0"
  WriteRegStr SHCTX "${UNINST_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINST_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode'
  WriteRegStr SHCTX "${UNINST_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode /S'
  WriteRegDWORD SHCTX "${UNINST_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINST_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD SHCTX "${UNINST_KEY}" "EstimatedSize" "$0"
SectionEnd

Section /o "$(SecDesktop)" SecDesktopId
  SetOutPath "$INSTDIR"
  CreateShortCut "$DESKTOP\${PRODUCT}.lnk" "$INSTDIR\brenta.exe" "" "$INSTDIR\brenta.exe" 0
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecProgramId} "$(SecProgramDesc)"
  !insertmacro MUI_DESCRIPTION_TEXT ${SecDesktopId} "$(SecDesktopDesc)"
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_OK|MB_ICONSTOP "Norvik needs 64-bit Windows." /SD IDOK
    Abort
  ${EndIf}
  SetRegView 64
  ; /D= sets $INSTDIR before this function; the install mode would replace it.
  StrCpy $R9 "$INSTDIR"
  !insertmacro MULTIUSER_INIT
  ${If} $R9 != ""
    StrCpy $INSTDIR "$R9"
  ${EndIf}
  !insertmacro MUI_LANGDLL_DISPLAY
FunctionEnd

Function un.onInit
  SetRegView 64
  ; The uninstaller's folder is the installation it removes.
  StrCpy $R9 "$INSTDIR"
  !insertmacro MULTIUSER_UNINIT
  StrCpy $INSTDIR "$R9"
  !insertmacro MUI_UNGETLANGUAGE
FunctionEnd

; Removes the program files only. Settings, the service record and the reports are the user's:
; %APPDATA%\Norvik is never touched, and in a folder the user could write (a per-user
; installation, a folder given with /D=) brenta.ini and the service folder beside the program
; stay, and with them the folder itself.
Section "Uninstall"
  !include "${STAGE}/uninstall_files.nsh"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"

  Delete "$SMPROGRAMS\${PRODUCT}\*.lnk"
  RMDir "$SMPROGRAMS\${PRODUCT}"
  Delete "$DESKTOP\${PRODUCT}.lnk"

  DeleteRegKey SHCTX "${UNINST_KEY}"
SectionEnd
