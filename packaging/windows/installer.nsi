; The Windows installer (makensis, called by scripts/build-windows with
; -DVERSION=x.y.z -DEXE=<jev-launcher.exe> -DICON=<.ico> -DOUTFILE=<setup.exe>).
;
; A per-user install without administrator rights: the program goes into the
; user's programs folder, the Start menu and (optionally) the desktop get a
; shortcut, and the uninstaller is registered under HKCU. The program's data
; (games, settings, accounts) lives in %LOCALAPPDATA%\JEV Launcher, chosen by
; the program itself because of the marker file installed beside it, so the
; uninstaller removes it only when the player ticks that box.
; A 64-bit installer for the 64-bit program (and for wine without 32-bit support).
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include MUI2.nsh

!define PRODUCT "JEV Launcher"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\JEV Launcher"
!define DATA_DIR "$LOCALAPPDATA\JEV Launcher"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\JEV Launcher"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\jev-launcher.exe"
!define MUI_FINISHPAGE_RUN_TEXT "启动 JEV Launcher"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "FileDescription" "${PRODUCT} ${VERSION} 安装程序"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "CompanyName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "LegalCopyright" "${PRODUCT}"

Section "JEV Launcher（必需）" SecProgram
  SectionIn RO
  SetOutPath "$INSTDIR"
  File "/oname=jev-launcher.exe" "${EXE}"
  ; The program keeps its data in %LOCALAPPDATA%\JEV Launcher when this file is beside it.
  FileOpen $0 "$INSTDIR\jev-launcher.installed" w
  FileWrite $0 "installed by jev-launcher-${VERSION}-setup.exe$\r$\n"
  FileClose $0
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\jev-launcher.exe"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\jev-launcher.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "桌面快捷方式" SecDesktop
  CreateShortcut "$DESKTOP\${PRODUCT}.lnk" "$INSTDIR\jev-launcher.exe"
SectionEnd

Section "un.卸载 JEV Launcher 程序" SecUnProgram
  SectionIn RO
  Delete "$INSTDIR\jev-launcher.exe"
  Delete "$INSTDIR\jev-launcher.installed"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"  ; only when empty: whatever else the player put there stays
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$DESKTOP\${PRODUCT}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd

; Not ticked unless the player asks: games, saves, settings and accounts stay.
Section /o "un.同时删除我的游戏、存档和设置" SecUnData
  RMDir /r "${DATA_DIR}"
SectionEnd
