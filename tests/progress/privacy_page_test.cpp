// The privacy pages shipped with the game (assets/privacy/) say what the store keeps: every
// key of the catalogue (progress/store_keys.h) is named in the policy, so a key added
// without a word to the player fails here. The pages load nothing from elsewhere.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace rl {
namespace {

const std::filesystem::path kSource = RIDGELINE_SOURCE_DIR;

std::string readText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The catalogue's names: each fixed key (kName = "name") and each per-level key's prefix
// (std::string("score")), with "N" for the level where the key is per level; the
// completion mark is the scene name itself, "levelN".
std::set<std::string> catalogueKeys() {
  const std::string header = readText(kSource / "src/progress/store_keys.h");
  std::set<std::string> keys{"levelN"};
  const std::regex fixed(R"re(string_view\s+k\w+\s*=\s*"([^"]+)")re");
  for (std::sregex_iterator it(header.begin(), header.end(), fixed), end; it != end; ++it)
    keys.insert((*it)[1]);
  const std::regex prefix(R"re(std::string\("([^"]+)"\)\.append)re");
  for (std::sregex_iterator it(header.begin(), header.end(), prefix), end; it != end; ++it)
    keys.insert(std::string((*it)[1]) + "levelN");
  return keys;
}

TEST(PrivacyPages, ThePolicyNamesEveryKeyTheStoreKeeps) {
  const std::set<std::string> keys = catalogueKeys();
  // The catalogue's own count, so a change in its form cannot make this check empty.
  ASSERT_GE(keys.size(), 12u);
  const std::string policy = readText(kSource / "assets/privacy/policy.html");
  ASSERT_FALSE(policy.empty());
  for (const std::string& key : keys) {
    EXPECT_NE(policy.find("<code>" + key + "</code>"), std::string::npos)
        << "assets/privacy/policy.html does not name the store key " << key;
  }
}

TEST(PrivacyPages, EachPageLinksTheOtherAndLoadsNothingFromElsewhere) {
  const struct {
    const char* file;
    const char* links;
  } pages[] = {{"policy.html", "my-data.html"}, {"my-data.html", "policy.html"}};
  for (const auto& p : pages) {
    const std::string html = readText(kSource / "assets/privacy" / p.file);
    ASSERT_FALSE(html.empty()) << p.file;
    EXPECT_NE(html.find(std::string("href=\"") + p.links + "\""), std::string::npos) << p.file;
    // No address of another site: no scheme, no protocol-relative link.
    const std::regex outside(R"re((src|href)\s*=\s*"(https?:)?//)re");
    EXPECT_FALSE(std::regex_search(html, outside)) << p.file << " refers to another site";
  }
}

}  // namespace
}  // namespace rl
