#include "code64/gr64/pdev_reset.h"

#include <cstring>

#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/gr64/glyphs.h"
#include "code64/gr64/job_identity.h"
#include "code64/gr64/pdev.h"
#include "item_numbers.h"

namespace {

// What of an item's field a reset takes back from the new settings.
enum class Take {
  kField,      // the whole field
  kBit,        // only the item's bit
  kByteOfBit,  // the byte that holds the item's bit
};

struct TakenField {
  ItemNumber item;
  Take take;
};

// Fields of the new settings that hold for the page even when the
// document's first settings are carried over, in the order they are taken.
constexpr TakenField kPageFields[] = {
    {items::tdmExtPrintArea, Take::kField}, {items::dmOrientation, Take::kField},
    {items::dmPaperSize, Take::kField},     {items::dmCopies, Take::kField},
    {items::tdmScaleH, Take::kField},       {items::tdmScaleV, Take::kField},
};
// Taken as well when the carried output paper is the custom slot.
constexpr TakenField kCustomOutputFields[] = {
    {items::tdmOutPaperSize, Take::kField}, {items::dmDefaultSource, Take::kField},
    {items::dmMediaType, Take::kField},     {items::tdmMediaType, Take::kField},
    {items::tdmOutputTrayID, Take::kField},
};
constexpr TakenField kQualityFields[] = {
    {items::tdmImagePrint, Take::kField},
    {items::tdmColorProcess, Take::kField},
    {items::tdmExtOutputEMFSpool, Take::kBit},
    {items::tdmColorMatching, Take::kField},
    {items::tdmColorMatchingMode, Take::kField},
    {items::tdmICMType, Take::kField},
    {items::tdmICMIntent, Take::kField},
    {items::tdmAdjustMode, Take::kField},
    {items::tdmAdjustObject, Take::kField},
    {items::tdmColorMode, Take::kField},
    {items::tdmCharBlack, Take::kField},  // a byte of its own
    {items::tdmAutoCorrectPhoto, Take::kField},
    {items::tdmDitherType, Take::kField},
    {items::tdmBrightness, Take::kField},
    {items::tdmContrast, Take::kField},
    {items::tdmSaturation, Take::kField},
    {items::tdmColorBalanceR, Take::kField},
    {items::tdmColorBalanceG, Take::kField},
    {items::tdmColorBalanceB, Take::kField},
    {items::tdmPlaneUseCMYKCyan, Take::kByteOfBit},
    {items::tdmDstResolutionBoth, Take::kField},
    {items::tdmQualityFuncEcoColor, Take::kField},  // the word of the quality-function bits
    {items::tdmUseUserMacro, Take::kField},
    {items::tdmPrintMacro, Take::kField},
    {items::tdmBalanceMacro, Take::kField},
    {items::tdmUserPrintMacro, Take::kField},
    {items::tdmTTFont, Take::kBit},
    {items::tdmResBorder, Take::kBit},
    {items::tdmSmoothing, Take::kBit},
    {items::tdmExtOutputprinterSide, Take::kBit},
    {items::tdmCosmeticLine, Take::kBit},
    {items::tdmFuncSelectTonerSave, Take::kBit},
    {items::tdmTonerSave, Take::kField},
    {items::tdmTonerSaveDensityType, Take::kField},
    {items::tdmTonerSaveDensityText, Take::kField},
    {items::tdmTonerSaveDensityLine, Take::kField},
    {items::tdmTonerSaveDensityImage, Take::kField},
};

// The custom output-paper slot.
constexpr int32_t kCustomOutputPaper = 1024;
// The duplex switch: bit 3 of the word at byte 436.
constexpr uint32_t kDuplexWord = 436;
constexpr uint8_t kDuplexBit = 0x08;

constexpr char kSignature[] = "TQDX";

bool IsWholeDevmode(const uint8_t* copy, uint32_t size) {
  return copy != nullptr && size >= kOutwardDevmodeSize &&
         std::memcmp(copy + devmode_at::kSignature, kSignature, 4) == 0;
}

int16_t Le16At(const uint8_t* bytes, uint32_t at) { return static_cast<int16_t>(LoadLe16(bytes + at)); }

void TakeField(const TakenField& field, const uint8_t* from, uint8_t* to) {
  const ItemDescriptor* descriptor = FindItem(nullptr, field.item);
  if (descriptor == nullptr || SectionOf(descriptor->size_type) != 1) return;
  const uint64_t offset = descriptor->offset;
  const uint32_t size = FieldSizeOf(descriptor->size_type);
  if (size == 0 || offset + size > kOutwardDevmodeSize) return;
  const uint32_t type = TypeCodeOf(descriptor->size_type);
  if (field.take == Take::kField || !IsBitType(type)) {
    std::memcpy(to + offset, from + offset, size);
    return;
  }
  const uint32_t index = type - kTypeFirstBit;
  const uint64_t at = offset + index / 8;
  if (index / 8 >= size) return;
  if (field.take == Take::kByteOfBit) {
    to[at] = from[at];
    return;
  }
  const auto mask = static_cast<uint8_t>(1u << (index % 8));
  to[at] = static_cast<uint8_t>((to[at] & ~mask) | (from[at] & mask));
}

template <size_t N>
void TakeFields(const TakenField (&fields)[N], const uint8_t* from, uint8_t* to) {
  for (const TakenField& field : fields) TakeField(field, from, to);
}

void CopyItem(DriverContext* from, DriverContext* to, ItemNumber item) {
  ItemDescriptor* source = FindItem(from, item);
  ItemDescriptor* target = FindItem(to, item);
  if (source == nullptr || target == nullptr || GetItemFieldAddress(from, source) == nullptr) return;
  WriteItemField(to, target, ReadItemField(from, source));
}

}  // namespace

bool CompareSettingsForReset(const uint8_t* old_copy, uint32_t old_size, const uint8_t* new_copy,
                             uint32_t new_size, uint8_t* result) {
  if (result == nullptr || !IsWholeDevmode(old_copy, old_size) || !IsWholeDevmode(new_copy, new_size)) return false;
  const auto color = offsetof(DEVMODEW, dmColor);
  const auto quality = offsetof(DEVMODEW, dmPrintQuality);
  if (Le16At(old_copy, color) != Le16At(new_copy, color) || Le16At(old_copy, quality) != Le16At(new_copy, quality) ||
      (old_copy[kDuplexWord] & kDuplexBit) != (new_copy[kDuplexWord] & kDuplexBit)) {
    return false;
  }
  if (result != old_copy) std::memmove(result, old_copy, old_size);
  TakeFields(kPageFields, new_copy, result);
  const ItemDescriptor* out_paper = FindItem(nullptr, items::tdmOutPaperSize);
  if (out_paper != nullptr && Le16At(result, static_cast<uint32_t>(out_paper->offset)) == kCustomOutputPaper) {
    TakeFields(kCustomOutputFields, new_copy, result);
  }
  TakeFields(kQualityFields, new_copy, result);
  return true;
}

void CopyJobIdentityItems(Pdev* from, Pdev* to) {
  DriverContext* source = from->context;
  DriverContext* target = to->context;
  const bool long_passwords = HasModelFeature(kFeatureLongJobPasswords) != 0;
  CopyItem(source, target, items::tdmUserCode);
  CopyItem(source, target, items::tdmOwnerName);
  CopyItem(source, target, long_passwords ? items::wdmJOBPassword : items::tdmJOBPassword);
  CopyItem(source, target, items::tdmUserID);
  CopyItem(source, target, items::tdmDocumentName);
  CopyItem(source, target, items::tdmTelNo);
  CopyItem(source, target, items::tdmTelLine);
  CopyItem(source, target, long_passwords ? items::wdmStoredPassword : items::tdmStoredPassword);
  if (IsFeatureGroupEnabled(target, 0, 0)) {
    CopyItem(source, target, items::wdmAuthenticationUserName);
    CopyItem(source, target, items::wdmAuthenticationNetworkKey);
    CopyItem(source, target, items::wdmAuthenticationPassword);
  }
}

BOOL DrvResetPDEV(DHPDEV dhpdevOld, DHPDEV dhpdevNew) {
  Pdev* old_pdev = CheckedPdev(dhpdevOld);
  Pdev* new_pdev = CheckedPdev(dhpdevNew);
  if (old_pdev == nullptr || new_pdev == nullptr) return FALSE;
  if ((old_pdev->flags & kPdevDocumentStarted) == 0) return TRUE;

  // What the old device collected so far goes out on its channel first.
  if (!FlushRecordBlocks(old_pdev->writer)) return FALSE;

  new_pdev->page_counter = old_pdev->page_counter;
  old_pdev->flags |= kPdevResetCarried;
  new_pdev->flags |= kPdevResetCarried | kPdevDocumentStarted;
  new_pdev->job_id = old_pdev->job_id;

  ResetRecordWriter(new_pdev->writer);
  const OutputChannel& from = old_pdev->channel;
  OutputChannel& to = new_pdev->channel;
  to.library = from.library;
  to.channel = from.channel;
  to.write = from.write;
  to.start_page = from.start_page;
  to.end_page = from.end_page;
  to.end_document = from.end_document;
  to.close = from.close;
  to.filter_in_use = from.filter_in_use;
  to.filter = from.filter;
  to.get_interface = from.get_interface;
  to.dispose_interface = from.dispose_interface;
  ConnectRecordSink(new_pdev);
  old_pdev->channel_handed_on = 1;

  if (old_pdev->job_name != nullptr && old_pdev->job_name_length != 0) {
    auto* name = static_cast<uint8_t*>(PdevAlloc(new_pdev->pool, old_pdev->job_name_length + 1u));
    if (name != nullptr) {
      std::memcpy(name, old_pdev->job_name, old_pdev->job_name_length);
      name[old_pdev->job_name_length] = 0;
      if (new_pdev->job_name != nullptr) PdevFree(new_pdev->pool, new_pdev->job_name);
      new_pdev->job_name = name;
      new_pdev->job_name_length = old_pdev->job_name_length;
    }
  }
  new_pdev->color_transforms[0] = old_pdev->color_transforms[0];
  new_pdev->color_transforms[1] = old_pdev->color_transforms[1];
  if (new_pdev->raster_mode != 0) CopyJobIdentityItems(old_pdev, new_pdev);

  ClearGlyphCache(old_pdev);
  new_pdev->glyph_cache.generation = old_pdev->glyph_cache.generation;
  // The printer keeps the clip of the old device's last page.
  if (old_pdev->clip_cache != nullptr && new_pdev->clip_cache != nullptr) {
    new_pdev->clip_cache->kind = old_pdev->clip_cache->kind;
  }

  new_pdev->take_over = old_pdev->take_over;
  if (new_pdev->take_over != 0 && old_pdev->settings_copy != nullptr) {
    auto* carried = static_cast<uint8_t*>(PdevAlloc(new_pdev->pool, old_pdev->settings_copy_size));
    if (carried != nullptr &&
        CompareSettingsForReset(old_pdev->settings_copy, old_pdev->settings_copy_size, new_pdev->settings_copy,
                                new_pdev->settings_copy_size, carried)) {
      if (new_pdev->settings_copy != nullptr) PdevFree(new_pdev->pool, new_pdev->settings_copy);
      new_pdev->settings_copy = carried;
      new_pdev->settings_copy_size = old_pdev->settings_copy_size;
      new_pdev->job_merge = old_pdev->job_merge;
      new_pdev->print_method = old_pdev->print_method;
    } else if (carried != nullptr) {
      PdevFree(new_pdev->pool, carried);
    }
  }
  return TRUE;
}
