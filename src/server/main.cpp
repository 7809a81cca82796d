// ridgeline-server: verifies submitted rides by riding them again and keeps the
// world tables (docs/server.md).
#include <pthread.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "server/options.h"
#include "server/service.h"

int main(int argc, char** argv) {
  using namespace rl::server;
  std::vector<std::string> args(argv + 1, argv + argc);
  ParsedOptions parsed = parseOptions(args, defaultDatabaseFile());
  if (!parsed.error.empty()) {
    std::cerr << "ridgeline-server: " << parsed.error << "\n" << usageText();
    return 2;
  }
  if (parsed.help) {
    std::cout << usageText();
    return 0;
  }
  Settings settings = parsed.settings;
  if (settings.assetDir.empty()) {
    const char* env = std::getenv("RIDGELINE_ASSETS");
    settings.assetDir = env != nullptr && env[0] != '\0' ? env : RIDGELINE_ASSET_DIR;
  }
  auto check = std::make_shared<RideCheck>();
  std::string error;
  if (!check->load(settings.assetDir, &error)) {
    std::cerr << "ridgeline-server: " << error << "\n";
    return 1;
  }
  std::unique_ptr<Storage> storage;
  try {
    storage = openStorage(settings.database);
    storage->migrate();
  } catch (const StorageError& e) {
    std::cerr << "ridgeline-server: " << e.what() << "\n";
    return 1;
  }
  // SIGINT and SIGTERM stop the server from a thread of its own (a handler may not
  // take locks); every thread made from here on keeps them blocked.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  Service service(settings, std::move(storage), check);
  if (!service.bind(&error)) {
    std::cerr << "ridgeline-server: " << error << "\n";
    return 1;
  }
  std::thread([&service, stopSignals] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    service.stop();
  }).detach();
  const bool tls = !settings.certFile.empty();
  std::cout << "ridgeline-server: listening on " << (tls ? "https" : "http") << "://"
            << settings.address << ":" << service.port() << std::endl;
  service.run();
  return 0;
}
