// The sweep's value table against the client's record fields and the
// capability table: a field or capability the sweep names but no record or
// capability has would drop its values without a word, so every name must
// resolve, each range's capabilities answer a number, each list's
// capability a list, and every word set beside a value names a field of
// the status's record that takes it.
#include "sweep_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "code64/exclude/records/caps_records.h"
#include "code64/exclude/records/status_records.h"
#include "record_fields.h"

namespace tqdx::test {
namespace {

using tqdxclient::SweepField;
using tqdxclient::SweepSource;

// The FIELD=VALUE words of a `with` text.
std::vector<std::string> Words(const char* text) {
  std::vector<std::string> words;
  const std::string all = text != nullptr ? text : "";
  for (size_t at = 0; at < all.size();) {
    const size_t end = std::min(all.find(' ', at), all.size());
    if (end > at) words.push_back(all.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

void ExpectWordsFit(int32_t id, const char* text) {
  for (const std::string& word : Words(text)) {
    SCOPED_TRACE(word);
    const size_t equals = word.find('=');
    ASSERT_NE(equals, std::string::npos);
    const tqdxclient::RecordField* field = tqdxclient::FindRecordField(id, word.substr(0, equals));
    ASSERT_NE(field, nullptr);
    std::vector<uint8_t> record(1024, 0);
    EXPECT_EQ(tqdxclient::WriteRecordField(record.data(), *field, word.substr(equals + 1)), "");
  }
}

TEST(SweepValues, EveryNameResolvesToAFieldAndACapabilityOfItsKind) {
  int swept = 0;
  for (const tqdxdrv::StatusIdName& status : tqdxdrv::kStatusIdNames) {
    const auto id = static_cast<int32_t>(status.id);
    for (const SweepField& sweep : tqdxclient::SweepFieldsOf(id)) {
      SCOPED_TRACE(std::string(status.name) + " " + sweep.field);
      ++swept;
      EXPECT_EQ(sweep.status, id);
      const tqdxclient::RecordField* field = tqdxclient::FindRecordField(id, sweep.field);
      ASSERT_NE(field, nullptr);
      EXPECT_NE(field->use, tqdxclient::FieldUse::ReadOnly);
      ExpectWordsFit(id, sweep.with);
      ExpectWordsFit(id, sweep.special_with);
      switch (sweep.source) {
        case SweepSource::kList: {
          const tqdxdrv::CapsDescriptor* list = tqdxdrv::FindCapsDescriptorByName(sweep.list);
          ASSERT_NE(list, nullptr);
          EXPECT_EQ(list->form, tqdxdrv::CapsForm::kValueList);
          break;
        }
        case SweepSource::kRange:
          for (const char* end : {sweep.low, sweep.high}) {
            if (end == nullptr) continue;
            const tqdxdrv::CapsDescriptor* bound = tqdxdrv::FindCapsDescriptorByName(end);
            ASSERT_NE(bound, nullptr) << end;
            EXPECT_NE(bound->form, tqdxdrv::CapsForm::kValueList) << end;
            EXPECT_NE(bound->form, tqdxdrv::CapsForm::kNameList) << end;
          }
          EXPECT_NE(sweep.high, nullptr);
          break;
        case SweepSource::kFixed:
          EXPECT_FALSE(sweep.fixed.empty());
          break;
        case SweepSource::kSwitch:
          break;
      }
      // A function switch set beside a value, or a 0 that means "off",
      // needs the record's switch field.
      if (sweep.zero_is_off) {
        EXPECT_NE(tqdxclient::FindRecordField(id, "function_switch"), nullptr);
      }
    }
  }
  EXPECT_GT(swept, 0);
  // An id without a status has no fields.
  EXPECT_TRUE(tqdxclient::SweepFieldsOf(0).empty());
  EXPECT_TRUE(tqdxclient::SweepFieldsOf(300).empty());
}

}  // namespace
}  // namespace tqdx::test
