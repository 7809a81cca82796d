// Replay files of arbitrary bytes: loadReplayFile must never crash, hang or read
// without bound, a rejected replay must name the file, and a replay it accepts must
// read the same back from its own JSON and give every step's mask alike through the
// playback cursor and maskAt. Before the inputs, the loader is shown what no corpus
// file can be: a device that never ends, a FIFO that nobody writes, and a file one
// byte past the cap; each must be refused at once.
#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "scenes/replay/replay_file.h"

namespace {

using namespace rl;

void refused(const std::filesystem::path& file, const std::string& why) {
  const ReplayLoad load = loadReplayFile(file);
  fuzz::check(!load.ok(), file.string() + " was read as a replay");
  fuzz::checkNamesSource(load.error, file.string());
  fuzz::check(load.error.find(why) != std::string::npos, "unexpected refusal: " + load.error);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  namespace fs = std::filesystem;
  refused("/dev/zero", "not a regular file");
  const fs::path fifo = fuzz::scratchDir() / "ride.fifo";
  fuzz::check(mkfifo(fifo.c_str(), 0600) == 0, "cannot make a FIFO");
  refused(fifo, "not a regular file");
  const fs::path huge = fuzz::scratchDir() / "huge.json";
  { std::ofstream(huge) << "{\"version\": 1"; }
  fs::resize_file(huge, 64u * 1024u * 1024u + 1u);
  refused(huge, "larger than 64 MiB");
  fs::remove(huge);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path file = fuzz::writeInput("ride.json", data, size);
  const std::string source = file.string();
  const ReplayLoad load = loadReplayFile(file);
  const ReplayLoad fromText = parseReplay(fuzz::readFile(file), source);
  fuzz::check(fromText.error == load.error, "loadReplayFile and parseReplay disagree");
  if (!load.ok()) {
    fuzz::checkNamesSource(load.error, source);
    return 0;
  }
  const Replay& r = load.replay;
  const ReplayLoad again = parseReplay(replayToJson(r), source);
  fuzz::check(again.ok(), "a replay's own JSON is refused: " + again.error);
  fuzz::check(replayToJson(again.replay) == replayToJson(r), "a replay reads back differently");
  InputCursor cursor(r.inputs);
  const int64_t last = std::min<int64_t>(r.steps, 20000);
  for (int64_t step = 0; step <= last; ++step) {
    const InputMask mask = cursor.at(step);
    // maskAt walks from the first run: a sample of steps keeps the check linear.
    if (step % 61 == 0 || step == last) {
      fuzz::check(mask == r.maskAt(step), "the cursor and maskAt disagree at a step");
    }
  }
  fuzz::check(cursor.runsVisited() <= static_cast<int64_t>(r.inputs.size()),
              "the cursor walked a run twice");
  return 0;
}
