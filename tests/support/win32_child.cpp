// A child program for the Win32 program runner's tests.
//   win32_child ARGS...     writes each argument as <ARG> to stderr, exits with their count
//   win32_child --exit N    exits with N (0xC0000005 passes for a crash)
//   win32_child --wait-ms N sleeps N ms, exits with 0
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--exit") ExitProcess(std::strtoul(argv[2], nullptr, 0));
  if (argc == 3 && std::string(argv[1]) == "--wait-ms") {
    Sleep(std::strtoul(argv[2], nullptr, 0));
    return 0;
  }
  for (int i = 1; i < argc; ++i) std::fprintf(stderr, "<%s>", argv[i]);
  return argc - 1;
}
