// The drawing styles: how the renderer draws a widget (Widget::style) or a visual
// (Visual::style). One closed set, named here once: scene builders, level files and rig
// files name one of these; the renderer reports any other name as an error on the log,
// once per name, and draws such a thing plainly. The empty name is the plain look.
#pragma once

#include <optional>
#include <string_view>

namespace rl {

enum class Style {
  Plain,
  // Widgets.
  Backdrop,
  Panel,
  Hint,
  Strip,
  Marker,
  Lock,
  ButtonLock,
  Tick,
  MedalGold,
  MedalSilver,
  MedalBronze,
  Bike1,
  Bike2,
  Bike3,
  ControlLeanBack,
  ControlLeanForward,
  ControlBrake,
  ControlAccelerate,
  PauseSwitch,
  Toggle,
  Title,
  Heading,
  Next,
  Points,
  Text,
  TileScore,
  Button,
  Link,
  Level,
  Chapter,
  Arrow,
  TextField,
  // Visuals.
  Sky,
  Ground,
  Hills,
  Mountains,
  Solid,
  Crate,
  Tnt,
  Chain,
  Flag,
  Flagpole,
  Arch,
  Bridge,
  Gate,
  Frame,
  Wheel,
  Swingarm,
  RiderHead,
  RiderTorso,
  RiderArm,
  RiderLeg,
  Ghost,
  GhostEdge,
  // Tells: the signs before a hazard, a moving platform's track and plate, slow stretches.
  SignDrop,
  SignOverhang,
  SignPit,
  SignBridge,
  SignExplosive,
  SignSlow,
  Track,
  Plate,
  SlowTint,
  CrateMark,
};

// A sign before a hazard: "sign-" and the hazard's symbol.
constexpr bool isSign(Style s) {
  return s >= Style::SignDrop && s <= Style::SignSlow;
}

struct StyleName {
  Style style;
  std::string_view name;
};

// Every style with its name, the names scene builders, level and rig files use. Two names
// may share a style (the control buttons' older spellings).
inline constexpr StyleName kStyleNames[] = {
    {Style::Plain, ""},
    {Style::Backdrop, "backdrop"},
    {Style::Panel, "panel"},
    {Style::Hint, "hint"},
    {Style::Strip, "strip"},
    {Style::Marker, "marker"},
    {Style::Lock, "lock"},
    {Style::ButtonLock, "button-lock"},
    {Style::Tick, "tick"},
    {Style::MedalGold, "medal-gold"},
    {Style::MedalSilver, "medal-silver"},
    {Style::MedalBronze, "medal-bronze"},
    {Style::Bike1, "bike1"},
    {Style::Bike2, "bike2"},
    {Style::Bike3, "bike3"},
    {Style::ControlLeanBack, "control-leanback"},
    {Style::ControlLeanBack, "control-lean-back"},
    {Style::ControlLeanForward, "control-leanforward"},
    {Style::ControlLeanForward, "control-lean-forward"},
    {Style::ControlBrake, "control-brake"},
    {Style::ControlAccelerate, "control-accelerate"},
    {Style::PauseSwitch, "pause-switch"},
    {Style::Toggle, "toggle"},
    {Style::Title, "title"},
    {Style::Heading, "heading"},
    {Style::Next, "next"},
    {Style::Points, "points"},
    {Style::Text, "text"},
    {Style::TileScore, "tile-score"},
    {Style::Button, "button"},
    {Style::Link, "link"},
    {Style::Level, "level"},
    {Style::Chapter, "chapter"},
    {Style::Arrow, "arrow"},
    {Style::TextField, "text-field"},
    {Style::Sky, "sky"},
    {Style::Ground, "ground"},
    {Style::Hills, "hills"},
    {Style::Mountains, "mountains"},
    {Style::Solid, "solid"},
    {Style::Crate, "crate"},
    {Style::Tnt, "tnt"},
    {Style::Chain, "chain"},
    {Style::Flag, "flag"},
    {Style::Flagpole, "flagpole"},
    {Style::Arch, "arch"},
    {Style::Bridge, "bridge"},
    {Style::Gate, "gate"},
    {Style::Frame, "frame"},
    {Style::Wheel, "wheel"},
    {Style::Swingarm, "swingarm"},
    {Style::RiderHead, "rider-head"},
    {Style::RiderTorso, "rider-torso"},
    {Style::RiderArm, "rider-arm"},
    {Style::RiderLeg, "rider-leg"},
    {Style::Ghost, "ghost"},
    {Style::GhostEdge, "ghost-edge"},
    {Style::SignDrop, "sign-drop"},
    {Style::SignOverhang, "sign-overhang"},
    {Style::SignPit, "sign-pit"},
    {Style::SignBridge, "sign-bridge"},
    {Style::SignExplosive, "sign-explosive"},
    {Style::SignSlow, "sign-slow"},
    {Style::Track, "track"},
    {Style::Plate, "plate"},
    {Style::SlowTint, "slow-tint"},
    {Style::CrateMark, "crate-mark"},
};

// The style a name stands for; none for a name outside the set.
constexpr std::optional<Style> styleNamed(std::string_view name) {
  for (const StyleName& s : kStyleNames) {
    if (s.name == name) return s.style;
  }
  return std::nullopt;
}

}  // namespace rl
