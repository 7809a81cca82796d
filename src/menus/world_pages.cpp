/*
 * Runs the pages where a player joins the world tables, changes that answer or leaves. A yes
 * passes through tidyWorldName to WorldRides, and onFrame then polls for a refusal, a registration
 * or an offline server before the page closes. Closing leads to the settings page or to the main
 * page's parts, by the flag given to open. The settings page rebuilds its texts from WorldRides
 * each frame, so its handlers keep no state beyond whether the leave question is active.
 */
#include "menus/world_pages.h"

#include <cstdio>

#include "platform/engine.h"
#include "platform/store.h"
#include "platform/ui.h"
#include "progress/store_keys.h"
#include "progress/world_rides.h"

namespace rl {
namespace {

void setShown(SceneObject* o, bool shown) {
  if (o) o->setActive(shown);
}

}  // namespace

// The number is zero-padded to four digits, so 42 gives "Rider0042".
std::string defaultWorldName(Engine& engine) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%04d", engine.random().range(0, 9999));
  return std::string("Rider") + digits;
}

// A space is skipped when nothing is kept yet or the last kept character is a space, so at most
// one can remain at the end: "  Al  Bo " becomes "Al Bo". Length is counted in code points, so one
// accented letter stored as two bytes is still too short.
std::string tidyWorldName(const std::string& typed) {
  std::string out;
  for (char c : typed) {
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return codePoints(out) < 2 ? std::string() : out;
}

void MainPageParts::show(bool shown) const {
  setShown(play, shown);
  setShown(bikeSelect, shown);
  setShown(sound, shown);
}

void WorldJoinPage::open(bool fromSettings) {
  fromSettings_ = fromSettings;
  joining_ = false;
  const std::string stored = engine().store().getText(keys::kWorldName);
  name->text = stored.empty() ? defaultWorldName(engine()) : stored;
  name->selected = true;  // kept with a yes, or typed over
  problem->text.clear();
  setShown(answers, true);
  setShown(settings, false);
  setShown(settingsBack, false);
  mainPage.show(false);
  object().setActive(true);
  engine().ui().focusText(name);
}

void WorldJoinPage::yes() {
  if (joining_) return;
  const std::string tidy = tidyWorldName(name->text);
  if (tidy.empty()) {
    problem->text = "A name needs 2 to 24 characters";
    engine().ui().focusText(name);
    return;
  }
  name->text = tidy;
  world->join(tidy);
  if (world->registered()) {
    close();  // joined before: the server knows the player already
    return;
  }
  joining_ = true;
  problem->text = "Joining...";
  setShown(answers, false);
  engine().ui().focusText(nullptr);
}

void WorldJoinPage::no() {
  if (joining_) return;
  world->decline();
  close();
}

void WorldJoinPage::onFrame() {
  if (!joining_) return;
  // The refusal is tested first, so it keeps the page open even if the server also counts as
  // offline.
  if (!world->joinProblem().empty()) {
    // Refused: the player tries another name.
    joining_ = false;
    problem->text = world->joinProblem();
    setShown(answers, true);
    engine().ui().focusText(name);
  } else if (world->registered() || world->offline()) {
    // Joined, or the server does not answer: the yes is kept and the rides go when it
    // does. Nothing here waits for it.
    joining_ = false;
    close();
  }
}

// WorldSettingsPage::open hides the main page's parts itself, so that path returns before they are
// shown. With no settings page to go to, the main page comes back instead.
void WorldJoinPage::close() {
  engine().ui().focusText(nullptr);
  object().setActive(false);
  if (fromSettings_ && settings) {
    if (auto* page = settings->get<WorldSettingsPage>()) {
      page->open();
      return;
    }
  }
  mainPage.show(true);
}

void WorldSettingsPage::open() {
  mainPage.show(false);
  setShown(back, true);
  setShown(confirm, false);
  object().setActive(true);
  refresh();
}

void WorldSettingsPage::changeAnswer() {
  if (world->leaving()) return;
  // A player whose name was refused still counts as joined, but goes to the join page and not to
  // the leave question.
  if (world->joined() && world->joinProblem().empty()) {
    // Leaving asks first: it removes the player's rides from the server for good.
    setShown(confirm, true);
    change->object().setActive(false);
    return;
  }
  joinPage->open(/*fromSettings=*/true);
}

void WorldSettingsPage::confirmLeave() {
  // Hidden before refresh, which reads the question's active state to decide whether the change
  // button shows.
  setShown(confirm, false);
  world->leave();
  refresh();
}

void WorldSettingsPage::cancelLeave() {
  setShown(confirm, false);
  refresh();
}

void WorldSettingsPage::onFrame() {
  refresh();
}

void WorldSettingsPage::refresh() {
  const std::string name = engine().store().getText(keys::kWorldName);
  if (world->joined()) {
    answer->text = "You take part as " + name;
  } else if (world->asked()) {
    answer->text = "You do not take part: nothing is sent";
  } else {
    answer->text = "You have not answered yet: nothing is sent";
  }
  // The text about leaving wins over the joining states, even once leaving() is false again.
  if (world->leaving() || !world->leaveLine().empty()) {
    status->text = world->leaveLine();
  } else if (world->joined() && !world->joinProblem().empty()) {
    status->text = world->joinProblem() + ": join again with another name";
  } else if (world->joined() && !world->registered()) {
    status->text = "Joining when the server answers";
  } else {
    status->text.clear();
  }
  const bool asking = confirm && confirm->activeSelf();
  change->object().setActive(!asking && !world->leaving());
  // A refused name is changed by joining again.
  change->caption = world->joined() && world->joinProblem().empty() ? "LEAVE THE WORLD TABLES"
                                                                    : "JOIN THE WORLD TABLES";
}

void WorldButton::onFrame() {
  button->caption = world->joined() ? "World: On" : "World: Off";
}

}  // namespace rl
