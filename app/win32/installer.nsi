; The Windows installer of Korvalin, made with NSIS (makensis):
;   makensis -DSTAGE=FOLDER -DPATH_SETUP=EXE -DOUTFILE=SETUP.exe app/win32/installer.nsi
; STAGE holds korvalin.exe, korvalin-search.exe and README.txt. Installs them
; for all users under Program Files, with a Start-menu entry and an
; uninstaller that removes all of it again (the settings in the registry
; stay, as the user's own). /S installs and uninstalls silently.
; The component "Command prompt" (ticked unless the user unticks it) puts
; the program folder on the system's PATH, so that korvalin-search can be
; typed at any prompt; the uninstaller takes it off again. PATH can be far
; longer than the installer's own strings, so korvalin-path-setup.exe
; (PATH_SETUP), carried inside the installer and the uninstaller, edits it.
; A 64-bit installer, like the programs it installs (and Wine without its
; 32-bit half can run it).
Target amd64-unicode
!ifndef STAGE
  !error "STAGE must name the folder with the files to install"
!endif
!ifndef PATH_SETUP
  !error "PATH_SETUP must name korvalin-path-setup.exe"
!endif
!ifndef OUTFILE
  !define OUTFILE "korvalin-setup.exe"
!endif
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Korvalin"

Name "Korvalin"
OutFile "${OUTFILE}"
RequestExecutionLevel admin
InstallDir "$PROGRAMFILES64\Korvalin"
SetCompressor /SOLID lzma
ShowInstDetails nevershow
ShowUninstDetails nevershow

Page components
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Korvalin"
  SectionIn RO
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File "${STAGE}/korvalin.exe"
  File "${STAGE}/korvalin-search.exe"
  File "${STAGE}/README.txt"
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  CreateDirectory "$SMPROGRAMS\Korvalin"
  CreateShortcut "$SMPROGRAMS\Korvalin\Korvalin.lnk" "$INSTDIR\korvalin.exe"
  SetRegView 64
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Korvalin"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "1.06"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Mivu"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\korvalin.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Command prompt (add the folder to PATH)"
  InitPluginsDir
  File "/oname=$PLUGINSDIR\korvalin-path-setup.exe" "${PATH_SETUP}"
  nsExec::ExecToLog '"$PLUGINSDIR\korvalin-path-setup.exe" add "$INSTDIR"'
  Pop $0
  StrCmp $0 0 +2
    MessageBox MB_OK|MB_ICONEXCLAMATION "The folder $INSTDIR could not be put on PATH; type korvalin-search with its folder, as in $\"$INSTDIR\korvalin-search$\"." /SD IDOK
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  ; Whether or not it was put there: the folder is going.
  InitPluginsDir
  File "/oname=$PLUGINSDIR\korvalin-path-setup.exe" "${PATH_SETUP}"
  nsExec::ExecToLog '"$PLUGINSDIR\korvalin-path-setup.exe" remove "$INSTDIR"'
  Pop $0
  Delete "$SMPROGRAMS\Korvalin\Korvalin.lnk"
  RMDir "$SMPROGRAMS\Korvalin"
  Delete "$INSTDIR\korvalin.exe"
  Delete "$INSTDIR\korvalin-search.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  SetRegView 64
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
