// The game's entry point; see app/program.h.
#include <string>
#include <vector>

#include "app/program.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return rl::app::runProgram(args);
}
