// The values the sweep sets on each status: the record field that takes
// them and where the printer lists them (a value list of a capability, the
// two ends of a numeric range two capabilities bound, or the on and off of
// a switch), with the fields a value needs beside it (a function switch, a
// scale type).
#pragma once

#include <cstdint>
#include <span>

namespace tqdxclient {

enum class SweepSource : uint8_t {
  kList,    // every entry of capability `list`
  kRange,   // the answers of capabilities `low` and `high` (the first or second half of a short pair)
  kSwitch,  // 0 and 1
  kFixed,   // the values `fixed` holds
};

inline constexpr int32_t kNoSpecialValue = INT32_MIN;

struct SweepField {
  int32_t status;
  const char* field;  // the record field that takes the value
  SweepSource source;
  const char* list = nullptr;  // kList: the capability's name
  const char* low = nullptr;   // kRange: the capabilities of the two ends
  const char* high = nullptr;
  int pair_half = 0;  // kRange over short pairs: 0 the first value, 1 the second
  std::span<const int32_t> fixed = {};
  // FIELD=VALUE words set with every value, e.g. the function switch.
  const char* with = nullptr;
  // A value 0 means "off": it is set with the function switch 0 instead.
  bool zero_is_off = false;
  // The value `special` also takes the FIELD=VALUE words of `special_with`
  // (a custom paper size takes its width and length).
  int32_t special = kNoSpecialValue;
  const char* special_with = nullptr;
  // A listed value the sweep leaves out, or kNoSpecialValue.
  int32_t skip = kNoSpecialValue;
};

// The fields the sweep walks for status `id`; empty when the sweep only
// sets the status back to what it read.
std::span<const SweepField> SweepFieldsOf(int32_t id);

}  // namespace tqdxclient
