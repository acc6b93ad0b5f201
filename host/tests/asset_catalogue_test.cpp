/*
 * Tests the compiled asset catalogue and the tool that builds it. A lookup hashes the key with the
 * catalogue's seed through siphash13_128, picks a displacement pair and so a slot. The path stored
 * on that slot must then equal the key byte for byte, and the entry's Brotli stream must decode
 * completely. The builder tests check that find_perfect_hash gives every key its own slot, refuses
 * bad key lists, and that brotli_compress output round-trips.
 */
#include "config/asset_catalogue.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tools/catalogue_builder.h"

namespace tallyvane {

const AssetCatalogue& test_catalogue();

namespace {

// Views the text's bytes without copying; the span is valid only while the text it views lives.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string text_of(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

TEST(SipHash, MatchesTheWorkedExampleOfTheCatalogue) {
  const auto hash = siphash13_128(0, 0x78a94f14ed064034ULL, bytes_of("/index.html"));
  EXPECT_EQ(hash.h1, 0xd1d0fd5bb1a8e95cULL);
  EXPECT_EQ(hash.h2, 0x1ede7149979bd7d1ULL);
}

TEST(SipHash, PlacesIndexAndFaviconOnTheirSlotsOfTheWorkedExample) {
  const Displacement pairs[] = {{4, 2}, {21, 3}, {3, 0}, {6, 5}, {0, 1}, {1, 5}, {1, 17}, {2, 36}, {10, 15}, {0, 3}};
  // Ten pairs over 46 slots; the name without its leading slash lands on another slot, since slots
  // come from the exact bytes of the key.
  EXPECT_EQ(asset_slot("/index.html", 0x78a94f14ed064034ULL, pairs, 46), 12u);
  EXPECT_EQ(asset_slot("/favicon.png", 0x78a94f14ed064034ULL, pairs, 46), 37u);
  EXPECT_EQ(asset_slot("index.html", 0x78a94f14ed064034ULL, pairs, 46), 8u);
}

TEST(AssetCatalogue, FindsEveryFixtureFileByItsAbsolutePath) {
  const auto files = catalogue::read_folder(TALLYVANE_FIXTURE_UI);
  ASSERT_TRUE(files.ok()) << files.error();
  // Equal counts plus a hit for every file show the catalogue holds the fixture folder and nothing
  // more.
  ASSERT_EQ(files->size(), test_catalogue().list_assets().size());
  for (const auto& file : *files) {
    const auto found = test_catalogue().lookup_asset(file.key);
    ASSERT_TRUE(found.has_value()) << file.key;
    EXPECT_EQ(*found, file.content) << file.key;
  }
}

TEST(AssetCatalogue, AnswersNothingForKeysThatDifferInAnyByte) {
  const char* misses[] = {"index.html", "/Index.html", "/index.htm", "/index.html/", "//index.html", "/", "",
                          "/_app/env.JS", "/missing.js"};
  for (const char* key : misses) EXPECT_FALSE(test_catalogue().lookup_asset(key).has_value()) << key;
  // Twelve bytes: the real key followed by a NUL, which a lookup that stopped at NUL would treat
  // as a hit.
  EXPECT_FALSE(test_catalogue().lookup_asset(std::string_view("/index.html\0", 12)).has_value());
}

TEST(AssetCatalogue, TinyFilesDecodeToTheirOwnSizeWhateverTheirStreamsLength) {
  // These are the sizes of the decoded files, not of their compressed streams.
  EXPECT_EQ(test_catalogue().lookup_asset("/_app/version.json")->size(), 27u);
  EXPECT_EQ(test_catalogue().lookup_asset("/_app/env.js")->size(), 19u);
}

TEST(AssetCatalogue, IdenticalFilesShareOneStream) {
  const AssetEntry* svg = nullptr;
  const AssetEntry* mark = nullptr;
  for (const auto& entry : test_catalogue().list_assets()) {
    if (entry.path == "/favicon.svg") svg = &entry;
    if (entry.path == "/mark.svg") mark = &entry;
  }
  ASSERT_TRUE(svg && mark);
  // The same data pointer: identical content is stored once and both entries refer to it.
  EXPECT_EQ(svg->data.data(), mark->data.data());
  EXPECT_EQ(*test_catalogue().lookup_asset("/favicon.svg"), *test_catalogue().lookup_asset("/mark.svg"));
}

TEST(AssetCatalogue, EveryEntrySitsOnTheSlotItsKeyHashesTo) {
  const auto& c = test_catalogue();
  const auto entries = c.list_assets();
  // list_assets is in slot order, so an entry's index is the slot its own path hashes to.
  for (std::size_t slot = 0; slot < entries.size(); ++slot)
    EXPECT_EQ(asset_slot(entries[slot].path, c.hash_seed(), c.displacements(), entries.size()), slot)
        << entries[slot].path;
}

TEST(AssetCatalogue, WithoutDisplacementsAnswersNothing) {
  const std::uint8_t stream[] = {0x3b};  // an empty Brotli stream
  const AssetEntry entries[] = {{"/index.html", stream}};
  // With no displacement pairs no slot can be computed, so even a path that is present is not
  // found.
  const AssetCatalogue empty({}, entries, 1);
  EXPECT_FALSE(empty.lookup_asset("/index.html").has_value());
}

TEST(AssetCatalogue, AKeyOnAnotherKeysSlotIsNotFound) {
  // Two entries, one pair: find a key of the same length that lands on "/a.js"'s slot.
  const auto hash = catalogue::find_perfect_hash(std::vector<std::string>{"/a.js", "/b.js"});
  ASSERT_TRUE(hash.has_value());
  const auto a = catalogue::brotli_compress(bytes_of("a"));
  const auto b = catalogue::brotli_compress(bytes_of("b"));
  AssetEntry entries[2];
  entries[hash->slot_of_key[0]] = {"/a.js", a};
  entries[hash->slot_of_key[1]] = {"/b.js", b};
  const AssetCatalogue c(hash->displacements, entries, hash->seed);
  EXPECT_EQ(text_of(*c.lookup_asset("/a.js")), "a");
  // Of the 24 keys "/c.js" to "/z.js", those hashing to "/a.js"'s slot must miss, which only a
  // comparison with the stored path can ensure. probed > 0 shows that at least one such key was
  // tried.
  int probed = 0;
  for (char ch = 'c'; ch <= 'z'; ++ch) {
    const std::string key = std::string("/") + ch + ".js";
    if (asset_slot(key, hash->seed, hash->displacements, 2) != hash->slot_of_key[0]) continue;
    EXPECT_FALSE(c.lookup_asset(key).has_value()) << key;
    ++probed;
  }
  EXPECT_GT(probed, 0);
}

TEST(AssetCatalogue, ADamagedStreamCountsAsMissing) {
  const auto good = catalogue::brotli_compress(bytes_of(std::string(5000, 'x') + "tail"));
  // Three streams: the good one without its last two bytes, bytes that are no valid stream, and
  // the good one with an extra zero byte after it. Each must count as missing, so a stream has to
  // decode completely with nothing left over.
  std::vector<std::uint8_t> truncated(good.begin(), good.end() - 2);
  std::vector<std::uint8_t> garbage = {0xff, 0xff, 0xff, 0xff};
  std::vector<std::uint8_t> trailing = good;
  trailing.push_back(0);
  for (const auto* stream : {&truncated, &garbage, &trailing}) {
    const AssetEntry entries[] = {{"/x", *stream}};
    const Displacement pairs[] = {{0, 0}};
    const AssetCatalogue c(pairs, entries, 7);
    EXPECT_FALSE(c.lookup_asset("/x").has_value()) << stream->size();
  }
}

TEST(CatalogueBuilder, GivesEveryKeyOfALargeSetItsOwnSlot) {
  std::vector<std::string> keys;
  for (int i = 0; i < 500; ++i) keys.push_back("/_app/immutable/chunks/" + std::to_string(i * 7919) + ".js");
  const auto hash = catalogue::find_perfect_hash(keys);
  ASSERT_TRUE(hash.has_value());
  // 500 keys get 100 pairs here, one per five keys.
  EXPECT_EQ(hash->displacements.size(), 100u);
  std::set<std::size_t> slots;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const std::size_t slot = asset_slot(keys[i], hash->seed, hash->displacements, keys.size());
    EXPECT_EQ(slot, hash->slot_of_key[i]) << keys[i];
    slots.insert(slot);
  }
  // 500 distinct slots for 500 keys: the hash is perfect for this set.
  EXPECT_EQ(slots.size(), keys.size());
}

TEST(CatalogueBuilder, RefusesDuplicateAndEmptyKeyLists) {
  EXPECT_FALSE(catalogue::find_perfect_hash(std::vector<std::string>{"/a", "/a"}).has_value());
  EXPECT_FALSE(catalogue::find_perfect_hash(std::vector<std::string>{}).has_value());
}

TEST(CatalogueBuilder, StreamsDeclareA22BitWindowAndRoundTrip) {
  const std::string text(100000, 'q');
  const auto stream = catalogue::brotli_compress(bytes_of(text));
  // 100,000 repeated bytes round-trip. The check after this reads the low nibble, 0x0b = 1011 in
  // binary: bit 0 is the 1 and bits 1–3 hold 101 = 5.
  EXPECT_EQ(text_of(*brotli_decode(stream)), text);
  // The header's first four bits code WBITS: a 1, then 22 - 17 = 5 in three bits.
  EXPECT_EQ(stream[0] & 0x0f, 0x0b) << static_cast<int>(stream[0]);
}

}  // namespace
}  // namespace tallyvane
