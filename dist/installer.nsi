; The Windows installer: the staged release package, installed to Program Files, its modules
; registered with the regsvr32 of their architecture, a Start-menu folder (the README, a command
; prompt that finds the tools, the uninstaller), on request the tools' folder on the system PATH
; (the option page, or /ADDTOPATH beside /S), and an uninstaller listed under the installed
; programs. dist/make_installer.py builds it; the file lists come from the staged
; package (FILES, a generated header of macros), so the installer holds what the zip holds.
;
;   makensis -NOCONFIG -DVERSION=1.0.0 -DVERSION4=1.0.0.0 -DFILES=files.nsh -DLICENSE=LICENSE.txt
;            -DICON=velmora.ico -DOUTFILE=setup.exe installer.nsi

Unicode true
ManifestDPIAware true
RequestExecutionLevel admin
; The same bytes from the same files: one solid stream, and no file times kept (installed files
; carry the time of their install).
SetCompressor /SOLID lzma
SetDateSave off
CRCCheck on

!include MUI2.nsh
!include LogicLib.nsh
!include x64.nsh
!include FileFunc.nsh
!include nsDialogs.nsh
!include WinMessages.nsh

!define PRODUCT "Velmora LPCM Parser"
!define PUBLISHER "Velmora"
!define COPYRIGHT "Copyright (c) the Velmora LPCM Parser developers"
; The entry of the installed programs list, in the registry view Windows reads it from: the 64-bit
; one on 64-bit Windows (.onInit chooses it).
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Velmora LPCM Parser"
; The system environment, whose Path every new process starts with.
!define ENVIRONMENT_KEY "SYSTEM\CurrentControlSet\Control\Session Manager\Environment"
!define START_MENU "$SMPROGRAMS\${PRODUCT}"
!define PROMPT_LINK "Command Prompt for lpcm2wav and lpcmplay.lnk"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
BrandingText "${PRODUCT} ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION4}"
VIFileVersion "${VERSION4}"
VIAddVersionKey /LANG=1033 ProductName "${PRODUCT}"
VIAddVersionKey /LANG=1033 ProductVersion "${VERSION}"
VIAddVersionKey /LANG=1033 FileVersion "${VERSION}"
VIAddVersionKey /LANG=1033 FileDescription "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey /LANG=1033 CompanyName "${PUBLISHER}"
VIAddVersionKey /LANG=1033 LegalCopyright "${COPYRIGHT}"

; 1 when the tools' folder is to be added to the system PATH (the option page, /ADDTOPATH), and
; the folder of the machine's architecture (x64 on 64-bit Windows, x86 on 32-bit).
Var AddToPath
Var ToolsDir
Var PathCheckbox

!define MUI_ABORTWARNING
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_WELCOMEPAGE_TITLE "Install the ${PRODUCT} ${VERSION}"
!define MUI_WELCOMEPAGE_TEXT "This installs the ${PRODUCT}, a DirectShow filter that plays and converts headerless big-endian PCM audio, with lpcm2wav, its converter (and format finder), lpcmplay, its player, and lpcmdefault, which sets the format Media Foundation players read .lpcm files with.$\r$\n$\r$\nOn 64-bit Windows both modules are installed and registered: the 64-bit one for 64-bit programs and the 32-bit one for 32-bit programs. On 32-bit Windows only the 32-bit parts are installed.$\r$\n$\r$\nClose the programs that use DirectShow filters before you continue.$\r$\n$\r$\n$_CLICK"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${LICENSE}"
!insertmacro MUI_PAGE_DIRECTORY
Page custom PathPage PathPageLeave
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\README.txt"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; One module registered or unregistered by the regsvr32 of its architecture: on 64-bit Windows the
; 64-bit one is System32's as a 64-bit process sees it (so with this 32-bit process's file system
; redirection off for the call), and the 32-bit one is the redirected $SYSDIR's, which is also
; the only one on 32-bit Windows. Leaves regsvr32's exit code in $0 ("not started" if it did not
; start) and the regsvr32 used in $1.
!macro Regsvr32 BITS ARGUMENTS
  ClearErrors
  !if ${BITS} == 64
    StrCpy $1 "$WINDIR\System32\regsvr32.exe"
    ${DisableX64FSRedirection}
    ExecWait '"$1" ${ARGUMENTS}' $0
    ${EnableX64FSRedirection}
  !else
    StrCpy $1 "$SYSDIR\regsvr32.exe"
    ExecWait '"$1" ${ARGUMENTS}' $0
  !endif
  ${If} ${Errors}
    StrCpy $0 "not started"
  ${EndIf}
!macroend

; Registers INSTDIR\FILE; a failure stops the install (RegistrationFailed).
!macro RegisterModule BITS FILE
  DetailPrint "Registering $INSTDIR\${FILE} (the filter, and .lpcm files for Media Foundation players)"
  !insertmacro Regsvr32 ${BITS} '/s "$INSTDIR\${FILE}"'
  ${If} $0 != 0
    StrCpy $2 "$INSTDIR\${FILE}"
    Call RegistrationFailed
  ${EndIf}
!macroend

; Unregisters DIR\FILE if it is there; a module that is not registered is no fault.
!macro UnregisterModule BITS DIR FILE
  ${If} ${FileExists} "${DIR}\${FILE}"
    DetailPrint "Unregistering ${DIR}\${FILE}"
    !insertmacro Regsvr32 ${BITS} '/u /s "${DIR}\${FILE}"'
  ${EndIf}
!macroend

!include "${FILES}"

; The installer and the uninstaller remove the same files: the package's, the uninstaller, and
; the folders if nothing else is in them.
!macro RemoveInstalledFiles DIR
  ; Not in a folder being removed: a process's current folder cannot be.
  SetOutPath "$TEMP"
  !insertmacro DeletePackageFiles "${DIR}"
  Delete "${DIR}\uninstall.exe"
  !insertmacro RemovePackageFolders "${DIR}"
  RMDir "${DIR}"
!macroend

!macro UnregisterAll DIR
  ${If} ${RunningX64}
    !insertmacro UnregisterX64Modules "${DIR}"
  ${EndIf}
  !insertmacro UnregisterX86Modules "${DIR}"
!macroend

Function .onInit
  ${If} ${RunningX64}
    SetRegView 64
  ${EndIf}
  ; The PATH option: /ADDTOPATH asks for it; otherwise an earlier install's choice stands.
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/ADDTOPATH" $1
  ${IfNot} ${Errors}
    StrCpy $AddToPath 1
  ${Else}
    ReadRegStr $1 HKLM "${UNINSTALL_KEY}" AddedToPath
    ${If} $1 != ""
      StrCpy $AddToPath 1
    ${Else}
      StrCpy $AddToPath 0
    ${EndIf}
  ${EndIf}
  ; /D= gives the folder before this runs; otherwise an earlier install's, or Program Files (the
  ; 64-bit one on 64-bit Windows).
  ${If} $INSTDIR == ""
    ReadRegStr $INSTDIR HKLM "${UNINSTALL_KEY}" InstallLocation
  ${EndIf}
  ${If} $INSTDIR == ""
    ${If} ${RunningX64}
      StrCpy $INSTDIR "$PROGRAMFILES64\${PRODUCT}"
    ${Else}
      StrCpy $INSTDIR "$PROGRAMFILES\${PRODUCT}"
    ${EndIf}
  ${EndIf}
FunctionEnd

Function PathPage
  Call ChooseToolsDir
  !insertmacro MUI_HEADER_TEXT "Starting the tools" "Where lpcm2wav, lpcmplay and lpcmdefault can be started from."
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 0 100% 60u "lpcm2wav, lpcmplay and lpcmdefault are command-line programs. The Start menu gets a folder, ${PRODUCT}, with a command prompt that finds them and opens in your own folder, the README and the uninstaller.$\r$\n$\r$\nTo start them from any command prompt, add their folder to the system PATH. Command prompts opened after the install find them; the uninstaller takes the folder off the PATH again."
  Pop $0
  ${NSD_CreateCheckbox} 0 66u 100% 12u "&Add $ToolsDir to the system PATH"
  Pop $PathCheckbox
  ${If} $AddToPath == 1
    ${NSD_Check} $PathCheckbox
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function PathPageLeave
  ${NSD_GetState} $PathCheckbox $0
  ${If} $0 == ${BST_CHECKED}
    StrCpy $AddToPath 1
  ${Else}
    StrCpy $AddToPath 0
  ${EndIf}
FunctionEnd

Function ChooseToolsDir
  ${If} ${RunningX64}
    StrCpy $ToolsDir "$INSTDIR\x64"
  ${Else}
    StrCpy $ToolsDir "$INSTDIR\x86"
  ${EndIf}
FunctionEnd

; Tells the running programs (Explorer, which starts new command prompts) that the system
; environment changed.
!macro AnnounceEnvironment
  SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=2000
!macroend

; Appends $ToolsDir to the system Path unless it is there, and notes in the uninstall entry that
; it did (AddedToPath), so that the uninstaller takes away that entry and no other. A Path that
; cannot be read whole into the installer's strings (NSIS_MAX_STRLEN characters) is left as it
; is: cut short, it would lose entries.
Function AddToolsToPath
  ClearErrors
  ReadRegStr $0 HKLM "${ENVIRONMENT_KEY}" Path
  StrLen $1 $0
  StrLen $2 $ToolsDir
  IntOp $1 $1 + $2
  IntOp $2 ${NSIS_MAX_STRLEN} - 2
  ${If} ${Errors}
  ${OrIf} $1 >= $2
    DetailPrint "The system PATH cannot be changed safely here: $ToolsDir was not added"
    MessageBox MB_OK|MB_ICONEXCLAMATION "The system PATH is too long for the installer to change safely, so $ToolsDir was not added to it. Use the command prompt in the Start menu, or add the folder by hand." /SD IDOK
    Return
  ${EndIf}
  StrCpy $3 $ToolsDir
  Call PathHolds
  ${If} $4 == 1
    DetailPrint "The system PATH already holds $ToolsDir"
    Return
  ${EndIf}
  StrCpy $1 $0 1 -1
  ${If} $0 == ""
  ${OrIf} $1 == ";"
    StrCpy $0 "$0$ToolsDir"
  ${Else}
    StrCpy $0 "$0;$ToolsDir"
  ${EndIf}
  DetailPrint "Adding $ToolsDir to the system PATH"
  WriteRegExpandStr HKLM "${ENVIRONMENT_KEY}" Path $0
  WriteRegStr HKLM "${UNINSTALL_KEY}" AddedToPath $ToolsDir
  !insertmacro AnnounceEnvironment
FunctionEnd

; Walks the entries of the Path in $0 (separated by ';'), calling ON_ENTRY with the entry in $9;
; $4 to $8 are the walk's own.
!macro ForEachPathEntry ON_ENTRY
  StrCpy $5 0   ; where the current entry starts
  StrCpy $6 0   ; the position read
  StrLen $7 $0
  ${Do}
    StrCpy $8 $0 1 $6
    ${If} $8 == ";"
    ${OrIf} $6 >= $7
      IntOp $9 $6 - $5
      StrCpy $9 $0 $9 $5
      !insertmacro ${ON_ENTRY}
      IntOp $5 $6 + 1
    ${EndIf}
    ${If} $6 >= $7
      ${Break}
    ${EndIf}
    IntOp $6 $6 + 1
  ${Loop}
!macroend

; $4 = 1 when the Path in $0 has an entry equal to $3 (compared as Windows compares paths: in any
; case).
!macro NoteEqualEntry
  ${If} $9 == $3
    StrCpy $4 1
  ${EndIf}
!macroend
Function PathHolds
  StrCpy $4 0
  !insertmacro ForEachPathEntry NoteEqualEntry
FunctionEnd

; A module that regsvr32 could not register ($2, regsvr32 $1, exit code $0): every module of this
; install is unregistered again, its files removed, and the install stops with exit code 2.
Function RegistrationFailed
  DetailPrint "Registering $2 with $1 failed: regsvr32 exited with code $0"
  !insertmacro UnregisterAll "$INSTDIR"
  !insertmacro RemoveInstalledFiles "$INSTDIR"
  MessageBox MB_OK|MB_ICONSTOP "Registering $2 with $1 failed: regsvr32 exited with code $0.$\r$\n$\r$\nNothing was installed: the modules registered before it were unregistered and the files removed." /SD IDOK
  SetErrorLevel 2
  Abort "Registering $2 failed (regsvr32 exit code $0); nothing was installed."
FunctionEnd

Section "${PRODUCT}" SecMain
  SectionIn RO
  ; An earlier install is removed first, by its own uninstaller where it has one (run in place and
  ; waited for), so that its modules are unregistered before the new ones are registered.
  ReadRegStr $R0 HKLM "${UNINSTALL_KEY}" InstallLocation
  ${If} $R0 != ""
    DetailPrint "Removing the earlier install in $R0"
    ${If} ${FileExists} "$R0\uninstall.exe"
      ExecWait '"$R0\uninstall.exe" /S _?=$R0'
      Delete "$R0\uninstall.exe"
      RMDir "$R0"
    ${Else}
      !insertmacro UnregisterAll "$R0"
    ${EndIf}
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
  ${EndIf}

  !insertmacro InstallCommonFiles
  ${If} ${RunningX64}
    !insertmacro InstallX64Files
  ${EndIf}
  !insertmacro InstallX86Files
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ${If} ${RunningX64}
    !insertmacro RegisterX64Modules
  ${EndIf}
  !insertmacro RegisterX86Modules

  ; The Start menu, for every user, once the modules are registered (a failed install makes none):
  ; the command prompt opens in the user's own folder with the tools' folder first on its PATH.
  Call ChooseToolsDir
  SetOutPath "$INSTDIR"
  SetShellVarContext all
  CreateDirectory "${START_MENU}"
  CreateShortcut "${START_MENU}\${PROMPT_LINK}" "$SYSDIR\cmd.exe" \
    '/k "set "PATH=$ToolsDir;%PATH%" && cd /d "%USERPROFILE%" && lpcm2wav --version"' "$ToolsDir\lpcm2wav.exe" 0
  CreateShortcut "${START_MENU}\README.lnk" "$INSTDIR\README.txt"
  CreateShortcut "${START_MENU}\Uninstall ${PRODUCT}.lnk" "$INSTDIR\uninstall.exe"

  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegStr HKLM "${UNINSTALL_KEY}" DisplayName "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" DisplayVersion "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" Publisher "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" DisplayIcon "$ToolsDir\lpcm2wav.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" Readme "$INSTDIR\README.txt"
  WriteRegStr HKLM "${UNINSTALL_KEY}" Comments "A DirectShow filter that plays and converts headerless big-endian PCM audio, with the converter lpcm2wav and the player lpcmplay"
  WriteRegStr HKLM "${UNINSTALL_KEY}" InstallLocation "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" UninstallString '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" QuietUninstallString '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" EstimatedSize $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" NoModify 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" NoRepair 1
  ${If} $AddToPath == 1
    Call AddToolsToPath
  ${EndIf}
SectionEnd

Function un.onInit
  ${If} ${RunningX64}
    SetRegView 64
  ${EndIf}
FunctionEnd

; Takes the entry the install added (AddedToPath) off the system Path, and no other: every other
; entry, its spelling and its place stay as they are. $1 is the Path without it, $2 1 once it was
; left out, $3 the entry, $R0 1 once an entry was kept.
!macro KeepOtherEntries
  ${If} $9 == $3
  ${AndIf} $2 == 0
    StrCpy $2 1
  ${ElseIf} $R0 == 0
    StrCpy $1 $9
    StrCpy $R0 1
  ${Else}
    StrCpy $1 "$1;$9"
  ${EndIf}
!macroend
Function un.RemoveToolsFromPath
  ReadRegStr $3 HKLM "${UNINSTALL_KEY}" AddedToPath
  ${If} $3 == ""
    Return
  ${EndIf}
  ClearErrors
  ReadRegStr $0 HKLM "${ENVIRONMENT_KEY}" Path
  ${If} ${Errors}
    DetailPrint "The system PATH cannot be read whole here: $3 was left on it"
    Return
  ${EndIf}
  StrCpy $1 ""
  StrCpy $2 0
  StrCpy $R0 0
  !insertmacro ForEachPathEntry KeepOtherEntries
  ${If} $2 == 1
    DetailPrint "Taking $3 off the system PATH"
    WriteRegExpandStr HKLM "${ENVIRONMENT_KEY}" Path $1
    !insertmacro AnnounceEnvironment
  ${EndIf}
FunctionEnd

Section "Uninstall"
  Call un.RemoveToolsFromPath
  SetShellVarContext all
  Delete "${START_MENU}\${PROMPT_LINK}"
  Delete "${START_MENU}\README.lnk"
  Delete "${START_MENU}\Uninstall ${PRODUCT}.lnk"
  RMDir "${START_MENU}"
  !insertmacro UnregisterAll "$INSTDIR"
  !insertmacro RemoveInstalledFiles "$INSTDIR"
  ${If} ${FileExists} "$INSTDIR\*.*"
    DetailPrint "Kept $INSTDIR: it holds files that were not installed"
    MessageBox MB_OK|MB_ICONINFORMATION "$INSTDIR holds files that were not installed with the ${PRODUCT}. They were kept, and the folder with them." /SD IDOK
  ${EndIf}
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
