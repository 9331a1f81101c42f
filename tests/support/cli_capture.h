// kelvo run inside a test: its standard output and error captured, its
// standard input empty (not a terminal).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli.h"

namespace kelvo::test {

// What a temporary stream holds; closes it.
inline std::string ReadBack(FILE* f) {
  std::string text;
  std::rewind(f);
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  std::fclose(f);
  return text;
}

struct Captured {
  int code = -1;
  std::string out, err;
};

// `kelvo ARGS` with KELVO_PORT as given (null: unset), on the given clock and
// serial backend (null: the system's).
inline Captured RunCaptured(const std::vector<std::string>& args, const char* envPort = nullptr,
                            Clock* clock = nullptr, SerialBackend* serial = nullptr) {
  FILE* out = std::tmpfile();
  FILE* err = std::tmpfile();
  FILE* in = std::tmpfile();
  Captured c;
  c.code = cli::RunCli(args, out, err, in, envPort, clock, serial);
  c.out = ReadBack(out);
  c.err = ReadBack(err);
  std::fclose(in);
  return c;
}

}  // namespace kelvo::test
