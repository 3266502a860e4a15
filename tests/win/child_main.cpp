// A child program for the Windows process tests: prints its working directory
// and each argument on a line of its own, then waits or exits as asked by the
// first argument: "sleep" waits a minute, "exit:N" exits with N.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  char cwd[MAX_PATH];
  if (GetCurrentDirectoryA(MAX_PATH, cwd)) std::printf("cwd=%s\n", cwd);
  for (int i = 1; i < argc; i++) std::printf("arg=%s\n", argv[i]);
  std::fflush(stdout);
  if (argc > 1 && std::strcmp(argv[1], "sleep") == 0) Sleep(60000);
  if (argc > 1 && std::strncmp(argv[1], "exit:", 5) == 0) return std::atoi(argv[1] + 5);
  return 0;
}
