// Opening addresses through SDL: refused addresses start nothing, and an address opened
// (here with no browser program to be found) leaves no child process behind, running or
// unreaped. The program's folder comes from SDL too.
#include "app/backends/url_opener.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "app/paths.h"
#include "platform/log.h"

namespace rl::app {
namespace {

// True when this process has no child at all: none running, none exited and unreaped.
bool noChildren() {
  int status = 0;
  return waitpid(-1, &status, WNOHANG) == -1 && errno == ECHILD;
}

// PATH points at an empty folder, so no browser program is found.
class UrlOpenerWithoutPrograms : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* path = std::getenv("PATH")) savedPath_ = path;
    const std::filesystem::path empty =
        std::filesystem::path(RIDGELINE_BINARY_DIR) / "empty-path-for-url-test";
    std::filesystem::create_directories(empty);
    setenv("PATH", empty.c_str(), 1);
  }
  void TearDown() override {
    if (savedPath_)
      setenv("PATH", savedPath_->c_str(), 1);
    else
      unsetenv("PATH");
  }
  std::optional<std::string> savedPath_;
};

TEST_F(UrlOpenerWithoutPrograms, RefusedAddressesStartNothing) {
  Log log;
  UrlOpener opener;
  for (const char* address :
       {"file:///etc/passwd", "javascript:alert(1)", "-x https://a.example", "https://"}) {
    LogCapture capture(log);
    EXPECT_FALSE(opener.open(address, log)) << address;
    ASSERT_EQ(capture.lines().size(), 1u) << address;
    EXPECT_NE(capture.lines()[0].find("refused"), std::string::npos) << capture.lines()[0];
  }
  EXPECT_TRUE(noChildren());
}

TEST_F(UrlOpenerWithoutPrograms, AnOpenedAddressLeavesNoChildProcess) {
  Log log;
  UrlOpener opener;
  for (int i = 0; i < 3; ++i) opener.open("https://example.org/privacy", log);
  EXPECT_TRUE(noChildren()) << "a process started to open the address was left behind";
}

TEST(ProgramFolder, IsTheFolderOfTheRunningProgram) {
  const std::filesystem::path dir = executableDirectory();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(std::filesystem::canonical(dir), std::filesystem::canonical(RIDGELINE_BINARY_DIR));
}

}  // namespace
}  // namespace rl::app
