/*
 * Keeps a playable scene in step with a level file on disk. LevelFileSource is the shared state:
 * it holds the last good level beside the errors of the last read, and outlives scene reloads. The
 * scene's builder refreshes it and builds from the level it holds; the LevelFileWatch added there
 * refreshes it on a timer. A change is reported by one refresh() only, so the caller that gets it
 * must act on it.
 */
#include "scenes/level_file_play.h"

#include <sstream>
#include <vector>

#include "level/scene_controller.h"
#include "platform/input_file.h"
#include "platform/ui.h"

namespace rl {

namespace {

constexpr size_t kShownLines = 8;     // more errors are counted, not listed
constexpr float kLineHeight = 46.0f;  // canvas units
constexpr float kPanelWidth = 1840.0f;
constexpr float kPanelTop = 330.0f;  // below the clock

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The scene while the file has never been good: only its errors, and the watcher.
void buildErrorsOnly(Engine& engine) {
  engine.createObject("LevelCanvas");
}

}  // namespace

bool LevelFileSource::refresh() {
  // The capped reader: a FIFO or a device put in the file's place is refused
  // without a read that could block the window or fill memory.
  InputFile in = readInputFile(file_, kMaxLevelBytes);
  if (!in.ok()) {
    if (!lastText_ && errors_ == in.error) return false;  // unreadable as before
    // Forgetting the text makes the file's return count as a change even with the same contents,
    // so the read error gets cleared.
    lastText_.reset();
    errors_ = in.error;
    return true;
  }
  if (lastText_ && in.text == *lastText_) return false;
  lastText_ = std::move(in.text);
  LevelLoad load = parseLevelFile(*lastText_, file_.string());
  if (load.ok()) {
    level_ = std::move(load.level);
    errors_.clear();
  } else {
    errors_ = load.message();
  }
  return true;
}

// The builder's refresh() has already taken in the errors found at load, and onFrame reacts only
// to a newer change, so they are put up here.
void LevelFileWatch::onStart() {
  if (!source_->errors().empty()) showErrors(source_->errors());
}

void LevelFileWatch::onFrame() {
  if (!watching) return;
  sinceLook_ += engine().time().realFrameTime;
  if (sinceLook_ < interval) return;
  // Set to zero, not lowered by the interval: a frame of 1 second leads to one look, not four.
  sinceLook_ = 0.0f;
  if (!source_->refresh()) return;
  if (source_->errors().empty()) {
    engine().log().info("level file " + source_->file().string() + " changed: the level restarts");
    engine().setTimeScale(1.0f);  // as a replay does
    engine().loadScene(kLevelFileScene);
  } else {
    engine().log().warning("level file " + source_->file().string() + " has errors; " +
                           (source_->level() ? "the last good level goes on" : "no level yet") +
                           ":\n" + source_->errors());
    showErrors(source_->errors());
  }
}

std::string LevelFileWatch::shownErrors() const {
  std::string text;
  if (!label_) return text;
  // label_ is the first line and its parent the panel, so the siblings give the lines as cut for
  // the screen, not the full list.
  for (SceneObject* line : label_->object().parent()->children()) {
    if (const Label* l = line->get<Label>()) text += l->text + "\n";
  }
  return text;
}

void LevelFileWatch::showErrors(const std::string& errors) {
  if (label_) engine().destroy(*label_->object().parent());
  label_ = nullptr;
  std::vector<std::string> lines = linesOf(errors);
  // Twelve errors: 12 - 7 = 5, so seven are listed and the eighth row counts the other five.
  // Exactly eight are all listed.
  if (lines.size() > kShownLines) {
    const size_t more = lines.size() - (kShownLines - 1);
    lines.resize(kShownLines - 1);
    lines.push_back("... and " + std::to_string(more) + " more (the log has them all)");
  }
  // The panel is placed by its centre so that its top edge stays at kPanelTop: eight lines give a
  // height of 398 and a centre at 131.
  const float height = kLineHeight * static_cast<float>(lines.size()) + 30.0f;
  SceneObject& panel = engine().createObject("LevelFileErrors", "Untagged", nullptr,
                                             {0.0f, kPanelTop - height * 0.5f, 0.0f});
  Image& back = panel.add<Image>(Vec2{kPanelWidth, height}, Color{120, 30, 30, 225});
  back.style = "panel";
  back.interactive = false;  // the ride goes on underneath
  for (size_t i = 0; i < lines.size(); ++i) {
    SceneObject& o =
        engine().createObject("LevelFileError" + std::to_string(i), "Untagged", &panel);
    // Rows run down from 15 units below the panel's top: of eight, the first is centred at 161 and
    // the last at -161.
    o.setLocalPosition(
        {0.0f, height * 0.5f - 15.0f - kLineHeight * (static_cast<float>(i) + 0.5f), 0.0f});
    Label& label = o.add<Label>(lines[i], 30.0f, Vec2{kPanelWidth - 40.0f, kLineHeight});
    label.align = TextAlign::Left;
    label.interactive = false;
    label.color = Color{255, 236, 220, 255};
    if (i == 0) label_ = &label;
  }
}

void registerLevelFileScene(Engine& engine, std::shared_ptr<LevelFileSource> source,
                            std::shared_ptr<const LevelSceneAssets> assets, bool watch) {
  engine.registerScene(
      kLevelFileScene, [source = std::move(source), assets = std::move(assets), watch](Engine& e) {
        source->refresh();  // Replay reads a saved change too
        if (source->level()) {
          LevelScene scene = buildLevelScene(e, *source->level(), 0, *assets);
          // No next level after this one.
          scene.hud.controller->maximumLevels = e.sceneIndexOf(kLevelFileScene);
        } else {
          e.log().error("level file " + source->file().string() + " cannot be played:\n" +
                        source->errors());
          buildErrorsOnly(e);
        }
        // Added in both cases, and without watching too, since its onStart shows the load's
        // errors. With watching on, it also starts the level once a bad file turns good.
        e.createObject("LevelFileWatch").add<LevelFileWatch>(source).watching = watch;
      });
}

}  // namespace rl
