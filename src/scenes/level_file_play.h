// A level played from a file anywhere, for level design:
//
//   ridgeline --level-file PATH [--watch]
//
// The file is read into the scene "levelfile" (registered after the game's scenes)
// each time that scene loads, so Replay picks up a saved change. With --watch the
// scene also looks at the file four times a second (real time): a changed file
// that is good restarts the level on its contents; one with errors shows them on
// screen and the level being ridden goes on. A file with errors never replaces the
// last good level; before any good one there is only the list of errors.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/engine.h"
#include "platform/ref.h"
#include "scenes/level_file.h"
#include "scenes/level_scene.h"

namespace rl {

class Label;

inline constexpr const char* kLevelFileScene = "levelfile";

class LevelFileSource {
 public:
  explicit LevelFileSource(std::filesystem::path file) : file_(std::move(file)) {}

  const std::filesystem::path& file() const { return file_; }
  // Reads the file when its contents differ from the last read (or it was never
  // read). True when they differed. A good file becomes the level; a bad one leaves
  // the last good level and sets errors().
  bool refresh();
  // The last good level; none before the first good read.
  const std::optional<LevelDef>& level() const { return level_; }
  // Every problem of the last read, one a line; empty when it was good.
  const std::string& errors() const { return errors_; }

 private:
  std::filesystem::path file_;
  std::optional<std::string> lastText_;  // none: never read (or unreadable)
  std::optional<LevelDef> level_;
  std::string errors_;
};

// Shows the source's errors on screen, and while `watching` looks at its file every
// `interval` seconds of real time: restarts the scene on a good change and shows
// the errors of a bad one.
class LevelFileWatch : public Component {
 public:
  explicit LevelFileWatch(std::shared_ptr<LevelFileSource> source) : source_(std::move(source)) {}
  bool watching = false;
  float interval = 0.25f;  // real seconds between looks

  // The errors shown now; empty when none.
  std::string shownErrors() const;

 protected:
  void onStart() override;
  void onFrame() override;

 private:
  void showErrors(const std::string& errors);

  std::shared_ptr<LevelFileSource> source_;
  float sinceLook_ = 0.0f;
  Ref<Label> label_;
};

// Registers the scene "levelfile" built from `source` (its level, or only its
// errors), with a watcher that looks at the file when `watch`. Called by
// registerGameScenes when the content names a level file.
void registerLevelFileScene(Engine& engine, std::shared_ptr<LevelFileSource> source,
                            std::shared_ptr<const LevelSceneAssets> assets, bool watch);

}  // namespace rl
