// The main menu's pages for the world tables, built only when a server is set (a
// WorldRides exists): the joining page, which asks once whether to take part and
// takes a display name, and the world settings page, where the answer is changed
// and the player can leave. Neither waits on the server: each looks at WorldRides
// once a frame and shows what it has come to.
#pragma once

#include <string>

#include "platform/object.h"

namespace rl {

class Button;
class Label;
class MainMenuScript;
class TextField;
class WorldRides;

// "Rider" and four digits drawn from the engine's random source (so a seed gives the
// same name).
std::string defaultWorldName(Engine& engine);

// A display name as it is sent: spaces at the ends dropped, runs of spaces made one.
// Empty when fewer than 2 characters are left.
std::string tidyWorldName(const std::string& typed);

// The main page's parts the world pages hide while they show.
struct MainPageParts {
  SceneObject* play = nullptr;
  SceneObject* bikeSelect = nullptr;
  SceneObject* sound = nullptr;
  void show(bool shown) const;
};

class WorldJoinPage : public Component {
 public:
  WorldRides* world = nullptr;
  MainPageParts mainPage;
  TextField* name = nullptr;
  Label* problem = nullptr;             // why the name was not taken, or "Joining..."
  SceneObject* answers = nullptr;       // the yes and no buttons: hidden while joining
  SceneObject* settings = nullptr;      // the world settings page, shown again on closing
  SceneObject* settingsBack = nullptr;  // the menu's Back, with the settings page

  // Shows the page (the main page's parts hidden) with the field focused, holding the
  // stored name or a new default one. `fromSettings`: closing goes back there.
  void open(bool fromSettings);
  void yes();
  void no();

 protected:
  void onFrame() override;

 private:
  void close();
  bool joining_ = false;
  bool fromSettings_ = false;
};

class WorldSettingsPage : public Component {
 public:
  WorldRides* world = nullptr;
  WorldJoinPage* joinPage = nullptr;
  MainPageParts mainPage;
  SceneObject* back = nullptr;     // the menu's Back: shown with the page
  Label* answer = nullptr;         // what the player answered, and as whom they take part
  Label* status = nullptr;         // how leaving went, or how joining stands
  Button* change = nullptr;        // "JOIN" or "LEAVE THE WORLD TABLES"
  SceneObject* confirm = nullptr;  // the question before leaving, with its two buttons

  void open();
  void changeAnswer();
  void confirmLeave();
  void cancelLeave();

 protected:
  void onFrame() override;

 private:
  void refresh();
};

// The main page's world button: "World: On" while the player takes part, "World: Off"
// otherwise.
class WorldButton : public Component {
 public:
  WorldRides* world = nullptr;
  Button* button = nullptr;

 protected:
  void onFrame() override;
};

}  // namespace rl
