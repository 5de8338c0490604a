; The Velmora installer: the portable folder's files into a folder of the user's choice, for the
; current user or for all users, with a Start-menu entry for each window, the extension .velmora
; opened by Velmora ("Open with Velmora"), and an uninstaller that removes what was installed. Made by
; Package.cmake, which passes VERSION, FILES_DIR (with the file lists InstallFiles.nsh and
; UninstallFiles.nsh), OUTFILE, ICON and, to sign the installer and the uninstaller, SIGN (the
; command that signs the file named after it).
;   Silent: Velmora-VERSION-win64-setup.exe /S [/CurrentUser | /AllUsers] [/D=FOLDER]
;           Uninstall.exe /S
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma

!define PRODUCT "Velmora"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Velmora"
; The file type of containers: the extension Velmora writes, and the program identifier it names.
!define EXTENSION ".velmora"
!define PROGID "Velmora.Container"
!define CLASSES "Software\Classes"

!ifdef SIGN
  ; The uninstaller is signed as makensis writes it into the installer, the installer once it is made.
  !uninstfinalize '${SIGN} "%1"'
  !finalize '${SIGN} "%1"'
!endif

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
BrandingText "${PRODUCT} ${VERSION}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "See LICENSE.txt"

; Both modes: per user needs no administrator; for all users the installer asks for elevation.
!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_USE_PROGRAMFILES64
!define MULTIUSER_INSTALLMODE_INSTDIR "${PRODUCT}"
; A second run finds the folder and the mode of the first.
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "InstallLocation"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_VALUENAME "InstallLocation"
!include MultiUser.nsh
!include MUI2.nsh
!include LogicLib.nsh

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

!insertmacro MUI_PAGE_WELCOME
!if /FileExists "${FILES_DIR}\Velmora-${VERSION}-win64\LICENSE.txt"
  !insertmacro MUI_PAGE_LICENSE "${FILES_DIR}\Velmora-${VERSION}-win64\LICENSE.txt"
!endif
!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
; No "run Velmora now": an installer for all users runs elevated, and so would the program it starts.
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

Function .onInit
  !insertmacro MULTIUSER_INIT
FunctionEnd

Function un.onInit
  !insertmacro MULTIUSER_UNINIT
FunctionEnd

Section "Velmora" SecMain
  SectionIn RO
  ; An earlier installation in this mode is removed first, so no file of it is left behind.
  ReadRegStr $0 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
  ${AndIf} ${FileExists} "$0\Uninstall.exe"
    ExecWait '"$0\Uninstall.exe" /S /$MultiUser.InstallMode _?=$0'
    Delete "$0\Uninstall.exe"
    RMDir "$0"
  ${EndIf}

  !include "${FILES_DIR}\InstallFiles.nsh"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  ; The shortcuts start in the user's Documents folder (their working folder is $OUTDIR): the file
  ; window's initial names are relative, and would otherwise point into the program's folder, where
  ; a user may not write and where the uninstaller would find the user's files. For all users the
  ; folder is each user's own, which the shell expands when the shortcut starts.
  ${If} $MultiUser.InstallMode == "AllUsers"
    StrCpy $OUTDIR "%USERPROFILE%\Documents"
  ${Else}
    StrCpy $OUTDIR "$DOCUMENTS"
  ${EndIf}
  CreateShortCut "$SMPROGRAMS\Velmora.lnk" "$INSTDIR\Velmora.exe" "" "$INSTDIR\Velmora.exe" 0 \
    SW_SHOWNORMAL "" "Encrypts files under a password"
  CreateShortCut "$SMPROGRAMS\Velmora Strings.lnk" "$INSTDIR\VelmoraString.exe" "" \
    "$INSTDIR\VelmoraString.exe" 0 SW_SHOWNORMAL "" "Encrypts texts under a password"
  SetOutPath "$INSTDIR"

  ; Containers open in Velmora from Explorer: the extension names the program identifier, whose
  ; open verb starts Velmora on the file. Velmora also offers itself in "Open with" for the type.
  WriteRegStr SHCTX "${CLASSES}\${EXTENSION}" "" "${PROGID}"
  WriteRegStr SHCTX "${CLASSES}\${EXTENSION}" "Content Type" "application/x-velmora"
  WriteRegStr SHCTX "${CLASSES}\${EXTENSION}\OpenWithProgids" "${PROGID}" ""
  WriteRegStr SHCTX "${CLASSES}\${PROGID}" "" "Velmora encrypted file"
  WriteRegStr SHCTX "${CLASSES}\${PROGID}\DefaultIcon" "" '"$INSTDIR\Velmora.exe",0'
  WriteRegStr SHCTX "${CLASSES}\${PROGID}\shell" "" "open"
  WriteRegStr SHCTX "${CLASSES}\${PROGID}\shell\open" "" "Open with Velmora"
  WriteRegStr SHCTX "${CLASSES}\${PROGID}\shell\open\command" "" '"$INSTDIR\Velmora.exe" "%1"'
  WriteRegStr SHCTX "${CLASSES}\Applications\Velmora.exe\SupportedTypes" "${EXTENSION}" ""
  WriteRegStr SHCTX "${CLASSES}\Applications\Velmora.exe\shell\open\command" "" '"$INSTDIR\Velmora.exe" "%1"'
  ; Explorer shows the new type's icon and verb without a restart.
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'

  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Velmora.exe"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe" /$MultiUser.InstallMode'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S /$MultiUser.InstallMode'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  Delete "$SMPROGRAMS\Velmora.lnk"
  Delete "$SMPROGRAMS\Velmora Strings.lnk"
  !include "${FILES_DIR}\UninstallFiles.nsh"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"

  ; The file type, and of the extension only what is Velmora's: another program's claim stays.
  DeleteRegKey SHCTX "${CLASSES}\${PROGID}"
  DeleteRegKey SHCTX "${CLASSES}\Applications\Velmora.exe"
  DeleteRegValue SHCTX "${CLASSES}\${EXTENSION}\OpenWithProgids" "${PROGID}"
  DeleteRegKey /ifempty SHCTX "${CLASSES}\${EXTENSION}\OpenWithProgids"
  ReadRegStr $0 SHCTX "${CLASSES}\${EXTENSION}" ""
  ${If} $0 == "${PROGID}"
    DeleteRegValue SHCTX "${CLASSES}\${EXTENSION}" ""
    DeleteRegValue SHCTX "${CLASSES}\${EXTENSION}" "Content Type"
  ${EndIf}
  DeleteRegKey /ifempty SHCTX "${CLASSES}\${EXTENSION}"
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd
