// CurlWorldLink: the link's end does not wait for a server that is slow to answer, so
// closing the game is never held up by the network.
#include "app/backends/curl_link.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>

namespace rl::app {
namespace {

// A local address that takes connections and requests and never answers.
class SilentServer {
 public:
  SilentServer() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // port 0: any free one
    socklen_t n = sizeof a;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        listen(listener_, 4) == 0 &&
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &n) == 0)
      port_ = ntohs(a.sin_port);
  }
  ~SilentServer() {
    if (client_ >= 0) close(client_);
    close(listener_);
  }
  bool listening() const { return port_ > 0; }
  std::string address() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Waits for a connection and reads the request's head from it.
  std::string takeRequest() {
    client_ = accept(listener_, nullptr, nullptr);
    std::string head;
    char buffer[1024];
    while (head.find("\r\n\r\n") == std::string::npos) {
      const ssize_t got = recv(client_, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      head.append(buffer, static_cast<size_t>(got));
    }
    return head;
  }
  // Whether the client closed the connection (reads to its end).
  bool clientClosed() {
    char buffer[256];
    ssize_t got = 0;
    while ((got = recv(client_, buffer, sizeof buffer, 0)) > 0) {
    }
    return got == 0;
  }

 private:
  int listener_ = -1;
  int client_ = -1;
  int port_ = 0;
};

TEST(CurlWorldLinkTest, ItsEndDropsARequestTheServerSitsOn) {
  SilentServer server;
  ASSERT_TRUE(server.listening());
  auto link = std::make_unique<CurlWorldLink>(server.address());
  bool answered = false;
  link->send({"POST", "/v1/players", "{\"name\":\"Sitter\"}", ""},
             [&](const WorldAnswer&) { answered = true; });
  ASSERT_NE(server.takeRequest().find("POST /v1/players"), std::string::npos);

  // The end on a thread of its own: a link that waits for the answer, or for its own
  // timeout, is still there when half of that timeout is over.
  std::future<void> ended = std::async(std::launch::async, [&] { link.reset(); });
  const auto limit = std::chrono::seconds(CurlWorldLink::kTotalSeconds / 2);
  ASSERT_EQ(ended.wait_for(limit), std::future_status::ready) << "the end waits on the server";
  EXPECT_TRUE(server.clientClosed()) << "the request is dropped";
  EXPECT_FALSE(answered) << "no answer is handed on after the end";
}

}  // namespace
}  // namespace rl::app
