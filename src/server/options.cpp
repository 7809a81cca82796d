/*
 * Turns the server's command line into Settings. Each option with a value has an entry in a table:
 * a function that checks the text and stores it, made by whole, real or text. parseOptions walks
 * the arguments, tries the flags first and then the table, and stops at the first error. Options
 * not given keep the values Settings started with, and a repeated option takes its last value.
 * Rules that involve several options are checked after the walk.
 */
#include "server/options.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <utility>

namespace rl::server {

namespace {

// Digits only, so signs, spaces and fractions are refused. *out is written only on success.
bool wholeNumber(const std::string& text, long long lo, long long hi, long long* out) {
  if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  // Cannot throw: 18 digits fit in a long long. Leading zeros count towards the 18.
  const long long v = std::stoll(text);
  if (v < lo || v > hi) return false;
  *out = v;
  return true;
}

bool number(const std::string& text, double lo, double hi, double* out) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // The whole text must be used up, so "5s" fails. isfinite is needed for "nan", which strtod
  // accepts and which would pass both range tests, since comparisons with it are false.
  if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(v) || v < lo || v > hi)
    return false;
  *out = v;
  return true;
}

}  // namespace

std::string defaultDatabaseFile() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // A relative or empty XDG_DATA_HOME is passed over in favour of HOME.
  if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/ridgeline/rides.db";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0')
    return std::string(home) + "/.local/share/ridgeline/rides.db";
  // Empty means no default; parseOptions then insists on --database, except when help is asked
  // for.
  return {};
}

std::string usageText() {
  // The defaults are written out by hand here, not read from Settings, so a change of default, or
  // of the option table below, has to be repeated in this text.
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

namespace {

// Reads one option's value into the settings: "" when it is good, else what is wrong.
using ReadValue =
    std::function<std::string(const std::string& name, const std::string& value, Settings& s)>;

// A whole number in lo .. hi.
ReadValue whole(long long lo, long long hi, std::function<void(Settings&, long long)> set) {
  // The limits and the setter are held by value because the reader outlives this call: it stays in
  // the option table.
  return
      [lo, hi, set = std::move(set)](const std::string& name, const std::string& v, Settings& s) {
        long long n = 0;
        // A value that is no number at all gets the same message as one out of range. The setter
        // is not reached, so the setting stays as it was.
        if (!wholeNumber(v, lo, hi, &n))
          return name + " must be in " + std::to_string(lo) + " .. " + std::to_string(hi) +
                 ", got " + v;
        set(s, n);
        // Spelled as a std::string because both returns of the lambda must have one type; a bare
        // "" would not compile.
        return std::string();
      };
}

// A number in lo .. hi, which `range` writes out ("a number in 0 .. 1000000000").
ReadValue real(double lo, double hi, std::string range,
               std::function<void(Settings&, double)> set) {
  // The message shows `range`, while the test uses lo and hi. Nothing ties them together, so
  // change them together.
  return [lo, hi, range = std::move(range), set = std::move(set)](
             const std::string& name, const std::string& v, Settings& s) {
    double d = 0.0;
    if (!number(v, lo, hi, &d)) return name + " must be " + range + ", got " + v;
    set(s, d);
    return std::string();
  };
}

// Any text; `whenEmpty`, if given, is the error for an empty one.
ReadValue text(std::string whenEmpty, std::function<void(Settings&, const std::string&)> set) {
  return [whenEmpty = std::move(whenEmpty), set = std::move(set)](
             const std::string&, const std::string& v, Settings& s) {
    // With no whenEmpty an empty value is stored like any other: an empty --assets leaves main to
    // look at the environment.
    if (v.empty() && !whenEmpty.empty()) return whenEmpty;
    set(s, v);
    return std::string();
  };
}

const std::map<std::string, ReadValue>& valuedOptions() {
  // A rate may be 0, which means no limit, but a burst starts at 1.
  constexpr const char* rate = "a number in 0 .. 1000000000";
  constexpr const char* burst = "a number in 1 .. 1000000000";
  // Built on the first call and kept, so the reference returned stays good. The upper limits also
  // keep the casts to int from losing anything; the largest --max-body is 64 * 2^20 = 67108864
  // bytes.
  static const std::map<std::string, ReadValue> options = {
      {"--port", whole(0, 65535, [](Settings& s, long long n) { s.port = static_cast<int>(n); })},
      {"--address", text("--address needs an address",
                         [](Settings& s, const std::string& v) { s.address = v; })},
      {"--database", text("--database needs a file or a postgresql:// address",
                          [](Settings& s, const std::string& v) { s.database = v; })},
      {"--assets", text("", [](Settings& s, const std::string& v) { s.assetDir = v; })},
      {"--workers",
       whole(1, 1024, [](Settings& s, long long n) { s.workers = static_cast<int>(n); })},
      {"--threads",
       whole(2, 10000, [](Settings& s, long long n) { s.threads = static_cast<int>(n); })},
      {"--max-body",
       whole(1024, 64ll << 20,
             [](Settings& s, long long n) { s.maxBodyBytes = static_cast<size_t>(n); })},
      {"--rides-per-minute",
       real(0, 1e9, rate, [](Settings& s, double d) { s.ridesPerMinute = d; })},
      {"--requests-per-minute",
       real(0, 1e9, rate, [](Settings& s, double d) { s.requestsPerMinute = d; })},
      {"--players-per-minute",
       real(0, 1e9, rate, [](Settings& s, double d) { s.playersPerMinute = d; })},
      {"--ride-burst", real(1, 1e9, burst, [](Settings& s, double d) { s.rideBurst = d; })},
      {"--request-burst", real(1, 1e9, burst, [](Settings& s, double d) { s.requestBurst = d; })},
      {"--player-burst", real(1, 1e9, burst, [](Settings& s, double d) { s.playerBurst = d; })},
      {"--verify-seconds",
       real(0.01, 3600, "in 0.01 .. 3600", [](Settings& s, double d) { s.verifySeconds = d; })},
      {"--answer-seconds",
       real(0.1, 3600, "in 0.1 .. 3600", [](Settings& s, double d) { s.answerSeconds = d; })},
      {"--max-queue", whole(1, 100000000, [](Settings& s, long long n) { s.maxQueue = n; })},
      {"--cors-origin", text("", [](Settings& s, const std::string& v) { s.corsOrigin = v; })},
      {"--cert", text("", [](Settings& s, const std::string& v) { s.certFile = v; })},
      {"--key", text("", [](Settings& s, const std::string& v) { s.keyFile = v; })},
  };
  return options;
}

// The options without a value.
bool* flag(const std::string& name, ParsedOptions& p) {
  // The pointer leads into `p`, where the caller sets it to true. Null means that the name is not
  // a flag, and the caller then expects a value after it.
  if (name == "--help" || name == "-h") return &p.help;
  if (name == "--trust-forwarded") return &p.settings.trustForwarded;
  if (name == "--hold-after-take") return &p.settings.holdAfterTake;
  return nullptr;
}

}  // namespace

ParsedOptions parseOptions(const std::vector<std::string>& args,
                           const std::string& defaultDatabase) {
  ParsedOptions p;
  Settings& s = p.settings;
  // Set before the walk, so that --database replaces it.
  s.database = defaultDatabase;
  // Returns a copy of `p` with the settings read so far, so the caller has to look at error first,
  // as main does.
  const auto bad = [&](const std::string& why) {
    p.error = why;
    return p;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Tried before the test for a value, so that a flag may be the last argument. --help does not
    // end the walk: a bad option after it is still an error.
    if (bool* on = flag(a, p)) {
      *on = true;
      continue;
    }
    // Comes before the lookup, so an unknown name at the very end is reported as needing a value.
    if (i + 1 >= args.size()) return bad(a + " needs a value");
    const auto option = valuedOptions().find(a);
    if (option == valuedOptions().end()) return bad("unknown option " + a);
    // ++i takes the value, and the loop's own step moves past it: in "--port 80" i goes from 0 to
    // 1, then to 2. The value may begin with dashes; it is not tried as an option.
    if (std::string why = option->second(a, args[++i], s); !why.empty()) return bad(why);
  }
  // True when just one of the two is empty. main serves HTTPS whenever certFile is set, so a
  // certificate without its key must not get through.
  if (s.certFile.empty() != s.keyFile.empty()) return bad("--cert and --key go together");
  // Help needs no database, so --help works without a home folder.
  if (s.database.empty() && !p.help)
    return bad("no home folder for the default database: give --database FILE");
  return p;
}

}  // namespace rl::server
