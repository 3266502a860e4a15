# The libraries of the Windows build, cross-built from Debian's sources into
# JEV_WIN_SYSROOT (scripts/build-windows), under the names the Linux build's
# pkg-config targets carry, so the rest of the build does not tell them apart.
if(NOT JEV_WIN_SYSROOT)
  message(FATAL_ERROR "JEV_WIN_SYSROOT is not set: build with scripts/build-windows")
endif()
set(_lib ${JEV_WIN_SYSROOT}/lib)
set(_inc ${JEV_WIN_SYSROOT}/include)

find_package(Threads REQUIRED)
set(OPENSSL_USE_STATIC_LIBS ON)
set(OPENSSL_ROOT_DIR ${JEV_WIN_SYSROOT})
find_package(OpenSSL REQUIRED)
find_library(JEV_WIN_ZLIB NAMES libz.a REQUIRED)
# What OpenSSL's static libraries need from the system.
set_property(TARGET OpenSSL::Crypto APPEND PROPERTY INTERFACE_LINK_LIBRARIES ws2_32 crypt32 advapi32 user32)

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json INTERFACE ${_inc})

add_library(PkgConfig::CURL INTERFACE IMPORTED)
target_include_directories(PkgConfig::CURL INTERFACE ${_inc})
target_compile_definitions(PkgConfig::CURL INTERFACE CURL_STATICLIB NGHTTP2_STATICLIB)
target_link_libraries(PkgConfig::CURL INTERFACE ${_lib}/libcurl.a ${_lib}/libnghttp2.a OpenSSL::SSL OpenSSL::Crypto
  ${JEV_WIN_ZLIB} ws2_32 crypt32 bcrypt advapi32 iphlpapi)

add_library(PkgConfig::LIBZIP INTERFACE IMPORTED)
target_include_directories(PkgConfig::LIBZIP INTERFACE ${_inc})
target_compile_definitions(PkgConfig::LIBZIP INTERFACE ZIP_STATIC)
target_link_libraries(PkgConfig::LIBZIP INTERFACE ${_lib}/libzip.a ${JEV_WIN_ZLIB} bcrypt advapi32)

add_library(PkgConfig::PUGIXML INTERFACE IMPORTED)
target_include_directories(PkgConfig::PUGIXML INTERFACE ${_inc})
target_link_libraries(PkgConfig::PUGIXML INTERFACE ${_lib}/libpugixml.a)

add_library(PkgConfig::HTTPLIB INTERFACE IMPORTED)
target_include_directories(PkgConfig::HTTPLIB INTERFACE ${_inc})
target_compile_definitions(PkgConfig::HTTPLIB INTERFACE CPPHTTPLIB_OPENSSL_SUPPORT)
target_link_libraries(PkgConfig::HTTPLIB INTERFACE OpenSSL::SSL OpenSSL::Crypto ws2_32 crypt32)

# The Windows headers: Windows 10 and later, wide-character API, no min/max macros.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN
  __USE_MINGW_ANSI_STDIO=1)  # C99 printf formats (%zu, %lld) in the C runtime
# GCC checks printf attributes against the Microsoft runtime's formats even with
# the C99 one above; the Linux build checks the same formats for real.
add_compile_options(-Wno-format)
# What the Windows platform layer calls: shell, COM memory, data protection, security.
link_libraries(shell32 ole32 crypt32 advapi32)
