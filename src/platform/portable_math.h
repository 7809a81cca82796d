// Sine, cosine and arc tangent computed the same, bit for bit, in every build of the game.
//
// The C libraries of the desktop and the browser builds round some sines and arc tangents
// differently by one unit in the last place; physics steps feed each rotation back into the
// next, so one such difference grows into a different ride and a replay recorded by one
// build diverges in the other. These functions use only additions, multiplications,
// divisions and square roots of doubles (which every IEEE 754 machine rounds alike; the
// build turns off fused multiply-adds), then round once to float: the result is within one
// unit in the last place of the true value, nearly always the correctly rounded one.
//
// portable_math.cpp also defines the C library's sinf, cosf, sincosf and atan2f in terms of
// these, and the build links those definitions in ahead of the C library's (CMakeLists.txt),
// so that the physics library's own rotations use them too.
#pragma once

namespace rl {

// Radians. Accurate for |x| below 2^28; larger arguments (no physical angle) are reduced
// less accurately, but still alike everywhere. NaN and infinities give NaN.
float portableSin(float x);
float portableCos(float x);
void portableSinCos(float x, float* s, float* c);

// Radians in [-pi, pi], with the C library's results for zeros, infinities and NaN.
float portableAtan2(float y, float x);

}  // namespace rl
