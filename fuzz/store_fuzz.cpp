// Store files of arbitrary bytes: openFileStore must never crash, hang or leak. A
// file it cannot use is moved aside byte for byte (never deleted), and writes made
// while the store reports itself writable are all there when it is opened again.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "fuzz_support.h"
#include "platform/log.h"
#include "platform/store.h"

namespace {

using namespace rl;
namespace fs = std::filesystem;

// The moved-aside copy of the input, if the store set it aside.
std::string movedAside(const fs::path& dir) {
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("progress.db.damaged-", 0) == 0 && name.find("-wal") == std::string::npos &&
        name.find("-shm") == std::string::npos && name.find("-journal") == std::string::npos) {
      return fuzz::readFile(e.path());
    }
  }
  return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path dir = fuzz::scratchDir() / "store";
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir);
  const fs::path file = dir / "progress.db";
  const std::string input(reinterpret_cast<const char*>(data), size);
  fuzz::writeInput("store/progress.db", data, size);

  Log log;
  bool wroteDurably = false;
  std::vector<StoreEntry> before;
  {
    auto store = openFileStore(file, log);
    fuzz::check(store != nullptr, "openFileStore gave no store");
    // What the game does first: read its keys, whatever they hold.
    (void)store->getInt("totalScore", 0);
    (void)store->getText("gdpr", "1");
    (void)store->hasKey("selectedBike");
    before = store->entries();

    store->setInt("selectedBike", 2);
    store->batch([&] {
      store->setInt("scorelevel3", 1100);
      store->setInt("totalScore", 1100);
    });
    store->setText("gdpr", "0");
    store->deleteKey("soundOnOff");
    fuzz::check(store->getInt("selectedBike", 0) == 2, "a write is not read back");
    fuzz::check(store->getInt("scorelevel3", 0) == 1100, "a batch write is not read back");
    fuzz::check(store->getText("gdpr") == "0", "a text write is not read back");
    fuzz::check(!store->hasKey("soundOnOff"), "a deleted key is still there");
    (void)store->entries();
    wroteDurably = store->writable();
  }

  // A file that was set aside keeps the player's bytes exactly.
  const std::string aside = movedAside(dir);
  if (!aside.empty() || size == 0) {
    fuzz::check(aside.empty() || aside == input, "the moved-aside file differs from the input");
  }

  if (wroteDurably) {
    Log again;
    auto reopened = openFileStore(file, again);
    fuzz::check(reopened->getInt("selectedBike", 0) == 2, "a durable write was lost");
    fuzz::check(reopened->getInt("scorelevel3", 0) == 1100, "a durable batch was lost");
    fuzz::check(reopened->getInt("totalScore", 0) == 1100, "a durable batch was lost");
    fuzz::check(reopened->getText("gdpr") == "0", "a durable text write was lost");
    fuzz::check(!reopened->hasKey("soundOnOff"), "a durable delete was lost");
    // Everything read at the start that this run did not overwrite is still there.
    for (const StoreEntry& e : before) {
      if (e.key == "selectedBike" || e.key == "scorelevel3" || e.key == "totalScore" ||
          e.key == "gdpr" || e.key == "soundOnOff") {
        continue;
      }
      if (const auto* i = std::get_if<int32_t>(&e.value)) {
        fuzz::check(reopened->getInt(e.key, *i ^ 1) == *i, "a stored integer was lost: " + e.key);
      } else {
        const std::string& t = std::get<std::string>(e.value);
        fuzz::check(reopened->hasKey(e.key) && reopened->getText(e.key, t + "x") == t,
                    "a stored text was lost: " + e.key);
      }
    }
  }
  fs::remove_all(dir, ec);
  return 0;
}
