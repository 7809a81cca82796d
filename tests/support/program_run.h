// Runs the built program as a child process, as a player's shell would: its own
// arguments, the test's environment plus SDL's offscreen and dummy drivers, and a
// data home inside the test's folder so a run never touches the user's progress.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace rl {

struct ProgramOutcome {
  int status = -1;  // exit status; -1 when it did not exit normally
  std::string out;
  std::string err;
};

// `workDir` receives the captured output and the data home. With `window` the run
// opens a window; the system's GL driver then leaks on unload from a module that
// LeakSanitizer can no longer name, so leak checks are off for that child only.
ProgramOutcome runProgram(const std::filesystem::path& program,
                          const std::vector<std::string>& args,
                          const std::filesystem::path& workDir, bool window = false,
                          const std::map<std::string, std::string>& extraEnv = {});

std::string readFile(const std::filesystem::path& path);

}  // namespace rl
