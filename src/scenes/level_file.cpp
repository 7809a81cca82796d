/*
 * Turns level JSON into a checked LevelDef and runs the same path over the shipped set. Text
 * passes three gates in order: a nesting limit, a strict SAX parse that builds the document, and a
 * reader that fills the level from it. The stages share the one error list of the LevelLoad, and
 * the reader runs only while that list is empty. checkAllLevels lays the chapter and design checks
 * on top, each only for a file without errors so far.
 */
#include "scenes/level_file.h"

#include <sstream>

#include "bike/rig.h"
#include "platform/input_file.h"
#include "platform/json_depth.h"
#include "scenes/level_design_checks.h"
#include "scenes/level_json.h"
#include "scenes/level_reader.h"

namespace rl {

namespace {

// Far deeper than a level needs. Refused before parsing: the reader keeps a path
// per open level and printing a value recurses once per level, so a file of a
// million brackets would exhaust memory or the stack.
constexpr int kMaxNesting = 64;

}  // namespace

std::string LevelLoad::message() const {
  std::string text;
  for (const std::string& e : errors) {
    if (!text.empty()) text += '\n';
    text += e;
  }
  return text;
}

uint64_t levelContentHash(std::string_view text) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (const char c : text) {
    // The cast stops bytes from 0x80 up being sign-extended where char is signed; without it a
    // name with accents would hash differently from one platform to another.
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ull;
  }
  return hash;
}

LevelLoad parseLevelFile(const std::string& text, const std::string& source) {
  LevelLoad load;
  load.level.source = source;
  // Set before the checks, so text that fails them still carries its hash; a file that could not
  // be read keeps 0.
  load.level.contentHash = levelContentHash(text);
  if (jsonNestingDepth(text, kMaxNesting) > kMaxNesting) {
    load.errors.push_back(source + ": not valid JSON: nested deeper than " +
                          std::to_string(kMaxNesting) + " levels of [ ] and { }");
    return load;
  }
  levelfile::DocumentBuilder builder(text, source, load.errors);
  const bool parsed =
      levelfile::json::sax_parse(text, &builder, levelfile::json::input_format_t::json, true);
  if (!parsed || !load.errors.empty()) {
    // A failed parse must leave an error behind, or ok() would pass off a default LevelDef as
    // good.
    if (load.errors.empty()) load.errors.push_back(source + ": not valid JSON");
    return load;
  }
  levelfile::LevelReader reader(source, load.errors);
  reader.read(builder.root(), load.level);
  return load;
}

LevelLoad loadLevelFile(const std::filesystem::path& file) {
  InputFile in = readInputFile(file, kMaxLevelBytes);
  if (!in.ok()) {
    LevelLoad load;
    load.level.source = file.string();
    load.errors.push_back(in.error);
    return load;
  }
  return parseLevelFile(in.text, file.string());
}

std::filesystem::path levelFilePath(const std::filesystem::path& assetDir, int levelNumber) {
  return assetDir / "levels" / ("level" + std::to_string(levelNumber) + ".json");
}

LevelCheckReport checkAllLevels(const std::filesystem::path& assetDir) {
  LevelCheckReport report;
  std::string errors;
  for (int n = 1; n <= kLevelCount; ++n) {
    const std::filesystem::path file = levelFilePath(assetDir, n);
    LevelLoad load = loadLevelFile(file);
    ++report.checked;
    if (load.ok() && load.level.chapter != chapterOf(n)) {
      load.errors.push_back(file.string() + ": chapter: level " + std::to_string(n) +
                            " belongs to chapter " + std::to_string(chapterOf(n)) + ", got " +
                            std::to_string(load.level.chapter));
    }
    // Asked again because the chapter check may just have added an error: a file with the wrong
    // chapter gets no design report until its chapter fits.
    if (load.ok()) {
      for (std::string& problem : levelDesignProblems(load.level, file.string())) {
        load.errors.push_back(std::move(problem));
      }
    }
    if (load.ok()) {
      report.text += "level" + std::to_string(n) + ": ok (" + load.level.name + ")\n";
    } else {
      ++report.failed;
      report.text += "level" + std::to_string(n) + ": " + std::to_string(load.errors.size()) +
                     (load.errors.size() == 1 ? " error\n" : " errors\n");
      errors += load.message() + "\n";
    }
  }
  // The bikes ride every level: their files pass the same number checks at load.
  for (int n = 1; n <= 3; ++n) {
    const std::string name = "bike" + std::to_string(n);
    const RigLoad load = loadRig(assetDir / "bikes" / (name + ".json"));
    if (load.ok()) {
      report.text += name + ": ok\n";
    } else {
      ++report.bikesFailed;
      report.text += name + ": 1 error\n";
      errors += load.error + "\n";
    }
  }
  report.text += errors;
  report.text += std::to_string(report.checked - report.failed) + " of " +
                 std::to_string(report.checked) + " level files are good\n";
  // With all three bikes good this line is left out; one bad file gives "2 of 3 bike files are
  // good".
  if (report.bikesFailed > 0) {
    report.text += std::to_string(3 - report.bikesFailed) + " of 3 bike files are good\n";
  }
  return report;
}

}  // namespace rl
