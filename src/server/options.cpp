#include "server/options.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>

namespace rl::server {

namespace {

bool wholeNumber(const std::string& text, long long lo, long long hi, long long* out) {
  if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  const long long v = std::stoll(text);
  if (v < lo || v > hi) return false;
  *out = v;
  return true;
}

bool number(const std::string& text, double lo, double hi, double* out) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(v) || v < lo || v > hi)
    return false;
  *out = v;
  return true;
}

}  // namespace

std::string defaultDatabaseFile() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/ridgeline/rides.db";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0')
    return std::string(home) + "/.local/share/ridgeline/rides.db";
  return {};
}

std::string usageText() {
  return R"(usage: ridgeline-server [--port N] [--address A] [--database FILE | --database postgresql://...]
                        [options]

  --port N                 the port to listen on (default 8080; 0: any free port)
  --address A              the address to listen on (default 127.0.0.1, this machine only)
  --database FILE          an SQLite file (default rides.db in $XDG_DATA_HOME/ridgeline)
  --database postgresql://...
                           a PostgreSQL database, shared by any number of server processes
  --assets DIR             the game's assets (levels, bikes, configuration)
  --workers N              rides verified at once (default: one per core)
  --threads N              connections served at once (default 128)
  --max-body BYTES         the largest request body (default 1048576)
  --rides-per-minute N     rides a player may submit a minute (default 30; 0: no limit)
  --ride-burst N           rides a player may submit at once (default 10)
  --requests-per-minute N  requests an address may make a minute (default 600; 0: no limit)
  --request-burst N        requests an address may make at once (default 120)
  --players-per-minute N   players an address may make a minute (default 2; 0: no limit)
  --player-burst N         players an address may make at once (default 5)
  --verify-seconds S       wall-clock time a ride may take to ride again (default 20)
  --max-queue N            rides waiting to be verified before new ones get 503 (default 1000)
  --answer-seconds S       how long a submission waits for its verdict (default 120)
  --cors-origin ORIGIN     the page's origin allowed to call from a browser (default: none)
  --trust-forwarded        behind a reverse proxy: the client is X-Forwarded-For's last address
  --cert FILE --key FILE   serve HTTPS with this certificate and private key (PEM)
  --hold-after-take        for tests: a worker stops after taking a job, as if killed there
  --help                   this text
)";
}

ParsedOptions parseOptions(const std::vector<std::string>& args,
                           const std::string& defaultDatabase) {
  ParsedOptions p;
  Settings& s = p.settings;
  s.database = defaultDatabase;
  const auto bad = [&](const std::string& why) {
    p.error = why;
    return p;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      p.help = true;
      continue;
    }
    if (a == "--trust-forwarded") {
      s.trustForwarded = true;
      continue;
    }
    if (a == "--hold-after-take") {
      s.holdAfterTake = true;
      continue;
    }
    if (i + 1 >= args.size()) return bad(a + " needs a value");
    const std::string& v = args[++i];
    long long n = 0;
    double d = 0.0;
    if (a == "--port") {
      if (!wholeNumber(v, 0, 65535, &n)) return bad("--port must be in 0 .. 65535, got " + v);
      s.port = static_cast<int>(n);
    } else if (a == "--address") {
      if (v.empty()) return bad("--address needs an address");
      s.address = v;
    } else if (a == "--database") {
      if (v.empty()) return bad("--database needs a file or a postgresql:// address");
      s.database = v;
    } else if (a == "--assets") {
      s.assetDir = v;
    } else if (a == "--workers") {
      if (!wholeNumber(v, 1, 1024, &n)) return bad("--workers must be in 1 .. 1024, got " + v);
      s.workers = static_cast<int>(n);
    } else if (a == "--threads") {
      if (!wholeNumber(v, 2, 10000, &n)) return bad("--threads must be in 2 .. 10000, got " + v);
      s.threads = static_cast<int>(n);
    } else if (a == "--max-body") {
      if (!wholeNumber(v, 1024, 64ll << 20, &n))
        return bad("--max-body must be in 1024 .. 67108864, got " + v);
      s.maxBodyBytes = static_cast<size_t>(n);
    } else if (a == "--rides-per-minute" || a == "--requests-per-minute" ||
               a == "--players-per-minute" || a == "--ride-burst" || a == "--request-burst" ||
               a == "--player-burst") {
      const bool burst = a.find("burst") != std::string::npos;
      if (!number(v, burst ? 1.0 : 0.0, 1e9, &d)) {
        std::string why = a;
        why += burst ? " must be a number in 1 .. 1000000000, got "
                     : " must be a number in 0 .. 1000000000, got ";
        why += v;
        return bad(why);
      }
      if (a == "--rides-per-minute") s.ridesPerMinute = d;
      if (a == "--requests-per-minute") s.requestsPerMinute = d;
      if (a == "--players-per-minute") s.playersPerMinute = d;
      if (a == "--ride-burst") s.rideBurst = d;
      if (a == "--request-burst") s.requestBurst = d;
      if (a == "--player-burst") s.playerBurst = d;
    } else if (a == "--verify-seconds") {
      if (!number(v, 0.01, 3600, &d))
        return bad("--verify-seconds must be in 0.01 .. 3600, got " + v);
      s.verifySeconds = d;
    } else if (a == "--answer-seconds") {
      if (!number(v, 0.1, 3600, &d))
        return bad("--answer-seconds must be in 0.1 .. 3600, got " + v);
      s.answerSeconds = d;
    } else if (a == "--max-queue") {
      if (!wholeNumber(v, 1, 100000000, &n))
        return bad("--max-queue must be in 1 .. 100000000, got " + v);
      s.maxQueue = n;
    } else if (a == "--cors-origin") {
      s.corsOrigin = v;
    } else if (a == "--cert") {
      s.certFile = v;
    } else if (a == "--key") {
      s.keyFile = v;
    } else {
      --i;
      return bad("unknown option " + a);
    }
  }
  if (s.certFile.empty() != s.keyFile.empty()) return bad("--cert and --key go together");
  if (s.database.empty() && !p.help)
    return bad("no home folder for the default database: give --database FILE");
  return p;
}

}  // namespace rl::server
