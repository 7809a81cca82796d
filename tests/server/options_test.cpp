// The ride server's command line: every value lands in its own setting, at the ends of
// its range too, and a bad one is refused with the option, its range and what was given.
#include "server/options.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace rl::server {
namespace {

TEST(ServerOptions, EachValueLandsInItsOwnSettingUpToTheEndsOfItsRange) {
  // Several numbers sit at an end of their range, such as 65535 for the port and 2 for the
  // threads. The bursts 1, 6 and 7 differ from one another, so a value stored in a neighbouring
  // setting fails its check. --cert and --key both appear because one without the other is an
  // error.
  const std::pair<const char*, const char*> values[] = {
      {"--port", "65535"},
      {"--address", "0.0.0.0"},
      {"--database", "rides.db"},
      {"--assets", "a"},
      {"--workers", "1024"},
      {"--threads", "2"},
      {"--max-body", "67108864"},
      {"--rides-per-minute", "0"},
      {"--requests-per-minute", "1000000000"},
      {"--players-per-minute", "3.5"},
      {"--ride-burst", "1"},
      {"--request-burst", "6"},
      {"--player-burst", "7"},
      {"--verify-seconds", "0.01"},
      {"--answer-seconds", "3600"},
      {"--max-queue", "100000000"},
      {"--cors-origin", "https://x.test"},
      {"--cert", "c.pem"},
      {"--key", "k.pem"},
  };
  // The two switches take no value. They come first, so if one swallowed the argument after it,
  // --port would be lost and the port check below would fail.
  std::vector<std::string> args = {"--trust-forwarded", "--hold-after-take"};
  for (const auto& [option, value] : values) args.insert(args.end(), {option, value});
  const ParsedOptions p = parseOptions(args, "default.db");
  ASSERT_EQ(p.error, "");
  const Settings& s = p.settings;
  EXPECT_EQ(s.port, 65535);
  EXPECT_EQ(s.address, "0.0.0.0");
  EXPECT_EQ(s.database, "rides.db");
  EXPECT_EQ(s.assetDir, "a");
  EXPECT_EQ(s.workers, 1024);
  EXPECT_EQ(s.threads, 2);
  EXPECT_EQ(s.maxBodyBytes, 67108864u);
  EXPECT_EQ(s.ridesPerMinute, 0.0);
  EXPECT_EQ(s.requestsPerMinute, 1e9);
  EXPECT_EQ(s.playersPerMinute, 3.5);
  EXPECT_EQ(s.rideBurst, 1.0);
  EXPECT_EQ(s.requestBurst, 6.0);
  EXPECT_EQ(s.playerBurst, 7.0);
  // 0.01 has no exact binary form, so this equality needs the parsed text to round to the same
  // double as the literal does.
  EXPECT_EQ(s.verifySeconds, 0.01);
  EXPECT_EQ(s.answerSeconds, 3600.0);
  EXPECT_EQ(s.maxQueue, 100000000);
  EXPECT_EQ(s.corsOrigin, "https://x.test");
  EXPECT_EQ(s.certFile, "c.pem");
  EXPECT_EQ(s.keyFile, "k.pem");
  EXPECT_TRUE(s.trustForwarded);
  EXPECT_TRUE(s.holdAfterTake);
  EXPECT_FALSE(p.help);
  // With no --database the second argument of parseOptions() becomes the database.
  EXPECT_EQ(parseOptions({}, "default.db").settings.database, "default.db");
}

TEST(ServerOptions, ABadOneIsRefusedSayingWhatAndWhy) {
  // Several values lie just past a limit: 65536 is one above the highest port, 1023 one below the
  // smallest body. A lone --bogus is reported as lacking its value; the name is called unknown
  // once a value follows it.
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--port", "65536"}, "--port must be in 0 .. 65535, got 65536"},
      {{"--port", "-1"}, "--port must be in 0 .. 65535, got -1"},
      {{"--workers", "0"}, "--workers must be in 1 .. 1024, got 0"},
      {{"--threads", "10001"}, "--threads must be in 2 .. 10000, got 10001"},
      {{"--max-body", "1023"}, "--max-body must be in 1024 .. 67108864, got 1023"},
      {{"--max-queue", "0"}, "--max-queue must be in 1 .. 100000000, got 0"},
      {{"--rides-per-minute", "-1"},
       "--rides-per-minute must be a number in 0 .. 1000000000, got -1"},
      {{"--player-burst", "0.5"}, "--player-burst must be a number in 1 .. 1000000000, got 0.5"},
      {{"--request-burst", "x"}, "--request-burst must be a number in 1 .. 1000000000, got x"},
      {{"--verify-seconds", "0.001"}, "--verify-seconds must be in 0.01 .. 3600, got 0.001"},
      {{"--answer-seconds", "3601"}, "--answer-seconds must be in 0.1 .. 3600, got 3601"},
      {{"--address", ""}, "--address needs an address"},
      {{"--database", ""}, "--database needs a file or a postgresql:// address"},
      {{"--port"}, "--port needs a value"},
      {{"--bogus"}, "--bogus needs a value"},
      {{"--bogus", "1"}, "unknown option --bogus"},
      {{"--cert", "c.pem"}, "--cert and --key go together"},
      {{"--port", "1", "--key", "k.pem"}, "--cert and --key go together"},
  };
  // A default database is passed for every row, so a missing one cannot be the error that comes
  // back.
  for (const auto& c : cases) {
    EXPECT_EQ(parseOptions(c.args, "default.db").error, c.error) << c.args.front();
  }
  // An empty default is an error when the arguments name no database either.
  EXPECT_EQ(parseOptions({}, "").error,
            "no home folder for the default database: give --database FILE");
  EXPECT_EQ(parseOptions({"--help"}, "").error, "") << "help needs no database";
}

}  // namespace
}  // namespace rl::server
