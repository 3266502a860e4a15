/*
 * Windows values of the system constants, for a 64-bit build, and the machine queries. The version
 * comes from ntdll looked up at run time, the machine id from the registry with the computer name
 * as fallback, and memory from GlobalMemoryStatusEx; each query returns "" or 0 when its system
 * call fails.
 */
#include "platform/system.h"

#include <windows.h>

#include <cstdlib>
#include <string>

#include "base/text.h"
#include "platform/win_text.h"

namespace jev::platform {

const char* const kClasspathSeparator = ";";
const char kPathListSeparator = ';';
const char* const kNativesOS = "windows";
const char* const kRulesArch = "x86_64";  // the build is 64-bit Windows only
const char* const kNativeLibSuffix = ".dll";
const char* const kRuntimePlatform = "windows-x64";
const char* const kJavaExecutable = "java.exe";
const char* const kGameJavaExecutable = "javaw.exe";

// "10.0" on Windows 10 and 11, as Java reports os.version. GetVersionEx answers
// what the manifest declares; ntdll's RtlGetVersion answers the truth.
std::string osVersion() {
  using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  // Looked up by name, so a missing export leaves get null and the version "" instead of a call
  // through null.
  auto get = ntdll ? reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
                   : nullptr;
  OSVERSIONINFOW v{};
  v.dwOSVersionInfoSize = sizeof v;
  // RtlGetVersion returns an NTSTATUS, 0 on success; major 10, minor 0 become "10.0".
  if (!get || get(&v) != 0) return "";
  return strfmt("%lu.%lu", v.dwMajorVersion, v.dwMinorVersion);
}

std::string machineID() {
  wchar_t buf[128] = {0};
  // RegGetValueW takes the buffer size in bytes, 256 here; GetComputerNameW below takes a count of
  // characters, 128.
  DWORD size = sizeof buf;
  // RRF_SUBKEY_WOW6464KEY reads the 64-bit view of the registry.
  if (RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", L"MachineGuid",
                   RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, buf, &size) == ERROR_SUCCESS)
    return narrow(buf);
  DWORD n = sizeof buf / sizeof buf[0];
  // On success n holds the name's length without the closing zero, so the wstring takes just the
  // name.
  if (GetComputerNameW(buf, &n)) return narrow(std::wstring(buf, n));
  return "";
}

std::vector<std::string> javaSearchRoots() {
  // An unset or empty variable gives the usual default directory.
  auto dir = [](const char* var, const char* fallback) {
    const char* v = std::getenv(var);
    return std::string(v && *v ? v : fallback);
  };
  std::string pf = dir("ProgramFiles", "C:\\Program Files");
  std::string pf86 = dir("ProgramFiles(x86)", "C:\\Program Files (x86)");
  return {pf + "\\Java", pf86 + "\\Java",   pf + "\\Eclipse Adoptium", pf + "\\Microsoft\\jdk",
          pf + "\\Zulu", pf + "\\BellSoft", pf + "\\Amazon Corretto"};
}

int64_t totalMemoryMB() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return 0;
  // Whole MiB from bytes in 64 bits: 17,179,869,184 bytes give 16384.
  return static_cast<int64_t>(status.ullTotalPhys / (1024 * 1024));
}

}  // namespace jev::platform
