// What a level shows of its devices before they matter, from its hazards and props:
//
// * a sign beside the road before every drop, rock, pit and bridge, and before the
//   crate wall a charge will throw (style "sign-drop", "sign-overhang", "sign-pit",
//   "sign-bridge", "sign-explosive");
// * every moving platform's track, from its rest pose to where its path ends, with
//   the hinge pins it hangs from ("track"), and a plate on the road at each trigger
//   that lights once the platform has been set moving ("plate", lit by PlateLight);
// * slow-motion stretches tinted, from a zone that slows time to the next that
//   restores it ("slow-tint"), with a sign where they start ("sign-slow");
// * the crates a charge will throw marked with hazard stripes ("crate-mark").
//
// Every tell is a Visual and nothing else: no collider, nothing the ride can touch.
#pragma once

#include "platform/color.h"
#include "platform/object.h"

namespace rl {

class Engine;
class MovingArchScript;
class Visual;
struct LevelDef;
struct LevelScene;

// Lights its plate (its fill goes from `off` to `on`) once the platform's forward
// or backward motion has been started.
class PlateLight : public Component {
 public:
  MovingArchScript* arch = nullptr;
  Visual* plate = nullptr;
  Color off{90, 96, 104, 255};
  Color on{120, 240, 120, 255};
  bool lit() const { return lit_; }

 protected:
  void onFrame() override;

 private:
  bool lit_ = false;
};

// Signs stand this far before the hazard they warn of, world units (or just past the
// hazard before, when that is closer).
inline constexpr float kSignLead = 9.0f;

// Adds the tells to the level scene being built; after its props and its hazards.
void placeLevelTells(Engine& engine, const LevelDef& level, const LevelScene& scene);

}  // namespace rl
