/*
 * Makes random strings and SHA-256 digests, both written out by hex(); a failing source throws, so
 * no caller gets a partly filled result.
 */
#include "server/secrets.h"

#include <openssl/evp.h>
#include <sys/random.h>

#include <cerrno>
#include <stdexcept>

namespace rl::server {

namespace {

// getrandom may give fewer bytes than asked for or be interrupted by a signal, hence the loop that
// goes on from `done`.
void randomBytes(unsigned char* out, size_t n) {
  size_t done = 0;
  while (done < n) {
    const ssize_t got = ::getrandom(out + done, n - done, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) throw std::runtime_error("no random bytes from the kernel");
    done += static_cast<size_t>(got);
  }
}

std::string hex(const unsigned char* bytes, size_t n) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(n * 2);
  for (size_t i = 0; i < n; ++i) {
    // High half first: the byte 0xA7 becomes "a7".
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 15];
  }
  return out;
}

}  // namespace

std::string newToken() {
  unsigned char bytes[32];
  randomBytes(bytes, sizeof bytes);
  return hex(bytes, sizeof bytes);
}

std::string randomHex8() {
  unsigned char bytes[8];
  randomBytes(bytes, sizeof bytes);
  return hex(bytes, sizeof bytes);
}

std::string sha256Hex(const std::string& text) {
  // Room for the largest digest OpenSSL has; `size` comes back as 32 for SHA-256.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("SHA-256 failed");
  return hex(digest, size);
}

}  // namespace rl::server
