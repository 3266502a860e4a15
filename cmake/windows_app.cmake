# The Windows program: the Win32 frameless window hosting WebView2, a transport
# like the others in src/ui/host.
file(GLOB WIN_SOURCES CONFIGURE_DEPENDS src/ui/host/win/*.cpp)
list(REMOVE_ITEM WIN_SOURCES ${CMAKE_SOURCE_DIR}/src/ui/host/win/browser_host_windows.cpp)  # in jevhost
add_library(jevhost-win STATIC ${WIN_SOURCES})
target_link_libraries(jevhost-win PUBLIC jevhost ole32 uuid shell32 user32 dwmapi advapi32 shlwapi)

# The manifest: UTF-8 as the process code page (std::filesystem and fopen take
# UTF-8 paths), Windows 10 behaviour, current common controls for the message box.
set(JEV_WIN_RC ${CMAKE_SOURCE_DIR}/src/ui/host/win/jev-launcher.rc)
# The icon and version information (product name, version, description).
set(JEV_ICON ${CMAKE_SOURCE_DIR}/packaging/icons/jev-launcher.ico)
configure_file(src/ui/host/win/version.rc.in ${CMAKE_BINARY_DIR}/generated/version.rc @ONLY)
add_executable(jev-launcher WIN32 src/main_windows.cpp ${JEV_WIN_RC} ${CMAKE_BINARY_DIR}/generated/version.rc)
target_link_libraries(jev-launcher PRIVATE jevui jevhost-win)
