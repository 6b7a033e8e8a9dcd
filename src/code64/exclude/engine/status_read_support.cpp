/*
 * Answers the questions a status reader has before it fills a record and converts what it finds.
 * ServedVersion comes first, because the size it returns bounds the record view and a result of 0
 * ends the read. Capability questions go through AskCapability, which calls a row's handler only
 * after the id, row and item checks pass. Texts travel from item to UTF-16 to ANSI and then into a
 * fixed field by one of the two Put functions. Nothing is kept here between calls; the state lives
 * in the context.
 */
#include "code64/exclude/engine/status_read_support.h"

#include <climits>
#include <vector>

#include "code64/common/core/item_access.h"
#include "code64/exclude/engine/status_engine.h"
#include "code64/exclude/frame/api_frame.h"
#include "code64/exclude/frame/api_state.h"
#include "code64/exclude/frame/capability_table.h"
#include "code64/exclude/records/status_tables.h"
#include "code64/exclude/support/api_queries.h"

namespace status_read {

namespace {

// The extended capabilities whose row item must be usable for the API, as
// the capability dispatcher tests them.
constexpr uint32_t kFirstItemGatedExtendedCap = 262;
constexpr uint32_t kLastItemGatedExtendedCap = 269;
// A capability list longer than this is not believed.
constexpr int32_t kCapabilityListLimit = 4096;

}  // namespace

int32_t Get(DriverContext* context, ItemNumber item) { return static_cast<int32_t>(GetItemValue(context, item)); }
int32_t GetMapped(DriverContext* context, ItemNumber item) {
  return static_cast<int32_t>(GetItemValueMapped(context, item));
}
int32_t TenthMm(int32_t value) { return ToDisplayUnits(kUnitTenthMillimetre, value, 1200); }
int32_t DisplayLength(DriverContext* context, int32_t value) { return GetDisplayLength(context, 0, value); }
int32_t TenthMillimetresAsDisplayLength(DriverContext* context, int32_t tenths) {
  if (IsMetricUnit(context)) return tenths;
  // The conversion works on the magnitude and the sign is put back afterwards, so -100 and 100
  // give lengths of equal size. INT32_MIN has no positive counterpart, so INT32_MAX stands in for
  // it.
  const int32_t magnitude = tenths < 0 ? (tenths == INT32_MIN ? INT32_MAX : -tenths) : tenths;
  const int32_t shown = DisplayLength(context, FromDisplayUnits(kUnitTenthMillimetre, magnitude, 1200));
  return tenths < 0 ? -shown : shown;
}

void SetError(DriverContext* context, int32_t code) { SetContextApiLastError(context, code); }

int32_t AskCapability(DriverContext* context, uint32_t id) {
  if (IsApiIdSupported(0, id) == 0) return 0;
  const CapabilityRow* row = GetCapsRow(id);
  if (row == nullptr || row->enabled == 0 || row->handler == nullptr) return 0;
  if (id >= kFirstItemGatedExtendedCap && id <= kLastItemGatedExtendedCap &&
      IsItemUsableForApi(context, row->primary_item) == 0) {
    // This is the same answer as for an unsupported id, so callers cannot tell the two apart.
    return 0;
  }
  return row->handler(context, id, nullptr);
}

bool CapabilityOffers(DriverContext* context, uint32_t id) {
  const int32_t answer = AskCapability(context, id);
  return answer != -1 && answer != 0;
}

int32_t ReadCapabilityList(DriverContext* context, uint32_t id, int32_t* values, int32_t capacity) {
  const int32_t count = AskCapability(context, id);
  if (count <= 0 || count > kCapabilityListLimit || values == nullptr || capacity <= 0) return 0;
  // The handler fills as many entries as it counts now: give it room for
  // the largest list believed, and keep no more than both passes agree on.
  std::vector<int32_t> list(static_cast<size_t>(kCapabilityListLimit), 0);
  // No null check is needed: a positive count can only have come from a row with a handler.
  const CapabilityRow* row = GetCapsRow(id);
  const int32_t filled = row->handler(context, id, list.data());
  if (filled <= 0) return 0;
  // With 12 counted, 10 filled and room for 8, 8 are kept; with room for 20, 10 are kept.
  const int32_t kept = std::min({filled, count, capacity});
  std::copy_n(list.begin(), kept, values);
  return kept;
}

uint32_t ServedVersion(DriverContext* context, int32_t status_id, uint32_t asked, uint32_t* size) {
  const tqdxdrv::RecordVersionChoice choice =
      tqdxdrv::ChooseRecordVersion(status_id, asked, GetActiveApiVersion(), tqdxdrv::RecordUse::Read);
  if (choice.version == 0) {
    SetError(context, kStatusErrorNewerRecord);
    return 0;
  }
  // The size is written only on success, so after a 0 the caller's variable still has its old
  // value.
  if (size != nullptr) *size = choice.size;
  return choice.version;
}

std::string ToAnsi(std::u16string_view text) {
  if (text.empty()) return {};
  // The cap keeps the cast to int in range; a longer text is cut before conversion.
  const auto length = static_cast<int>(std::min<size_t>(text.size(), 0x7FFFFFF));
  // The first call has no buffer and only measures; the second converts into exactly that many
  // bytes.
  const int needed = WideCharToMultiByte(CP_ACP, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return {};
  std::string out(static_cast<size_t>(needed), '\0');
  const int written = WideCharToMultiByte(CP_ACP, 0, text.data(), length, out.data(), needed, nullptr, nullptr);
  out.resize(written > 0 ? static_cast<size_t>(written) : 0);
  // A text ends at its first NUL.
  if (const size_t nul = out.find('\0'); nul != std::string::npos) out.resize(nul);
  return out;
}

std::string ItemAnsiText(DriverContext* context, ItemNumber item) {
  std::u16string wide = GetItemTextByNumber(context, item);
  std::string text = ToAnsi(wide);
  // The UTF-16 copy is wiped here, but the returned ANSI text is the caller's to wipe.
  Wipe(wide);
  return text;
}

bool PutWholeText(char* field, size_t width, std::string_view text) {
  if (field == nullptr || width == 0) return false;
  // One byte is reserved for the NUL: a field of 8 takes 7 bytes of text, while 8 bytes leave it
  // all zeros.
  const bool fits = text.size() < width;
  const size_t kept = fits ? text.size() : 0;
  if (kept > 0) std::memcpy(field, text.data(), kept);
  std::memset(field + kept, 0, width - kept);
  return fits;
}

bool PutTextIfFits(char* field, size_t width, std::string_view text, size_t max_chars) {
  if (field == nullptr || width == 0 || text.empty() || text.size() > max_chars || text.size() >= width) return false;
  std::memcpy(field, text.data(), text.size());
  field[text.size()] = 0;
  return true;
}

void Wipe(std::string& text) {
  // The wipe must come before clear, which sets the size to 0 and would leave nothing to
  // overwrite.
  SecureZeroMemory(text.data(), text.size());
  text.clear();
}

void Wipe(std::u16string& text) {
  SecureZeroMemory(text.data(), text.size() * sizeof(char16_t));
  text.clear();
}

std::string WithLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A backslash at the very end, or before another character, is copied as it is. There is no
    // escape for the backslash itself, so two backslashes and an n give one backslash and a line
    // break.
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
      out += "\r\n";
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace status_read
