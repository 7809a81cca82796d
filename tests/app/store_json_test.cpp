// --dump-store's JSON: one object, numbers for integers, strings for texts.
#include "app/store_json.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/log.h"
#include "platform/store.h"

namespace rl::app {
namespace {

// Fills an in-memory store, turns it into JSON and parses that back, so escaping and value types
// are checked by round trip. Malformed output makes the parser throw, which fails the test.
TEST(StoreJson, EachKeyMapsToItsValueWithItsType) {
  Log log;
  auto store = openMemoryStore(log);
  store->setInt("totalScore", 2400);
  store->setInt("scorelevel1", -7);
  store->setText("gdpr", "0");
  store->setText("quoted", "say \"hi\"\n");
  const nlohmann::json j = nlohmann::json::parse(storeAsJson(*store));
  ASSERT_TRUE(j.is_object());
  EXPECT_EQ(j.size(), 4u);
  EXPECT_TRUE(j["totalScore"].is_number_integer());
  EXPECT_EQ(j["totalScore"], 2400);
  EXPECT_EQ(j["scorelevel1"], -7);
  EXPECT_TRUE(j["gdpr"].is_string()) << "the text \"0\" stays a text";
  EXPECT_EQ(j["gdpr"], "0");
  EXPECT_EQ(j["quoted"], "say \"hi\"\n");
}

TEST(StoreJson, AnEmptyStoreIsAnEmptyObjectAndBadTextDoesNotFail) {
  Log log;
  auto store = openMemoryStore(log);
  EXPECT_EQ(nlohmann::json::parse(storeAsJson(*store)), nlohmann::json::object());
  // The bytes 0xFF and 0xFE never occur in valid UTF-8, and the parser rejects them raw, so the
  // output must not carry them through. Only the value's type is checked, not what replaces them.
  store->setText("name", std::string("bad \xff\xfe text"));
  const nlohmann::json j = nlohmann::json::parse(storeAsJson(*store));
  EXPECT_TRUE(j["name"].is_string());
}

}  // namespace
}  // namespace rl::app
