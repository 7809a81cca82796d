// The system browser behind a small interface, with the filter every address passes
// first: a recording implementation for tests and headless runs; the program's own
// opener is in app/backends/. Called on the main thread only.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace rl {

class Log;

// Only http:// and https:// addresses with something after the scheme, in valid
// UTF-8, with no spaces and no control characters (C0, DEL or C1). The scheme is
// matched without regard to case.
bool isWebAddress(std::string_view address);

// A web address as the browser gets it: printable ASCII, every byte of a UTF-8
// character percent-encoded (%C3%A9). ASCII is passed as it is.
std::string browserAddress(std::string_view address);

// A page shipped with the game, named as the configuration may name it: "privacy/" then
// lower-case letters, digits and hyphens, then ".html" (privacy/policy.html). Nothing
// else matches, so such a name cannot leave the game's own privacy folder.
bool isShippedPageName(std::string_view name);

// The file:// address of a shipped page on this machine, made by the program from its
// own asset folder, which Browser::open then opens besides web addresses. Exact match
// only; process-wide, set at start.
void allowShippedPageAddress(std::string address);

class Browser {
 public:
  virtual ~Browser() = default;
  // Opens a web address, or a shipped page's address allowed above. Anything else is
  // refused with a log line (the address itself is not logged: a personal page's
  // address can identify the user). Returns whether the address was handed on.
  bool open(std::string_view address, Log& log);

 protected:
  // Called only with addresses that passed isWebAddress (or were allowed as a shipped
  // page), in their browserAddress form.
  virtual bool launch(const std::string& address, Log& log) = 0;
};

// Headless: records the addresses it was asked to open.
class RecordingBrowser : public Browser {
 public:
  const std::vector<std::string>& opened() const { return opened_; }

 protected:
  bool launch(const std::string& address, Log& log) override;

 private:
  std::vector<std::string> opened_;
};

std::unique_ptr<Browser> makeRecordingBrowser();

}  // namespace rl
