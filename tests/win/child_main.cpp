// A child program for the Windows process tests: prints its working directory
// and each argument on a line of its own, then waits or exits as asked by the
// first argument: "sleep" waits a minute, "exit:N" exits with N. Arguments
// are read as the system passed them (UTF-16) and printed as UTF-8.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <string>

std::string utf8(const wchar_t* w) {
  int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
  std::string s(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
  return s;
}

int main(int argc, char** argv) {
  char cwd[MAX_PATH];
  if (GetCurrentDirectoryA(MAX_PATH, cwd)) std::printf("cwd=%s\n", cwd);
  int wargc = 0;
  wchar_t** wargv = CommandLineToArgvW(GetCommandLineW(), &wargc);
  for (int i = 1; i < wargc; i++) std::printf("arg=%s\n", utf8(wargv[i]).c_str());
  std::fflush(stdout);
  if (argc > 1 && std::strcmp(argv[1], "sleep") == 0) Sleep(60000);
  if (argc > 1 && std::strncmp(argv[1], "exit:", 5) == 0) return std::atoi(argv[1] + 5);
  return 0;
}
