// The page's line to a ride server: the browser's fetch (web/library.js), never waited on.
// A request starts in send(); its answer is taken in a later advance(), on the main loop,
// so no frame waits on the network. Nothing here exists in the desktop build.
#pragma once

#ifdef __EMSCRIPTEN__

#include <memory>
#include <string>
#include <vector>

#include "platform/world_link.h"

namespace rl::app {

class FetchWorldLink : public WorldLink {
 public:
  // `baseUrl`: "https://rides.example", with no path and no trailing slash needed. A page
  // reaches it only when it allows the page's origin (the server's --cors-origin).
  explicit FetchWorldLink(std::string baseUrl);
  ~FetchWorldLink() override;  // the requests still running are stopped

  void send(WorldRequest request, Callback done) override;
  void advance() override;

  // A request with no whole answer by then has none (status 0), as on the desktop.
  static constexpr int kTotalSeconds = 20;

 private:
  struct Waiting {
    int id;
    Callback done;
  };
  std::string baseUrl_;
  std::vector<Waiting> waiting_;  // in the order sent
  int nextId_ = 1;
};

// The link for `url`, or none (with `error` set) for an address that is not
// http:// or https://.
std::unique_ptr<WorldLink> makeWorldLink(const std::string& url, std::string* error);

}  // namespace rl::app

#endif
