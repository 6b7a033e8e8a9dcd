/*
 * Builds and takes apart the fixed-layout texts that pair a face with a device font, and turns a
 * list of them into the context's table. StoreSubstitutionEntries drives the storing: it asks the
 * context for the first device font, counts the pairs that differ from it, allocates a zeroed
 * block of that size, fills it and hands it over. Counting and writing must see the same entries
 * and the same first device font, since the count alone sizes the block. The event callback stands
 * apart and only sets the greyed state of the device-font list.
 */
#include "code64/common/store/font_substitution.h"

#include <algorithm>

#include "code64/common/core/devmode_history.h"
#include "code64/common/store/printer_font_lists.h"
#include "code64/common/core/dialog_pages.h"
#include "code64/common/core/extension_modules.h"
#include "code64/common/core/page_ids.h"
#include "code64/common/devmode/devmode_layout.h"
#include "platform/kernel/kernel.h"

namespace {

// The page that edits a document's own table, and the device-font list of
// both substitution pages.
constexpr uint16_t kDeviceFontList = 2384;
// The state field's greyed value 1 (bits 2-3).
constexpr uint16_t kGreyedBits = 0x4;

constexpr std::u16string_view kSeparator = u" > ";
static_assert(kSubstitutionFacePadding + kSeparator.size() == kSubstitutionDeviceOffset);
static_assert(kSubstitutionNameChars == kFontNameChars);
static_assert(kSubstitutionPairBytes == 2 * kSubstitutionNameChars * 2);

// The result is a view into `text`, so it is valid only as long as the caller's text.
std::u16string_view Prefix(std::u16string_view text, size_t length) {
  return text.substr(0, std::min(text.size(), length));
}

// A name field of a record: at most 32 characters, little-endian, the rest
// left as the zero-filled block has it.
void WriteNameField(uint8_t* field, std::u16string_view name) {
  // The cut keeps the write inside the field. A name of exactly 32 characters fills it and leaves
  // no terminating NUL.
  name = Prefix(name, kSubstitutionNameChars);
  for (size_t i = 0; i < name.size(); ++i) {
    field[2 * i] = static_cast<uint8_t>(name[i] & 0xFF);
    field[2 * i + 1] = static_cast<uint8_t>(name[i] >> 8);
  }
}

}  // namespace

std::u16string ComposeSubstitutionEntry(std::u16string_view face, std::u16string_view device) {
  std::u16string entry(Prefix(face, kSubstitutionFacePadding));
  // A short face grows and a long one was already cut, so the length is exactly 31 here: "Arial"
  // gets 26 blanks and its device font lands at 31 + 3 = 34.
  entry.resize(kSubstitutionFacePadding, u' ');
  entry += kSeparator;
  entry += Prefix(device, kSubstitutionNameChars);
  return entry;
}

std::u16string_view SubstitutionEntryFacePart(std::u16string_view entry) {
  return Prefix(entry, kSubstitutionFacePartChars);
}

std::u16string_view SubstitutionEntryFace(std::u16string_view entry) {
  // The part also holds the separator's leading blank, so for "Arial" 27 blanks are dropped. A
  // part of blanks only ends up empty.
  std::u16string_view face = SubstitutionEntryFacePart(entry);
  while (!face.empty() && face.back() == u' ') face.remove_suffix(1);
  return face;
}

std::u16string_view SubstitutionEntryDevice(std::u16string_view entry) {
  return entry.size() > kSubstitutionDeviceOffset ? entry.substr(kSubstitutionDeviceOffset) : std::u16string_view{};
}

std::u16string ReplaceSubstitutionEntryDevice(std::u16string_view entry, std::u16string_view device) {
  std::u16string replaced(Prefix(entry, kSubstitutionDeviceOffset));
  // Only blanks are added, not the " > ": an entry of 10 characters gets 24 of them.
  replaced.resize(kSubstitutionDeviceOffset, u' ');
  replaced += Prefix(device, kSubstitutionNameChars);
  return replaced;
}

int32_t CountSubstitutionPairs(std::span<const std::u16string> entries, std::u16string_view first_device) {
  int32_t count = 0;
  for (const std::u16string& entry : entries) {
    if (count == INT16_MAX) break;
    if (SubstitutionEntryDevice(entry) != first_device) ++count;
  }
  return count;
}

void WriteSubstitutionPairs(std::span<const std::u16string> entries, std::u16string_view first_device,
                            uint8_t* records) {
  const int32_t count = CountSubstitutionPairs(entries, first_device);
  int32_t written = 0;
  for (const std::u16string& entry : entries) {
    // Matters when the count was capped at INT16_MAX: a further differing entry would be written
    // past the block.
    if (written == count) break;
    const std::u16string_view device = SubstitutionEntryDevice(entry);
    if (device == first_device) continue;
    uint8_t* record = records + static_cast<size_t>(written) * kSubstitutionPairBytes;
    // With 128 bytes to a record the face goes to byte 0 and the device font to byte 64; the third
    // record starts at byte 256.
    WriteNameField(record, SubstitutionEntryFace(entry));
    WriteNameField(record + kSubstitutionPairBytes / 2, device);
    ++written;
  }
}

bool StoreSubstitutionEntries(DriverContext* context, std::span<const std::u16string> entries) {
  if (context == nullptr) return false;
  const std::u16string first_device = GetDeviceFontName(context, 0);
  const int32_t count = CountSubstitutionPairs(entries, first_device);
  // An empty table still gets a block: without records the table would be
  // reloaded from the model's default.
  const size_t bytes = static_cast<size_t>(std::max<int32_t>(count, 1)) * kSubstitutionPairBytes;
  // The zero fill is what pads the names, because WriteNameField leaves the tail of a field
  // untouched.
  auto* records = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes));
  if (records == nullptr) return false;
  WriteSubstitutionPairs(entries, first_device, records);
  return SetFontSubstitutionTable(context, count, records);
}

int32_t FontSubstitutionEvents(DriverContext* context, uint32_t event_code, void* argument, void* /*private_data*/) {
  if (event_code != kEventGreyedState || argument == nullptr) return 0;
  auto* record = static_cast<GreyedStateEventRecord*>(argument);
  DialogItem* control = record->dialog_item;
  if (control == nullptr || control->control_id != kDeviceFontList) return 0;
  const bool user_page = record->page != nullptr && record->page->page_id == kPageUserSubstitution;
  if (user_page || (context != nullptr && GetCallSrc(context) == 0)) {
    // Clearing the mask first replaces an earlier greyed value while the other state bits stay.
    control->state = static_cast<uint16_t>((control->state & ~kDialogItemGreyedMask) | kGreyedBits);
    record->handled = 1;
  }
  return 1;
}
