/*
 * Tests the Z85 text codec and the bridge key that the host draws at start. The round-trip and
 * rejection cases exercise z85_encode and z85_decode directly. A fake platform with a scripted
 * random source shows that the key comes from the platform and that a failing source stops
 * Host::start with the source's own text.
 */
#include "src/bridge_key.h"

#include <gtest/gtest.h>
#include <sys/random.h>

#include <set>

#include "platform/fake/fake_platform.h"
#include "src/host.h"
#include "tests/host_fixture.h"

namespace tallyvane {
namespace {

TEST(Z85, EncodesTheRfcTestVector) {
  const std::vector<std::uint8_t> bytes{0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
  EXPECT_EQ(z85_encode(bytes), "HelloWorld");
  EXPECT_EQ(z85_decode("HelloWorld"), bytes);
}

TEST(Z85, RejectsMalformedText) {
  // Wrong length, a character outside the alphabet, a group above 32 bits.
  const char* cases[] = {"HelloWorl", "Hell\"World", "Hello World", "%%%%%"};
  for (const char* text : cases) EXPECT_FALSE(z85_decode(text).has_value()) << text;
}

TEST(BridgeKey, RandomKeysAreTwentyAlphabetCharactersAndRoundTrip) {
  std::set<std::string> seen;
  for (int round = 0; round < 64; ++round) {
    BridgeKeyBytes bytes{};
    // Real system randomness, so each round yields a fresh key.
    ASSERT_EQ(getrandom(bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    const std::string text = bridge_key_text(bytes);
    ASSERT_EQ(text.size(), 20u) << text;
    // A double quote in the key would end the quoted prefix that the wrong-key log line shows.
    for (char c : text) EXPECT_NE(c, '"') << text;
    const auto back = z85_decode(text);
    ASSERT_TRUE(back.has_value()) << text;
    EXPECT_TRUE(std::equal(back->begin(), back->end(), bytes.begin())) << text;
    seen.insert(text);
  }
  // With random input, two equal keys among 64 would point to a fault, not to chance.
  EXPECT_EQ(seen.size(), 64u);
}

/// A platform whose random source gives `bytes`, or fails with `error` when it is set.
class ScriptedRandomSource : public FakePlatform {
 public:
  std::optional<std::string> error;
  std::uint8_t byte = 0;

 protected:
  // Writes the same byte everywhere, so the key the host derives from it is known in advance.
  Result<void> random_bytes_impl(std::span<std::uint8_t> out) override {
    if (error) return fail(*error);
    std::fill(out.begin(), out.end(), byte);
    return {};
  }
};

TEST(BridgeKey, IsDrawnFromThePlatformsRandomSourceWhenTheHostStarts) {
  ScriptedRandomSource platform;
  platform.byte = 0xff;
  auto host = Host::start(build_app_context(test_catalogue()), platform, 1);
  ASSERT_TRUE(host);
  // All 16 bytes are 0xff, so each 4-byte group encodes to the same 5 characters, and the key is
  // one group repeated four times.
  EXPECT_EQ((*host)->bridge_key(), "%nSc0%nSc0%nSc0%nSc0");
}

TEST(BridgeKey, AFailingRandomSourceStopsTheHostWithTheSourcesText) {
  ScriptedRandomSource platform;
  platform.error = "the system's random source failed: Function not implemented (os error 38)";
  auto host = Host::start(build_app_context(test_catalogue()), platform, 1);
  ASSERT_FALSE(host);
  // The source's text is passed through unchanged as the start error.
  EXPECT_EQ(host.error(), *platform.error);
}

}  // namespace
}  // namespace tallyvane
