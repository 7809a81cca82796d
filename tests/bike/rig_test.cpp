// Rig files: the shipped bikes load and differ as intended; a malformed file or a
// reference to a missing part is refused with a message naming the file, the field
// and the value.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "bike/ride_world.h"
#include "platform/audio.h"
#include "platform/visual.h"

namespace rl::testing {
namespace {

using nlohmann::json;

// Returns a fresh value on each call, so a test can change it freely. If the file cannot be opened
// the text is empty and json::parse throws, which fails the test at once.
json shippedBike1() {
  std::ifstream in(std::string(RIDGELINE_SOURCE_DIR) + "/assets/bikes/bike1.json");
  std::stringstream text;
  text << in.rdbuf();
  return json::parse(text.str());
}

// Callers index the parts with the result directly, so the name asked for has to be in the rig;
// SIZE_MAX means it was not found.
size_t partIndex(const json& rig, const std::string& name) {
  for (size_t i = 0; i < rig["parts"].size(); ++i) {
    if (rig["parts"][i]["name"] == name) return i;
  }
  return SIZE_MAX;
}

TEST(Rig, TheShippedBikesLoadWithTheirNumbers) {
  for (int n = 1; n <= 3; ++n) {
    const RigLoad load = loadRig(std::string(RIDGELINE_SOURCE_DIR) + "/assets/bikes/bike" +
                                 std::to_string(n) + ".json");
    ASSERT_TRUE(load.ok()) << load.error;
    // The number inside the file has to agree with the one in its name.
    EXPECT_EQ(load.rig.myBikeNumber, n);
    // RideWorld looks the bike up by this tag, so a main part without it would not be found.
    EXPECT_EQ(load.rig.findPart(load.rig.main)->tag, "bikebody");
  }
}

// One way to break a good rig. The edit is made in place on a copy.
struct BadCase {
  const char* what;
  std::function<void(json&)> spoil;
  std::vector<std::string> says;  // all of these in the message
};

// Each case spoils a rig that is otherwise good, so the refusal can only come from that edit. The
// expected texts hold the field's path with its index, such as parts[1].density, and mostly the
// value as JSON prints it.
TEST(Rig, AMalformedRigIsRefusedNamingTheFieldAndTheValue) {
  const json good = shippedBike1();
  const size_t wheel = partIndex(good, "backWheel");
  const BadCase cases[] = {
      {"number out of range",
       [](json& r) { r["myBikeNumber"] = 4; },
       {"\"myBikeNumber\"", "4", "1, 2 or 3"}},
      {"number missing", [](json& r) { r.erase("myBikeNumber"); }, {"\"myBikeNumber\"", "missing"}},
      {"density of the wrong kind",
       [](json& r) { r["parts"][1]["density"] = "heavy"; },
       {"\"parts[1].density\"", "\"heavy\"", "number"}},
      {"zero density",
       [](json& r) { r["parts"][2]["density"] = 0; },
       {"\"parts[2].density\"", "0"}},
      {"unknown shape",
       [](json& r) { r["parts"][0]["shape"] = "triangle"; },
       {"\"parts[0].shape\"", "\"triangle\""}},
      {"two parts, one name",
       [](json& r) { r["parts"][2]["name"] = r["parts"][1]["name"]; },
       {"\"parts[2].name\"", "another part"}},
      {"missing connected part",
       [](json& r) { r["joints"][2]["connected"] = "ghost"; },
       {"\"joints[2].connected\"", "\"ghost\"", "no part"}},
      {"missing joint part",
       [](json& r) { r["joints"][0]["part"] = "wing"; },
       {"\"joints[0].part\"", "\"wing\""}},
      {"limits upside down",
       [](json& r) {
         // The pair is lower, then upper, so 10 before -10 is the wrong way round.
         r["joints"][1]["limits"] = json::array({10, -10});
       },
       {"\"joints[1].limits\"", "lower"}},
      {"spring without frequency",
       [](json& r) { r["joints"][2].erase("frequency"); },
       {"\"joints[2].frequency\"", "missing"}},
      {"back tire joint missing",
       [](json& r) { r["backTire"] = "nope"; },
       {"\"backTire\"", "\"nope\"", "no joint"}},
      {"pider names a spring",
       [](json& r) { r["pider"] = "rearShock"; },
       {"\"pider\"", "\"rearShock\"", "hinge"}},
      {"sensor on a missing part",
       [](json& r) { r["groundSensor"]["parent"] = "sidecar"; },
       {"\"groundSensor.parent\"", "\"sidecar\""}},
      {"main part untagged",
       [wheel](json& r) { r["main"] = r["parts"][wheel]["name"]; },
       {"\"main\"", "\"backWheel\""}},
      {"rider part a circle",
       [](json& r) { r["riderFall"][0]["bodyParts"][1] = "frontWheel"; },
       {"\"riderFall[0].bodyParts[1]\"", "\"frontWheel\"", "box"}},
      {"rider body not a box",
       [](json& r) { r["riderFall"][1]["riderBodyCollider"] = "frame"; },
       {"\"riderFall[1].riderBodyCollider\"", "\"frame\"", "box"}},
      {"fall reference missing",
       [](json& r) { r["riderFall"][0]["legBack"] = "tail"; },
       {"\"riderFall[0].legBack\"", "\"tail\""}},
      {"colour out of range",
       [](json& r) {
         // The message quotes the whole colour, not just the channel that is too large.
         r["parts"][0]["draw"]["fill"] = json::array({300, 0, 0});
       },
       {"\"parts[0].draw.fill\"", "[300,0,0]"}},
      {"point not a pair",
       [](json& r) { r["parts"][0]["points"][1] = json::array({1}); },
       {"\"parts[0].points[1]\"", "[1]"}},
      {"parts not a list", [](json& r) { r["parts"] = 7; }, {"\"parts\"", "7"}},
      {"tuning of the wrong kind",
       [](json& r) { r["tuning"]["brakeStep"] = 2.5; },
       {"\"tuning.brakeStep\"", "2.5", "whole number"}},
      {"tuning beyond 32 bits",
       [](json& r) { r["tuning"]["maxMotorSpeed"] = UINT64_MAX; },
       {"\"tuning.maxMotorSpeed\"", "18446744073709551615", "32-bit"}},
      // Finite as a double, infinite as the float the physics gets, or past any bike.
      {"density infinite as a float",
       [](json& r) { r["parts"][1]["density"] = 1e39; },
       {"\"parts[1].density\"", "1e+39", "single precision"}},
      {"radius infinite as a float",
       [wheel](json& r) { r["parts"][wheel]["radius"] = -4e38; },
       {"radius\"", "-4e+38", "single precision"}},
      {"density past any bike",
       [](json& r) { r["parts"][1]["density"] = 1e30; },
       {"\"parts[1].density\"", "1e+30", "in -100000 .. 100000"}},
      {"point far away",
       [](json& r) {
         // The largest float is about 3.4e38, so 1e39 fits only a double. The value has to be
         // judged before it is narrowed, or the message could not show it.
         r["parts"][0]["points"][1] = json::array({1e39, 0});
       },
       {"\"parts[0].points[1]\"", "1e+39"}},
      {"tuning infinite as a float",
       [](json& r) { r["tuning"]["torqgueForce"] = 1e39; },
       {"\"tuning.torqgueForce\"", "1e+39", "single precision"}},
      {"tuning past the levels' range",
       [](json& r) { r["tuning"]["maxMotorSpeed"] = 2000000000; },
       {"\"tuning.maxMotorSpeed\"", "2000000000", "0 .. 100000"}},
  };
  for (const BadCase& c : cases) {
    // Copied anew for each case, so that edits do not add up.
    json rig = good;
    c.spoil(rig);
    // The rig goes back to text and through the parser as a file's content would. The name is only
    // a label for the messages; no file of that name is read.
    const RigLoad load = parseRig(rig.dump(), "bikes/bike1.json");
    ASSERT_FALSE(load.ok()) << c.what;
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(load.error.rfind("bikes/bike1.json: ", 0), 0u) << c.what << ": " << load.error;
    for (const std::string& s : c.says) {
      EXPECT_NE(load.error.find(s), std::string::npos)
          << c.what << ": \"" << s << "\" not in: " << load.error;
    }
  }
}

// Failures before any field is judged: broken text, a top level that is not an object, a path that
// cannot be read, a device and a repeated field.
TEST(Rig, AnUnreadableFileIsRefusedWithItsName) {
  const RigLoad text = parseRig("{ \"parts\": [", "bikes/broken.json");
  EXPECT_NE(text.error.find("bikes/broken.json: not a readable rig file"), std::string::npos)
      << text.error;
  // A parse error quotes an excerpt of the token, not a megabyte of it.
  const RigLoad word = parseRig("{\"parts\": \"" + std::string(1 << 20, 'w'), "bikes/word.json");
  EXPECT_EQ(word.error.rfind("bikes/word.json: not a readable rig file", 0), 0u)
      << word.error.substr(0, 200);
  // The input holds an unclosed string of 1,048,576 letters, so a message under 300 characters
  // shows that the excerpt was cut.
  EXPECT_LT(word.error.size(), 300u) << word.error.substr(0, 400);
  const RigLoad top = parseRig("[1, 2]", "bikes/list.json");
  EXPECT_NE(top.error.find("bikes/list.json"), std::string::npos) << top.error;
  const RigLoad missing = loadRig("/nonexistent/bike9.json");
  EXPECT_EQ(missing.error.rfind("/nonexistent/bike9.json: cannot be read", 0), 0u) << missing.error;
  // This device opens normally and gives zeros without end, so it has to be refused by its kind
  // before a read to the end is tried.
  const RigLoad device = loadRig("/dev/zero");
  EXPECT_EQ(device.error, "/dev/zero: is not a regular file (a device, FIFO or socket)");
  // A field given twice is refused, naming it, not read as its last value.
  const std::string good = shippedBike1().dump();
  // substr(1) drops the opening brace, so the new field goes in front of the rig's own: first 2,
  // then the 1 of bike 1. A parser that keeps the last value would quietly read 1.
  const RigLoad twice = parseRig("{\"myBikeNumber\": 2, " + good.substr(1), "bikes/twice.json");
  EXPECT_EQ(twice.error,
            "bikes/twice.json: field \"myBikeNumber\" appears twice (the last one would count)");
  std::string nested = good;
  // The 10 characters replaced are the key with its quotes and colon; dump() writes no space after
  // the colon, so the search matches. The first match lies in parts[0], whose old value then
  // follows the second key.
  nested.replace(nested.find("\"density\":"), 10, "\"density\": 1, \"density\":");
  EXPECT_NE(parseRig(nested, "b.json").error.find("parts[0].density\" appears twice"),
            std::string::npos)
      << parseRig(nested, "b.json").error;
}

// The rig is spoiled after loading, so the parser's checks cannot catch it and the template maker
// has to check the reference itself. It returns null and fills in the error.
TEST(Rig, ATemplateIsNotMadeFromABadRig) {
  // A copy, since the loaded rigs are shared by the other tests.
  RigDef rig = bikeRigs()[0];
  rig.backTire = "missing";
  std::string error;
  EXPECT_EQ(makeBikeTemplate(rig, clipsFor(1), &error), nullptr);
  EXPECT_NE(error.find("\"backTire\""), std::string::npos) << error;
}

// Makes one copy in an otherwise empty engine, turned by 90 degrees so that a part placed without
// the turn would show up at the wrong spot.
TEST(Rig, ACopyIsTheWholeRigAtItsPoseWithTheMainObjectOnTop) {
  Engine engine;
  const RigDef& rig = bikeRigs()[1];
  TemplateRef tmpl = makeBikeTemplate(rig, clipsFor(2));
  ASSERT_NE(tmpl, nullptr);
  SceneObject& top = engine.instantiate(*tmpl, {10.0f, 5.0f, 0.0f}, 90.0f);
  EXPECT_EQ(top.tag(), "bikebody");
  EXPECT_EQ(top.position().xy(), (Vec2{10.0f, 5.0f}));
  EXPECT_NEAR(top.rotation(), 90.0f, 1e-3f);
  // A part's offset from the main part turns with the pose.
  const Vec2 offset = rig.findPart("backWheel")->position - rig.findPart(rig.main)->position;
  const Vec2 wheel = top.findChild("backWheel")->position().xy();
  // A quarter turn takes an offset (x, y) to (-y, x). An offset of (-0.6, -0.3), for example,
  // would put the wheel at (10.3, 4.4).
  EXPECT_NEAR(wheel.x, 10.0f - offset.y, 1e-3f);
  EXPECT_NEAR(wheel.y, 5.0f + offset.x, 1e-3f);
  for (const RigPartDef& p : rig.parts) {
    // The main part is the top object itself, so it is not looked up among the children.
    SceneObject* o = p.name == rig.main ? &top : top.findChild(p.name);
    ASSERT_NE(o, nullptr) << p.name;
    EXPECT_NE(o->body(), nullptr) << p.name << " has a body of its own";
    EXPECT_EQ(o->tag(), p.tag);
    EXPECT_NE(o->get<Visual>(), nullptr) << p.name;
    if (o != &top) {
      // The parts hang directly on the main object, however the joints chain them together.
      EXPECT_EQ(o->parent(), &top);
    }
  }
  AudioPlayer* player = top.get<AudioPlayer>();
  ASSERT_NE(player, nullptr);
  EXPECT_TRUE(player->loop());
  // Nothing else was built in this engine, so the tag counts are those of a single rig.
  EXPECT_EQ(engine.findAllWithTag("player").size(), 5u);
  EXPECT_EQ(engine.findAllWithTag("tire").size(), 2u);
  EXPECT_EQ(engine.findAllWithTag("pider").size(), 1u);
}

// Bike 1 is forgiving (long wheelbase, low centre of mass), bike 2 faster, bike 3
// the fastest and the most agile. Measured on flat ground with full throttle.
TEST(Rig, TheThreeBikesDifferAsIntended) {
  struct Measure {
    // The wheelbase is the distance between the wheels along x; timeTo10 is in seconds, with 0 for
    // not reached; top is the speed at the end of the run; leanRate is the turn per second.
    float wheelbase, timeTo10, top, leanRate;
  };
  Measure m[3];
  for (int b = 1; b <= 3; ++b) {
    const RigDef& rig = bikeRigs()[static_cast<size_t>(b - 1)];
    Measure& r = m[b - 1];
    r.wheelbase = rig.findPart("frontWheel")->position.x - rig.findPart("backWheel")->position.x;
    // The stored selection equals the scene's bike, so start-up does not swap it for a copy.
    RideWorld w(WorldOptions().bike(b).select(b));
    w.step();
    ASSERT_TRUE(w.settle());
    // Called once and directly, without a button; the throttle has to stay open for the whole run.
    w.bike()->doAccelerate();
    r.timeTo10 = 0.0f;
    // 500 steps are 10 s.
    for (int i = 0; i < 500; ++i) {
      w.step();
      // Only the first crossing counts, since timeTo10 is no longer 0 afterwards. The step has
      // already run, so i = 99 gives 100 x 0.02 = 2 s.
      if (r.timeTo10 == 0.0f && w.body("frame")->linearVelocity().x >= 10.0f)
        r.timeTo10 = kStep * static_cast<float>(i + 1);
    }
    r.top = w.body("frame")->linearVelocity().x;
    // A second world with the bike 40 units up: in 0.2 s it does not come down, so the wheels have
    // no ground to push against while the lean is measured.
    RideWorld air(WorldOptions().bike(b).select(b).at({0.0f, 40.0f}));
    air.step();
    const float start = air.body("frame")->rotation();
    air.bike()->doLeanBack();
    air.runSeconds(0.2f);
    r.leanRate = (air.body("frame")->rotation() - start) / 0.2f;
  }
  EXPECT_GT(m[0].wheelbase, m[1].wheelbase);
  EXPECT_GT(m[1].wheelbase, m[2].wheelbase);
  EXPECT_GT(m[0].timeTo10, m[1].timeTo10);
  // Times come in whole steps of 0.02 s, so bikes 2 and 3 may tie here.
  EXPECT_GE(m[1].timeTo10, m[2].timeTo10);
  EXPECT_LT(m[0].top, m[1].top);
  EXPECT_LT(m[1].top, m[2].top);
  // Only bikes 1 and 3 are compared; bike 2 may lie anywhere.
  EXPECT_LT(m[0].leanRate, m[2].leanRate);
  for (const Measure& r : m) {
    // A bike that never got to 10 would keep 0 and pass the upper limit below, so this has to be
    // checked as well.
    EXPECT_GT(r.timeTo10, 0.0f) << "every bike passes the engine-sound speed";
    EXPECT_LT(r.timeTo10, 6.0f);
  }
}

}  // namespace
}  // namespace rl::testing
