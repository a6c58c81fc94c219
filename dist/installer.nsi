; The Windows installer: the staged release package, installed to Program Files, its modules
; registered with the regsvr32 of their architecture, and an uninstaller listed under the
; installed programs. dist/make_installer.py builds it; the file lists come from the staged
; package (FILES, a generated header of macros), so the installer holds what the zip holds.
;
;   makensis -NOCONFIG -DVERSION=1.0.0 -DVERSION4=1.0.0.0 -DFILES=files.nsh -DLICENSE=LICENSE.txt
;            -DOUTFILE=setup.exe installer.nsi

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

!define PRODUCT "Velmora LPCM Parser"
!define PUBLISHER "the Velmora LPCM Parser developers"
; The entry of the installed programs list, in the registry view Windows reads it from: the 64-bit
; one on 64-bit Windows (.onInit chooses it).
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Velmora LPCM Parser"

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
VIAddVersionKey /LANG=1033 LegalCopyright "Copyright (c) ${PUBLISHER}"

!define MUI_ABORTWARNING
!define MUI_WELCOMEPAGE_TITLE "Install the ${PRODUCT} ${VERSION}"
!define MUI_WELCOMEPAGE_TEXT "This installs the ${PRODUCT}, a DirectShow filter that plays and converts headerless big-endian PCM audio, and lpcm2wav, its converter.$\r$\n$\r$\nOn 64-bit Windows both modules are installed and registered: the 64-bit one for 64-bit programs and the 32-bit one for 32-bit programs. On 32-bit Windows only the 32-bit parts are installed.$\r$\n$\r$\nClose the programs that use DirectShow filters before you continue.$\r$\n$\r$\n$_CLICK"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${LICENSE}"
!insertmacro MUI_PAGE_DIRECTORY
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

  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegStr HKLM "${UNINSTALL_KEY}" DisplayName "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" DisplayVersion "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" Publisher "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" InstallLocation "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" UninstallString '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" QuietUninstallString '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" EstimatedSize $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" NoModify 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" NoRepair 1
SectionEnd

Function un.onInit
  ${If} ${RunningX64}
    SetRegView 64
  ${EndIf}
FunctionEnd

Section "Uninstall"
  !insertmacro UnregisterAll "$INSTDIR"
  !insertmacro RemoveInstalledFiles "$INSTDIR"
  ${If} ${FileExists} "$INSTDIR\*.*"
    DetailPrint "Kept $INSTDIR: it holds files that were not installed"
    MessageBox MB_OK|MB_ICONINFORMATION "$INSTDIR holds files that were not installed with the ${PRODUCT}. They were kept, and the folder with them." /SD IDOK
  ${EndIf}
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
