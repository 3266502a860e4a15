# Installation (`cmake --install`): the program, its menu entry and its icons in
# the hicolor theme; and the Debian package made from it (scripts/package).
# Installed under /usr the program's directory is not writable, so the launcher
# keeps its files in the user's data directory instead of beside itself.
include(GNUInstallDirs)
# Installing (and so packaging) needs the program only, not every test target.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
install(TARGETS jev-launcher RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/jev-launcher.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/icons/jev-launcher.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 24 32 48 64 128 256)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/icons/jev-launcher-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME jev-launcher.png)
endforeach()

set(CPACK_PACKAGE_NAME jev-launcher)
set(CPACK_PACKAGE_VENDOR "JEV Launcher")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Minecraft: Java Edition launcher (Simplified Chinese interface)")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Minecraft: Java Edition launcher (Simplified Chinese interface)
 JEV Launcher installs game versions (vanilla, Fabric, Forge, NeoForge),
 provisions Java, signs players in with a Microsoft account or an offline
 name, finds mods and packs on Modrinth and CurseForge and starts the game.
 Settings, log and games are kept in ~/.local/share/jev-launcher.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "JEV Launcher developers <jev-launcher@example.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Libraries from dpkg-shlibdeps; what the program starts or shows besides.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "xdg-utils, fonts-noto-cjk")
include(CPack)
