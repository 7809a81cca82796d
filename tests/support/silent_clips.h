// Named, silent clips for tests that build game scenes: the recording audio
// backend sees the names, nothing is synthesised.
#pragma once

#include <string>

#include "platform/audio.h"
#include "sound/clips.h"

namespace rl {

ClipRef silentClip(const std::string& name);
GameClips silentClips();

}  // namespace rl
