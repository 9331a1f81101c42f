// kelvo-docs: writes what is made of the table of commands at build time.
//
//   kelvo-docs man TEMPLATE OUTPUT         the man page kelvo(1)
//   kelvo-docs completion TEMPLATE OUTPUT  the bash completion of kelvo
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "cli/commands.h"
#include "cli/completion_script.h"
#include "cli/manual_page.h"
#include "cli/usage.h"

int main(int argc, char** argv) {
  const std::string what = argc == 4 ? argv[1] : "";
  if (what != "man" && what != "completion") {
    std::cerr << "usage: kelvo-docs man|completion TEMPLATE OUTPUT\n";
    return 2;
  }
  std::ifstream in(argv[2], std::ios::binary);
  std::stringstream source;
  source << in.rdbuf();
  if (!in) {
    std::cerr << "kelvo-docs: cannot read " << argv[2] << "\n";
    return 1;
  }
  using namespace kelvo::cli;
  const std::string text = what == "man" ? ManualPage(source.str(), Commands())
                                         : CompletionScript(source.str(), Commands(), UsageOptions());
  std::ofstream out(argv[3], std::ios::binary);
  out << text;
  out.close();
  if (!out) {
    std::cerr << "kelvo-docs: cannot write " << argv[3] << "\n";
    return 1;
  }
  return 0;
}
