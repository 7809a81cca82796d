/*
 * Starts a child with posix_spawn in two ways that share the argument and environment setup and
 * the reading of the exit status. The one-shot run sends both outputs to files and reads them
 * after the child ends. The interactive run takes standard output through a pipe: its line methods
 * all go through one reader, and the last step drains the pipe before it waits for the child.
 */
#include "support/program_run.h"

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

extern char** environ;

namespace rl {

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

namespace {

// The child's argument and environment strings, kept alive until it has started.
struct ChildSetup {
  // The pointer vectors below point into these strings, which must stay unchanged afterwards.
  std::vector<std::string> argv, envText;
  std::vector<char*> cargv, cenv;
};

void prepare(ChildSetup* c, const std::filesystem::path& program,
             const std::vector<std::string>& args, const std::filesystem::path& workDir,
             bool window, const std::map<std::string, std::string>& extraEnv) {
  c->argv = {program.string()};
  c->argv.insert(c->argv.end(), args.begin(), args.end());
  // Pointers are taken only once the last string is in, because a growing vector could move them;
  // the list must end in a null.
  for (std::string& a : c->argv) c->cargv.push_back(a.data());
  c->cargv.push_back(nullptr);

  // A map holds one value per name, so later assignments replace inherited ones, and extraEnv can
  // override the SDL drivers and data home.
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string kv = *e;
    const auto eq = kv.find('=');
    if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  env["SDL_VIDEODRIVER"] = "offscreen";
  env["SDL_AUDIODRIVER"] = "dummy";
  env["XDG_DATA_HOME"] = (workDir / "xdg").string();
  for (const auto& [k, v] : extraEnv) env[k] = v;
  if (window) {
    // Options already set are kept: "a=1" becomes "a=1:detect_leaks=0".
    env["ASAN_OPTIONS"] =
        env["ASAN_OPTIONS"] + (env["ASAN_OPTIONS"].empty() ? "" : ":") + "detect_leaks=0";
  }
  for (const auto& [k, v] : env) c->envText.push_back(k + "=" + v);
  for (std::string& e : c->envText) c->cenv.push_back(e.data());
  c->cenv.push_back(nullptr);
}

int exitStatus(pid_t pid) {
  int wstatus = 0;
  // A signal can interrupt the wait, so it is retried; a child killed by a signal gives -1.
  while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
}

}  // namespace

ProgramOutcome runProgram(const std::filesystem::path& program,
                          const std::vector<std::string>& args,
                          const std::filesystem::path& workDir, bool window,
                          const std::map<std::string, std::string>& extraEnv) {
  ChildSetup child;
  prepare(&child, program, args, workDir, window, extraEnv);
  const std::string outPath = (workDir / "stdout.txt").string();
  const std::string errPath = (workDir / "stderr.txt").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  pid_t pid = 0;
  ProgramOutcome r;
  const int spawned =
      posix_spawn(&pid, child.cargv[0], &actions, nullptr, child.cargv.data(), child.cenv.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns an error number, zero for success; on failure status keeps its -1.
  if (spawned != 0) {
    r.err = "cannot start " + program.string();
    return r;
  }
  r.status = exitStatus(pid);
  r.out = readFile(outPath);
  r.err = readFile(errPath);
  return r;
}

RunningProgram::RunningProgram(const std::filesystem::path& program,
                               const std::vector<std::string>& args,
                               const std::filesystem::path& workDir, bool window,
                               const std::map<std::string, std::string>& extraEnv)
    : errPath_(workDir / "stderr.txt") {
  ChildSetup child;
  prepare(&child, program, args, workDir, window, extraEnv);
  int pipeFds[2];
  // Close-on-exec keeps both pipe ends out of the child; the dup2 copy on descriptor 1 lacks the
  // flag and survives.
  if (pipe2(pipeFds, O_CLOEXEC) != 0) {
    outcome_.err = "cannot make a pipe";
    done_ = true;
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  pid_t pid = 0;
  const int spawned =
      posix_spawn(&pid, child.cargv[0], &actions, nullptr, child.cargv.data(), child.cenv.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its write end, or read would never report the end of output.
  close(pipeFds[1]);
  out_ = pipeFds[0];
  if (spawned != 0) {
    outcome_.err = "cannot start " + program.string();
    // Marked done so that finish returns this error and does not wait on a pid that was not set.
    done_ = true;
    return;
  }
  pid_ = pid;
}

RunningProgram::~RunningProgram() {
  finish();
}

// One read may bring several lines or part of one: from "ab\ncd" the first call gives "ab" and
// leaves "cd" pending.
bool RunningProgram::readLine(std::string* line) {
  while (true) {
    const size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      *line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      seen_ += *line + "\n";
      return true;
    }
    if (out_ < 0) return false;
    char buf[4096];
    const ssize_t n = read(out_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close(out_);
      out_ = -1;
      // A last line without its newline still counts.
      if (pending_.empty()) return false;
      // The added newline lets the next pass return the leftover text; out_ is already -1, so the
      // call after that ends.
      pending_ += '\n';
      continue;
    }
    pending_.append(buf, static_cast<size_t>(n));
  }
}

bool RunningProgram::waitForLine(const std::string& wanted) {
  std::string line;
  while (readLine(&line)) {
    if (line == wanted) return true;
  }
  return false;
}

std::string RunningProgram::nextLine() {
  std::string line;
  return readLine(&line) ? line : std::string();
}

// Draining comes before the wait, since a child blocked on a full pipe would never exit. Later
// calls get the stored outcome.
ProgramOutcome RunningProgram::finish() {
  if (done_) return outcome_;
  std::string line;
  while (readLine(&line)) {
  }
  done_ = true;
  outcome_.status = exitStatus(pid_);
  outcome_.out = seen_;
  outcome_.err = readFile(errPath_);
  return outcome_;
}

}  // namespace rl
