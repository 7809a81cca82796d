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

// The program running as a child while the test reads its standard output line by
// line, as it comes, and reacts to what it says (its standard error goes to a file in
// `workDir`, as with runProgram). The destructor waits for the end.
class RunningProgram {
 public:
  RunningProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                 const std::filesystem::path& workDir, bool window = false,
                 const std::map<std::string, std::string>& extraEnv = {});
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  // Blocks until a line of standard output equal to `line` comes (true), or the
  // output ends without one (false). Lines are read once: a later call goes on after.
  bool waitForLine(const std::string& line);
  // The next line of standard output; empty once the output has ended.
  std::string nextLine();
  // Reads the rest of the output and waits for the end; `out` holds every line.
  ProgramOutcome finish();

 private:
  bool readLine(std::string* line);

  int pid_ = -1;
  int out_ = -1;  // the read end of the child's standard output
  std::filesystem::path errPath_;
  std::string seen_;     // every line read so far, each with its newline
  std::string pending_;  // read but not yet a whole line
  bool done_ = false;
  ProgramOutcome outcome_;
};

std::string readFile(const std::filesystem::path& path);

}  // namespace rl
