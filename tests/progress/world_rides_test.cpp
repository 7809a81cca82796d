// The game's side of the ride server against answers a test makes up: bad, tampered,
// unknown and refusing ones. Each is one line on the log and leaves what the player
// has (scores, times, the bike, the name, the yes) as it was; what the outbox and the
// token become, and when the next request goes, depends on the answer.
#include "progress/world_rides.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/store.h"
#include "platform/world_link.h"
#include "progress/store_keys.h"
#include "support/temp_dir.h"

namespace rl {
namespace {

const std::string kToken(64, 'a');
const std::string kNewToken(64, 'b');
const char* const kRide = R"({"level": 1, "bike": 2})";  // sent as it is kept

WorldAnswer reply(int status, std::string body, int retryAfterSeconds = 0) {
  return {status, std::move(body), "", retryAfterSeconds};
}

// No answer at all, for `why`.
WorldAnswer none(std::string why) {
  return {0, "", std::move(why), 0};
}

// An answer to a join that is one: a new player with a token.
WorldAnswer joinedAnswer(const std::string& token) {
  return reply(201, R"({"id": 7, "token": ")" + token + R"("})");
}

// A run that has joined (or said yes and waits to), with level 1's best ride kept and
// in the outbox, and a link the test answers.
struct WorldRig {
  WorldRig() {
    Store& s = engine.store();
    s.setInt(keys::kWorldJoin, 1);
    s.setText(keys::kWorldName, "Rider");
    s.setInt(keys::score("level1"), 1200);
    s.setInt(keys::kTotalScore, 1200);
    s.setInt(keys::bestTime("level1"), 1278);
    s.setInt(keys::kSelectedBike, 2);
    s.setInt(keys::worldOutbox("level1"), 1);
    std::filesystem::create_directories(dir / "replays");
    std::ofstream(dir / "replays" / "level1.json") << kRide;
    SceneObject& holder = engine.createObject("World");
    engine.keepAcrossLoads(holder);
    world = &holder.add<WorldRides>();
    world->link = link;
    world->replayFolder = dir / "replays";
  }

  Store& store() { return engine.store(); }

  // What the player has: every key but the world's own.
  std::vector<std::pair<std::string, std::string>> playersOwn() {
    std::vector<std::pair<std::string, std::string>> own;
    for (const StoreEntry& e : store().entries()) {
      if (e.key.rfind("worldOutbox", 0) == 0 || e.key.rfind("worldRank", 0) == 0 ||
          e.key == keys::kWorldToken || e.key == keys::kWorldPlayer)
        continue;
      const auto* i = std::get_if<int32_t>(&e.value);
      own.emplace_back(e.key, i ? std::to_string(*i) : std::get<std::string>(e.value));
    }
    return own;
  }

  // Hands `answer` to the request in flight; the frame that delivers it takes no time.
  void answer(const WorldAnswer& a) {
    ASSERT_TRUE(link->answerOldest(a));
    engine.runFrame(0.0f);
  }

  // Seconds of frames until the next request goes; none within `limit` seconds.
  std::optional<float> secondsToNextRequest(float limit) {
    const size_t before = link->sent().size();
    constexpr float kFrame = 0.25f;
    for (float t = kFrame; t <= limit + kFrame / 2; t += kFrame) {
      engine.runFrame(kFrame);
      if (link->sent().size() > before) return t;
    }
    return std::nullopt;
  }

  // The log's lines that hold `text`.
  int linesWith(const std::string& text) const {
    int n = 0;
    for (const std::string& l : log.lines()) n += l.find(text) != std::string::npos;
    return n;
  }

  TempDir dir{"world-rides"};
  Engine engine;
  LogCapture log{engine.log()};
  std::shared_ptr<RecordingWorldLink> link = std::make_shared<RecordingWorldLink>();
  WorldRides* world = nullptr;
};

// Bad, tampered and refusing answers, to the join (no token stored yet) or to the ride.
TEST(WorldRides, AnAnswerIsOneLineOnTheLogAndLeavesThePlayersOwnAlone) {
  const std::string huge = R"({"id": 9, "time": 11.72, "score": 1200, "rank": 1, "pad": ")" +
                           std::string(kMaxWorldAnswerBytes, 'x') + R"("})";
  enum class Next { Again, JoinAgain, Nothing };
  struct Case {
    const char* name;
    bool toJoin;  // the answer is to the join; else to the ride, with a token stored
    WorldAnswer answer;
    std::string line;  // held by the one line the answer puts on the log
    bool tokenAfter, outboxAfter;
    std::optional<int> rankAfter;
    Next next;
    float pause = 0.0f;  // seconds until the same request again (Next::Again)
  };
  const Case cases[] = {
      {"join without a token",
       true,
       reply(201, R"({"id": 7})"),
       "joining: the server's answer is not one",
       false,
       true,
       {},
       Next::Again,
       2},
      {"join with a token of the wrong type",
       true,
       reply(201, R"({"id": 7, "token": 1234})"),
       "joining: the server's answer is not one",
       false,
       true,
       {},
       Next::Again,
       2},
      {"join with an id of the wrong type",
       true,
       reply(201, R"({"id": "7", "token": ")" + kToken + R"("})"),
       "joining: the server's answer is not one",
       false,
       true,
       {},
       Next::Again,
       2},
      {"ride answer not JSON",
       false,
       reply(201, "<html>ranked</html>"),
       "level 1's ride: the server's answer is not one",
       true,
       true,
       {},
       Next::Again,
       2},
      {"ride answer with a rank of the wrong type",
       false,
       reply(201, R"({"id": 9, "rank": "1"})"),
       "level 1's ride: the server's answer is not one",
       true,
       true,
       {},
       Next::Again,
       2},
      {"ride answer with a huge body",
       false,
       reply(201, huge),
       "over " + std::to_string(kMaxWorldAnswerBytes) + " bytes",
       true,
       true,
       {},
       Next::Again,
       2},
      {"huge body as the link reports it",
       false,
       none("answer over " + std::to_string(kMaxWorldAnswerBytes) + " bytes"),
       "over " + std::to_string(kMaxWorldAnswerBytes) + " bytes",
       true,
       true,
       {},
       Next::Again,
       2},
      {"a status the client does not know",
       false,
       reply(418, R"({"rank": 1})"),
       "status 418",
       true,
       true,
       {},
       Next::Again,
       2},
      {"a redirect", false, reply(302, ""), "status 302", true, true, {}, Next::Again, 2},
      {"ride known already",
       false,
       reply(409, R"({"code": "known", "message": "this ride is ride 4"})"),
       "known to the server",
       true,
       false,
       {},
       Next::Nothing},
      {"token unknown",
       false,
       reply(401, R"({"code": "bad_token"})"),
       "does not know this player; joining again",
       false,
       true,
       {},
       Next::JoinAgain},
      {"busy, with Retry-After",
       false,
       reply(503, R"({"code": "queue_full"})", 30),
       "again in 30 s",
       true,
       true,
       {},
       Next::Again,
       30},
      {"Retry-After beyond five minutes",
       false,
       reply(429, R"({"code": "rate_limited"})", 86399),
       "again in 300 s",
       true,
       true,
       {},
       Next::Again,
       300},
      {"a sound answer", false, reply(201, R"({"id": 9, "rank": 3})"), "ranked 3", true, false, 3,
       Next::Nothing},
  };
  // A lambda per case: an ASSERT ends that case only.
  for (const Case& c : cases)
    [&] {
      SCOPED_TRACE(c.name);
      WorldRig fresh;
      if (!c.toJoin) fresh.store().setText(keys::kWorldToken, kToken);
      const auto own = fresh.playersOwn();
      fresh.engine.runFrame(0.02f);
      ASSERT_EQ(fresh.link->sent().size(), 1u);
      const WorldRequest asked = fresh.link->sent().back();
      EXPECT_EQ(asked.path, c.toJoin ? "/v1/players" : "/v1/rides");
      fresh.log.clear();
      fresh.answer(c.answer);
      const size_t sentByTheAnswer = fresh.link->sent().size();

      EXPECT_EQ(fresh.log.lines().size(), 1u) << ::testing::PrintToString(fresh.log.lines());
      EXPECT_EQ(fresh.linesWith(c.line), 1) << ::testing::PrintToString(fresh.log.lines());
      EXPECT_EQ(fresh.playersOwn(), own);
      EXPECT_EQ(fresh.store().hasKey(keys::kWorldToken), c.tokenAfter);
      EXPECT_EQ(fresh.store().hasKey(keys::worldOutbox("level1")), c.outboxAfter);
      EXPECT_EQ(storedInt(fresh.store(), keys::worldRank("level1")), c.rankAfter);
      EXPECT_EQ(fresh.world->statusLine(1),
                c.outboxAfter ? "Sent when online"
                              : (c.rankAfter ? "World rank " + std::to_string(*c.rankAfter) : ""));
      const std::optional<float> after = fresh.secondsToNextRequest(600);
      switch (c.next) {
        case Next::Nothing:
          EXPECT_EQ(sentByTheAnswer, 1u);
          EXPECT_FALSE(after) << "a request after " << after.value_or(0) << " s";
          break;
        case Next::JoinAgain:
          EXPECT_EQ(sentByTheAnswer, 2u) << "in the frame of the answer";
          EXPECT_EQ(fresh.link->sent().back().path, "/v1/players");
          EXPECT_FALSE(after) << "the join waits for its answer";
          break;
        case Next::Again:
          EXPECT_EQ(sentByTheAnswer, 1u);
          ASSERT_TRUE(after);
          EXPECT_NEAR(*after, c.pause, 0.3f);
          EXPECT_EQ(fresh.link->sent().back().path, asked.path);
          EXPECT_EQ(fresh.link->sent().back().body, asked.body);
          break;
      }
    }();
}

// A known ride clears the outbox of the ride sent only: a newer best kept while it
// was on its way is sent next.
TEST(WorldRides, AKnownRideClearsOnlyTheOneSent) {
  WorldRig r;
  r.store().setText(keys::kWorldToken, kToken);
  r.engine.runFrame(0.02f);
  ASSERT_EQ(r.link->sent().size(), 1u);
  r.store().setInt(keys::worldOutbox("level1"), 2);  // the player rode a newer best
  r.answer(reply(409, R"({"code": "known"})"));
  EXPECT_EQ(r.store().getInt(keys::worldOutbox("level1")), 2);
  ASSERT_EQ(r.link->sent().size(), 2u) << "the newer one, in the frame of the answer";
  r.answer(reply(409, R"({"code": "known"})"));
  EXPECT_FALSE(r.store().hasKey(keys::worldOutbox("level1")));
  EXPECT_FALSE(r.secondsToNextRequest(600)) << "sent once";
  EXPECT_FALSE(r.store().hasKey(keys::worldRank("level1"))) << "no rank was said";

  // The server's answer to a resend names the ride's rank: kept as a 201's is.
  r.store().setInt(keys::worldOutbox("level1"), 3);
  r.engine.runFrame(0.02f);
  ASSERT_EQ(r.link->sent().size(), 3u);
  r.answer(reply(409, R"({"code": "known_ride", "id": 4, "rank": 3})"));
  EXPECT_FALSE(r.store().hasKey(keys::worldOutbox("level1")));
  EXPECT_EQ(r.store().getInt(keys::worldRank("level1")), 3);
}

// A 401 forgets the token and joins again; the kept ride then goes with the new one.
TEST(WorldRides, AnUnknownTokenJoinsAgainAndTheRideGoesWithTheNewOne) {
  WorldRig r;
  r.store().setText(keys::kWorldToken, kToken);
  r.engine.runFrame(0.02f);
  r.answer(reply(401, R"({"code": "bad_token"})"));
  r.engine.runFrame(0.02f);
  ASSERT_EQ(r.link->sent().back().path, "/v1/players");
  EXPECT_EQ(r.link->sent().back().token, "");
  r.answer(joinedAnswer(kNewToken));
  r.engine.runFrame(0.02f);
  ASSERT_EQ(r.link->sent().size(), 3u);
  EXPECT_EQ(r.link->sent().back().path, "/v1/rides");
  EXPECT_EQ(r.link->sent().back().token, kNewToken);
  EXPECT_EQ(r.link->sent().back().body, kRide);
  r.answer(reply(201, R"({"id": 10, "rank": 1})"));
  EXPECT_EQ(r.store().getInt(keys::worldRank("level1")), 1);
  EXPECT_FALSE(r.store().hasKey(keys::worldOutbox("level1")));
}

// With no answer at all the pause doubles from 2 s and stays at five minutes; the
// first answer that is one starts it again from 2 s.
TEST(WorldRides, PausesDoubleUpToFiveMinutes) {
  WorldRig r;
  r.store().setText(keys::kWorldToken, kToken);
  r.engine.runFrame(0.02f);
  std::vector<float> pauses;
  for (int i = 0; i < 10; ++i) {
    r.answer(none("Could not connect to server"));
    pauses.push_back(r.secondsToNextRequest(400).value_or(-1));
  }
  const std::vector<float> expected = {2, 4, 8, 16, 32, 64, 128, 256, 300, 300};
  ASSERT_EQ(pauses.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(pauses[i], expected[i], 0.3f) << i;
  r.store().setInt(keys::worldOutbox("level2"), 1);
  std::ofstream(r.dir / "replays" / "level2.json") << kRide;
  r.answer(reply(201, R"({"id": 11, "rank": 2})"));
  r.engine.runFrame(0.02f);  // level 2's ride goes
  r.answer(none("timed out"));
  EXPECT_NEAR(r.secondsToNextRequest(400).value_or(-1), 2.0f, 0.3f);
}

}  // namespace
}  // namespace rl
