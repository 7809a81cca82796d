// The server's command line:
//   ridgeline-server [--port N] [--address A] [--database FILE | --database postgresql://...]
//                    [--assets DIR] [limits ...] [--help]
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "server/service.h"

namespace rl::server {

struct ParsedOptions {
  Settings settings;
  bool help = false;
  std::string error;  // a bad option or value; empty when good
};

// `defaultDatabase` is used when --database is not given.
ParsedOptions parseOptions(const std::vector<std::string>& args,
                           const std::string& defaultDatabase);
std::string usageText();
// rides.db in $XDG_DATA_HOME/ridgeline (by default ~/.local/share/ridgeline); empty
// without a home folder.
std::string defaultDatabaseFile();

}  // namespace rl::server
