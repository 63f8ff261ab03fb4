; The Windows installer of Korvalin, made with NSIS (makensis):
;   makensis -DSTAGE=FOLDER -DOUTFILE=SETUP.exe app/win32/installer.nsi
; STAGE holds korvalin.exe, korvalin-search.exe and README.txt. Installs them
; for all users under Program Files, with a Start-menu entry and an
; uninstaller that removes all of it again (the settings in the registry
; stay, as the user's own). /S installs and uninstalls silently.
; A 64-bit installer, like the programs it installs (and Wine without its
; 32-bit half can run it).
Target amd64-unicode
!ifndef STAGE
  !error "STAGE must name the folder with the files to install"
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

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Korvalin"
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

Section "Uninstall"
  SetShellVarContext all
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
