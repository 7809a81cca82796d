// Player tokens: 256 random bits from the kernel's generator, given to the player
// once as 64 hexadecimal digits; the server keeps only their SHA-256.
#pragma once

#include <string>

namespace rl::server {

// 64 lower-case hexadecimal digits. Throws std::runtime_error when the kernel
// gives no random bytes.
std::string newToken();
// SHA-256 of the text, as 64 lower-case hexadecimal digits.
std::string sha256Hex(const std::string& text);
// Eight random bytes as 16 hexadecimal digits (names a process).
std::string randomHex8();

}  // namespace rl::server
