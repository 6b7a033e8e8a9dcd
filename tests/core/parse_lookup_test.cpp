// The integer-keyed lookup of the description compiler's parse index: it
// answers what a node-based map answers through growth and removals,
// including removals inside probe runs that wrap around the end of the
// array, and it keeps the first value entered under a key.
#include "code64/common/model/parse_lookup.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

namespace {

// Random entries and removals against a node-based map. Each case draws its
// keys from a pool of a different size and shape, so that the tables run at
// different loads and the keys meet in long probe runs (few distinct keys
// spread by the hash over a small array) or many short ones.
TEST(ParseLookupTest, AnswersAsANodeBasedMapThroughGrowthAndRemovals) {
  struct Case {
    const char* name;
    uint64_t pool;    // keys drawn from [0, pool) times the stride
    uint64_t stride;  // 1: consecutive numbers; 16: aligned addresses
    int operations;
    int erase_percent;
  };
  const Case cases[] = {
      {"few keys, many removals", 24, 1, 20000, 45},
      {"consecutive numbers", 5000, 1, 40000, 30},
      {"aligned addresses", 5000, 16, 40000, 30},
      {"growth only", 100000, 1, 30000, 0},
      {"high keys", 3000, uint64_t{1} << 40, 20000, 35},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937_64 random(4500);
    ParseLookup<uint64_t, uint32_t> lookup;
    std::unordered_map<uint64_t, uint32_t> reference;
    for (int op = 0; op < c.operations; ++op) {
      const uint64_t key = (random() % c.pool) * c.stride;
      if (static_cast<int>(random() % 100) < c.erase_percent) {
        ASSERT_EQ(lookup.Erase(key), reference.erase(key) == 1) << op;
      } else {
        const auto value = static_cast<uint32_t>(op);
        const auto [entered, fresh] = lookup.Emplace(key, value);
        const auto [expected, expected_fresh] = reference.emplace(key, value);
        ASSERT_EQ(fresh, expected_fresh) << op;
        ASSERT_EQ(*entered, expected->second) << op;  // the first value stays
      }
      ASSERT_EQ(lookup.size(), reference.size()) << op;
    }
    // Every key of the pool is found exactly when the map has it.
    for (uint64_t k = 0; k < c.pool; ++k) {
      const uint64_t key = k * c.stride;
      const auto expected = reference.find(key);
      const uint32_t* found = lookup.Find(key);
      if (expected == reference.end()) {
        EXPECT_EQ(found, nullptr) << key;
      } else {
        ASSERT_NE(found, nullptr) << key;
        EXPECT_EQ(*found, expected->second) << key;
      }
    }
  }
}

TEST(ParseLookupTest, EmptyTableFindsNothingAndAnEmptiedOneTakesKeysAgain) {
  ParseLookup<uint32_t, int> lookup;
  EXPECT_EQ(lookup.Find(0), nullptr);
  EXPECT_FALSE(lookup.Erase(0));
  // Key 0 is a key like any other (there is no reserved empty key).
  EXPECT_TRUE(lookup.Emplace(0, 7).second);
  EXPECT_TRUE(lookup.Emplace(~uint32_t{0}, 8).second);
  ASSERT_NE(lookup.Find(0), nullptr);
  EXPECT_EQ(*lookup.Find(0), 7);
  EXPECT_EQ(*lookup.Find(~uint32_t{0}), 8);
  // The answer of Emplace changes the entry in place.
  *lookup.Emplace(0, 99).first += 1;
  EXPECT_EQ(*lookup.Find(0), 8);
  EXPECT_TRUE(lookup.Erase(0));
  EXPECT_TRUE(lookup.Erase(~uint32_t{0}));
  EXPECT_EQ(lookup.size(), 0u);
  EXPECT_EQ(lookup.Find(0), nullptr);
  EXPECT_TRUE(lookup.Emplace(0, 1).second);
  EXPECT_EQ(*lookup.Find(0), 1);
}

}  // namespace
