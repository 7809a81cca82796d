/*
 * Decides which addresses may be opened and turns them into plain ASCII before launching. An
 * address passes if it is a well-formed http or https address, or if it exactly equals one
 * registered earlier in a process-wide list. Registration must therefore come before the open call
 * that relies on it. A refusal is logged and returns false without reaching the launch step.
 */
#include "platform/browser.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <utility>

#include "platform/log.h"

namespace rl {

bool isWebAddress(std::string_view address) {
  auto startsWithNoCase = [&](std::string_view prefix) {
    if (address.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
      // Only the address is lowercased, so prefixes must be given in lower case. The cast matters
      // because tolower is undefined for negative char values.
      if (std::tolower(static_cast<unsigned char>(address[i])) != prefix[i]) return false;
    }
    return true;
  };
  size_t rest = 0;
  if (startsWithNoCase("https://")) {
    rest = 8;
  } else if (startsWithNoCase("http://")) {
    rest = 7;
  } else {
    return false;
  }
  if (address.size() <= rest) return false;
  // Valid UTF-8 (shortest forms, no surrogates) with no space and no control
  // character: C0, DEL, and C1 (U+0080 to U+009F, which some terminals and
  // openers still act on, such as U+009B, the one-byte escape introducer).
  for (size_t i = 0; i < address.size();) {
    const auto c = static_cast<unsigned char>(address[i]);
    if (c < 0x80) {
      if (c <= 0x20 || c == 0x7f) return false;
      ++i;
      continue;
    }
    size_t length = 0;
    uint32_t code = 0;
    if (c >= 0xc2 && c <= 0xdf) {
      length = 2;
      code = c & 0x1fu;
    } else if (c >= 0xe0 && c <= 0xef) {
      length = 3;
      code = c & 0x0fu;
    } else if (c >= 0xf0 && c <= 0xf4) {
      length = 4;
      code = c & 0x07u;
    } else {
      return false;  // a continuation byte first, an overlong lead, or past U+10FFFF
    }
    // Keeps the loop below from reading past the end when a sequence is cut short.
    if (i + length > address.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      const auto t = static_cast<unsigned char>(address[i + k]);
      if ((t & 0xc0u) != 0x80u) return false;
      code = (code << 6) | (t & 0x3fu);
    }
    const uint32_t shortest = length == 2 ? 0x80u : length == 3 ? 0x800u : 0x10000u;
    // The bytes E0 80 AF decode to 0x2F, below the three-byte minimum of 0x800, so this overlong
    // slash is refused.
    if (code < shortest || code > 0x10ffffu || (code >= 0xd800u && code <= 0xdfffu)) return false;
    // C2 9B decodes to 0x9B and is refused, while C2 A0 gives 0xA0 and passes.
    if (code <= 0x9fu) return false;  // C1 controls
    i += length;
  }
  return true;
}

std::string browserAddress(std::string_view address) {
  static const char* const hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(address.size());
  for (const char ch : address) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out += ch;
    } else {
      // Each non-ASCII byte becomes three characters, so C3 A9 turns into %C3%A9. An existing
      // percent sign is copied as it is, so escapes already present are not encoded twice.
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

bool isShippedPageName(std::string_view name) {
  constexpr std::string_view kFolder = "privacy/", kSuffix = ".html";
  // Folder and suffix take 13 characters, so a name needs at least 14 to have a stem.
  if (name.size() <= kFolder.size() + kSuffix.size() || name.substr(0, kFolder.size()) != kFolder ||
      name.substr(name.size() - kSuffix.size()) != kSuffix)
    return false;
  const std::string_view stem =
      name.substr(kFolder.size(), name.size() - kFolder.size() - kSuffix.size());
  // With dots and slashes excluded, a stem cannot name a parent or nested folder.
  return std::all_of(stem.begin(), stem.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

namespace {
// The list is built on first call, so registering does not depend on static initialisation order.
std::vector<std::string>& shippedPageAddresses() {
  static std::vector<std::string> addresses;
  return addresses;
}
}  // namespace

void allowShippedPageAddress(std::string address) {
  shippedPageAddresses().push_back(std::move(address));
}

bool Browser::open(std::string_view address, Log& log) {
  // The filter stays in front of whatever opens the address.
  const auto& shipped = shippedPageAddresses();
  // The comparison is exact, including case, and uses the address before percent-encoding.
  const bool isShipped = std::find(shipped.begin(), shipped.end(), address) != shipped.end();
  if (!isWebAddress(address) && !isShipped) {
    log.warning("browser: refused to open an address that is not a web address (http or https)");
    return false;
  }
  return launch(browserAddress(address), log);
}

bool RecordingBrowser::launch(const std::string& address, Log&) {
  opened_.push_back(address);
  return true;
}

std::unique_ptr<Browser> makeRecordingBrowser() {
  return std::make_unique<RecordingBrowser>();
}

}  // namespace rl
