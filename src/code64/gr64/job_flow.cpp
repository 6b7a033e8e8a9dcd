#include "code64/gr64/job_flow.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "code64/common/core/environment.h"
#include "code64/common/core/extension_modules.h"
#include "code64/common/core/ini_access.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/devmode_sizes.h"
#include "code64/common/rules/paper_geometry.h"
#include "code64/common/rules/rule_evaluation.h"
#include "code64/common/store/bidi_state.h"
#include "code64/common/store/ink_tints.h"
#include "code64/common/store/job_control_host.h"
#include "code64/common/store/printer_data_store.h"
#include "code64/gr64/clip.h"
#include "code64/gr64/device_bytes.h"
#include "code64/gr64/glyphs.h"
#include "code64/gr64/job_identity.h"
#include "code64/gr64/output_channel.h"
#include "code64/gr64/page_records.h"
#include "code64/gr64/pdev.h"
#include "code64/gr64/shared_services.h"
#include "item_numbers.h"

namespace {

// The anti-copy pattern's fill: one colour, filled with the pattern (the
// plain brush) over whatever lies below.
constexpr uint16_t kOneColour = 1;
constexpr uint16_t kOperationFill = 0;
constexpr uint8_t kRopPatternCopy = 0xF0;
constexpr uint32_t kWhiteInk = 0xFFFFFF;

// With the anti-copy pattern on, the page starts as the pattern prints: a
// plain tint of the pattern's density and colour over the whole printable
// area, which the page's own drawing then covers. As printed the pattern's
// text hides in the tint (the sheet's preview of the printed page shows the
// same), so the tint is all that is drawn.
bool DrawCopyPatternTint(Pdev* pdev) {
  DriverContext* context = pdev->context;
  if (context == nullptr || GetItemValue(context, items::tdmFuncSelectCopyProtect) == 0) return true;
  const COLORREF tint = CopyPatternTint(static_cast<int64_t>(GetItemValue(context, items::tdmCopyProtectDensity)),
                                        static_cast<int64_t>(GetItemValue(context, items::tdmCopyProtectColor)));
  if (tint == kWhiteInk || pdev->printable_width == 0 || pdev->printable_length == 0) return true;
  DeviceBrush& brush = pdev->scratch_brush;
  brush = DeviceBrush{};
  brush.color1 = tint;
  brush.color2 = kWhiteInk;
  ColorSet colors{};
  colors.color_kind = kOneColour;
  colors.color1 = tint;
  colors.color2 = kWhiteInk;
  colors.operation = kOperationFill;
  if (!SetBrush(pdev->writer, brush) || !SetColorSet(pdev->writer, colors) ||
      !SetBackgroundMode(pdev->writer, static_cast<uint8_t>(colors.color_kind)) ||
      !SetRop3(pdev->writer, kRopPatternCopy) || SelectClip(pdev, nullptr) == -1) {
    return false;
  }
  const RecordRect area{0, 0, static_cast<int32_t>(pdev->printable_width),
                        static_cast<int32_t>(pdev->printable_length)};
  return EmitRectangle(pdev->writer, kRectangleFilled, area, area) != nullptr;
}

// Bits of tdmFrontFunc that fit the output to the default output paper.
constexpr int32_t kFitToPaperA = 0x8;
constexpr int32_t kFitToPaperB = 0x20;
// Output papers 1024-1028 are the ones a fit-to-paper setting replaces.
constexpr int32_t kFirstFitPaper = 1024;
constexpr int32_t kLastFitPaper = 1028;
// Extension event sent once the document's settings are fixed up.
constexpr uint32_t kDocumentSettingsEvent = 37;
// Storage passes of the document reload: every class, then the chapter pass
// of class 3.
constexpr int32_t kAllStorageClasses = -1;
constexpr int32_t kChapterClass = 3;
constexpr int32_t kChapterPass = 2;
// The computed condition that asks for the settings record in the job.
constexpr uint16_t kSettingsRecordCondition = 1507;

int32_t Item(DriverContext* context, ItemNumber item) { return static_cast<int32_t>(GetItemValue(context, item)); }

bool IsFitPaper(int32_t paper) { return paper >= kFirstFitPaper && paper <= kLastFitPaper; }

// Duplex with a duplex type that turns the layout: no scaling is added.
bool DuplexTurnsLayout(DriverContext* context) {
  const int32_t type = Item(context, items::tdmDuplexType);
  return Item(context, items::tdmFuncSelectDuplex) != 0 && (type < 1 || type > 3);
}

void SaveOutputPaper(DriverContext* context, SavedOutputPaper* saved) {
  saved->valid = 1;
  saved->out_paper_size = Item(context, items::tdmOutPaperSize);
  saved->select_scale = Item(context, items::tdmFuncSelectScale);
  saved->scale_type = Item(context, items::tdmScaleType);
}

void RestoreOutputPaper(DriverContext* context, const SavedOutputPaper& saved) {
  SetItemValue(context, items::tdmOutPaperSize, static_cast<uint32_t>(saved.out_paper_size));
  SetItemValue(context, items::tdmFuncSelectScale, static_cast<uint32_t>(saved.select_scale));
  SetItemValue(context, items::tdmScaleType, static_cast<uint32_t>(saved.scale_type));
}

void UseDefaultOutputPaper(DriverContext* context) {
  const int32_t paper = GetDefaultOutputPaper(context);
  SetItemValue(context, items::tdmOutPaperSize, static_cast<uint32_t>(paper));
  UpdateOutputPaper(static_cast<int16_t>(paper), items::tdmOutPaperSize, context, context->devmode);
}

// Fit A: the output paper becomes the default output paper when the output
// fits it, scaled to fit unless an N-up or turning duplex layout is chosen.
void FitOutputPaperA(Pdev* pdev) {
  DriverContext* context = pdev->context;
  if (!IsFitPaper(Item(context, items::tdmOutPaperSize))) return;
  if (!IsOutputFitToDefaultPaper(context)) {
    pdev->fit_a.valid = 0;
    return;
  }
  SaveOutputPaper(context, &pdev->fit_a);
  UseDefaultOutputPaper(context);
  if (Item(context, items::tdmFuncSelectNup) == 0 && !DuplexTurnsLayout(context)) {
    SetItemValue(context, items::tdmFuncSelectScale, 1);
    SetItemValue(context, items::tdmScaleType, 2);
  }
}

// Fit B: the document paper, when the default output paper takes it, is
// printed on that paper unless the output already fits.
void FitOutputPaperB(Pdev* pdev) {
  DriverContext* context = pdev->context;
  if (!IsFitPaper(Item(context, items::tdmOutPaperSize))) return;
  if (IsOutputFitToDefaultPaper(context)) {
    pdev->fit_b.valid = 0;
    return;
  }
  SaveOutputPaper(context, &pdev->fit_b);
  if (!IsPaperOfDefaultOutput(context, Item(context, items::dmPaperSize))) return;
  UseDefaultOutputPaper(context);
  const bool scaled_otherwise =
      Item(context, items::tdmFuncSelectScale) != 0 && Item(context, items::tdmScaleType) != 2;
  if (Item(context, items::tdmFuncSelectNup) == 0 && !DuplexTurnsLayout(context) && !scaled_otherwise) {
    SetItemValue(context, items::tdmFuncSelectScale, 1);
    SetItemValue(context, items::tdmScaleType, 1);
  }
}

// The collate setting of the DEVMODE given for the document.
void ApplyCollate(Pdev* pdev) {
  DriverContext* context = pdev->context;
  const DEVMODEW* devmode = reinterpret_cast<const DEVMODEW*>(context->devmode);
  if (devmode == nullptr) return;
  if ((devmode->dmFields & DM_COLLATE) != 0) {
    if (devmode->dmCollate == 1) SetItemValue(context, items::tdmFuncSelectSort, 1);
  } else {
    SetItemValue(context, items::tdmFuncSelectSort, 0);
  }
}

void ApplyDocumentFixUps(Pdev* pdev) {
  DriverContext* context = pdev->context;
  ApplyCollate(pdev);
  // A triple saved for an earlier document must not come back.
  pdev->fit_a.valid = 0;
  pdev->fit_b.valid = 0;
  const int32_t front = Item(context, items::tdmFrontFunc);
  if (front & kFitToPaperA) FitOutputPaperA(pdev);
  if (front & kFitToPaperB) FitOutputPaperB(pdev);
  BroadcastEvent(context, kDocumentSettingsEvent, nullptr);
}

// The job's identity texts: the settings reload must not lose what the
// application set for this job.
struct SavedIdentityText {
  ItemNumber item;
  uint8_t bytes[256];
  size_t size;
  bool saved;
};

class SavedIdentity {
 public:
  explicit SavedIdentity(DriverContext* context) : context_(context) {
    const bool long_passwords = HasModelFeature(kFeatureLongJobPasswords) != 0;
    Add(items::tdmUserID, 9);
    Add(items::tdmUserCode, 9);
    Add(items::tdmOwnerName, 17);
    Add(items::tdmDocumentName, 17);
    if (long_passwords) {
      Add(items::wdmJOBPassword, 228);
      Add(items::wdmStoredPassword, 228);
    } else {
      Add(items::tdmJOBPassword, 9);
      Add(items::tdmStoredPassword, 9);
    }
    Add(items::tdmTelNo, 65);
    Add(items::wdmBillingCode, 33);
    tel_line_ = static_cast<uint8_t>(GetItemValue(context, items::tdmTelLine));
  }
  ~SavedIdentity() {
    // The saved copies may hold passwords; the stores must not be dropped.
    for (SavedIdentityText& text : texts_) SecureZeroMemory(text.bytes, sizeof(text.bytes));
  }

  void WriteBack() {
    for (size_t i = 0; i < count_; ++i) {
      SavedIdentityText& text = texts_[i];
      if (!text.saved || text.bytes[0] == 0) continue;
      ItemDescriptor* descriptor = FindItem(context_, text.item);
      uint8_t* field = GetItemFieldAddress(context_, descriptor);
      if (field != nullptr) std::memcpy(field, text.bytes, text.size);
    }
    SetItemValue(context_, items::tdmTelLine, tel_line_);
  }

 private:
  // A text is kept only when it is shorter than `limit` bytes.
  void Add(ItemNumber item, size_t limit) {
    SavedIdentityText& text = texts_[count_++];
    text.item = item;
    text.saved = false;
    ItemDescriptor* descriptor = FindItem(context_, item);
    const uint8_t* field = GetItemFieldAddress(context_, descriptor);
    if (field == nullptr) return;
    text.size = std::min<size_t>(FieldSizeOf(descriptor->size_type), sizeof(text.bytes));
    const auto* end = static_cast<const uint8_t*>(std::memchr(field, 0, text.size));
    if (end == nullptr || static_cast<size_t>(end - field) >= limit) return;
    std::memcpy(text.bytes, field, text.size);
    text.saved = true;
  }

  DriverContext* context_;
  SavedIdentityText texts_[8];
  size_t count_ = 0;
  uint8_t tel_line_;
};

// The document name the job takes, as device bytes in a pool block: the
// given one, or for a job spooled as EMF (where the engine gives the name
// of its playback) the document name of the spooler's job when that is not
// empty.
void StoreJobName(Pdev* pdev, const WCHAR* name) {
  if (pdev->job_name != nullptr) PdevFree(pdev->pool, pdev->job_name);
  pdev->job_name = nullptr;
  pdev->job_name_length = 0;
  WCHAR spooled[kJobNameSourceChars + 1];
  if (Item(pdev->context, items::tdmExtOutputEMFSpool) != 0 &&
      ReadSpoolerJobDocument(pdev->printer, pdev->job_id, spooled, std::size(spooled))) {
    name = spooled;
  }
  if (name == nullptr || name[0] == 0) return;
  size_t chars = 0;
  while (chars < kJobNameSourceChars && name[chars] != 0) ++chars;
  const size_t capacity = (chars + 1) * 2;
  auto* bytes = static_cast<uint8_t*>(PdevAlloc(pdev->pool, capacity));
  if (bytes == nullptr) return;  // the job has no name
  const uint32_t length = UnicodeToDeviceBytes(bytes, static_cast<uint32_t>(capacity - 1), name,
                                               static_cast<uint32_t>(chars * 2), kDeviceCharset);
  bytes[length] = 0;
  pdev->job_name = bytes;
  pdev->job_name_length = static_cast<uint16_t>(std::min<uint32_t>(length, UINT16_MAX));
}

bool WriteBlockHeader(Pdev* pdev, uint8_t tag, uint32_t length) {
  uint8_t header[kBlockHeaderBytes];
  EncodeBlockHeader(header, tag, length);
  return SendToSink(pdev->writer, header, kBlockHeaderBytes);
}

bool WriteJobNameBlock(Pdev* pdev) {
  uint8_t block[kBlockHeaderBytes + kJobNameLineLimit];
  const size_t line = BuildJobNameLine(pdev->job_name, pdev->job_name_length, block + kBlockHeaderBytes);
  uint8_t header[kBlockHeaderBytes];
  EncodeBlockHeader(header, kTagJobStart, static_cast<uint32_t>(line));
  std::memcpy(block, header, kBlockHeaderBytes);
  return SendToSink(pdev->writer, block, static_cast<uint32_t>(kBlockHeaderBytes + line));
}

// The settings record: the outward DEVMODE of the context, carrying the
// user's own output paper and scaling while the page is rendered with the
// fixed-up ones.
bool WriteSettingsRecord(Pdev* pdev) {
  DriverContext* context = pdev->context;
  const uint8_t* devmode = context->devmode;
  if (devmode == nullptr) return false;
  const auto* header = reinterpret_cast<const DEVMODEW*>(devmode);
  const uint32_t length =
      std::min<uint32_t>(std::max<uint32_t>(static_cast<uint32_t>(header->dmSize) + header->dmDriverExtra,
                                            kSettingsRecordMinimum),
                         kPrivateDevmodeSize);
  const int32_t front = Item(context, items::tdmFrontFunc);
  const bool fit_a = (front & kFitToPaperA) != 0 && pdev->fit_a.valid != 0;
  const bool fit_b = (front & kFitToPaperB) != 0 && pdev->fit_b.valid != 0;
  if (fit_a) RestoreOutputPaper(context, pdev->fit_a);
  if (fit_b) RestoreOutputPaper(context, pdev->fit_b);
  const bool written = WriteBlockHeader(pdev, kTagSettingsRecord, length) && SendToSink(pdev->writer, devmode, length);
  if (fit_a) {
    FitOutputPaperA(pdev);
    pdev->fit_a.valid = 0;
  }
  if (fit_b) {
    FitOutputPaperB(pdev);
    pdev->fit_b.valid = 0;
  }
  return written;
}

bool IsMergedFirstPage(const Pdev* pdev) { return pdev->job_merge != 0 && pdev->page_counter == 1; }

}  // namespace

size_t BuildJobNameLine(const uint8_t* name, size_t length, uint8_t* line) {
  std::memcpy(line, kJobNamePrefix, kJobNamePrefixBytes);
  const size_t copied = CopyQuotedPjlValue(name, length, line + kJobNamePrefixBytes, kJobNameLimit);
  std::memcpy(line + kJobNamePrefixBytes + copied, kJobNameSuffix, kJobNameSuffixBytes);
  return kJobNamePrefixBytes + copied + kJobNameSuffixBytes;
}

bool WriteHeaderBlock(Pdev* pdev, uint8_t tag, HeaderComposer composer) {
  uint32_t length = 0;
  if (composer(pdev->context, 0, nullptr, &length) < 0) return false;
  if (length > UINT32_MAX - 12) return false;
  auto* block = static_cast<uint8_t*>(PdevAlloc(pdev->pool, static_cast<size_t>(length) + 12));
  if (block == nullptr) return false;
  uint8_t header[kBlockHeaderBytes];
  EncodeBlockHeader(header, tag, length);
  std::memcpy(block, header, kBlockHeaderBytes);
  uint32_t composed = 0;
  bool ok = length == 0 || composer(pdev->context, length, block + kBlockHeaderBytes, &composed) >= 0;
  // The header announced the measured length; a write pass that made
  // another would break the stream.
  ok = ok && (length == 0 || composed == length);
  ok = ok && SendToSink(pdev->writer, block, length + kBlockHeaderBytes);
  PdevFree(pdev->pool, block);
  return ok;
}

int32_t ReloadJobSettings(Pdev* pdev, uint32_t flags) {
  DriverContext* context = pdev->context;
  SavedIdentity identity(context);
  LoadPrinterDataClass(pdev->printer, context, kAllStorageClasses, 0);
  LoadPrinterDataClass(pdev->printer, context, kChapterClass, kChapterPass);
  if (IsBidiIniFlagSet(context)) LoadBidiIniData(context);
  const DEVMODEW* settings = pdev->settings_copy_size >= sizeof(DEVMODEW)
                                 ? reinterpret_cast<const DEVMODEW*>(pdev->settings_copy)
                                 : nullptr;
  MergeDevmode(context, settings, flags);
  ApplyDocumentFixUps(pdev);
  SetBiDirectFromBidiState(context);
  identity.WriteBack();
  // Without the job-control plug-in, a job the application gave no user
  // code carries the one the user set for the printer.
  if (QueryJobIdentity(context, pdev->printer, pdev->job_id, kJobIdentityItemMask) == 0 &&
      GetItemTextByNumber(context, items::tdmUserCode).empty()) {
    TakeLoadedJobUserCode(context);
  }
  SetItemValue(context, items::tdmFunc2SelectPreviewFlag, 1);
  return 1;
}

BOOL DrvStartDoc(SURFOBJ* pso, LPWSTR pwszDocName, DWORD dwJobId) {
  Pdev* pdev = PdevOfSurface(pso);
  if (pdev == nullptr) return FALSE;
  DriverContext* context = pdev->context;
  if (dwJobId != 0) pdev->job_id = dwJobId;
  ReloadJobSettings(pdev, kMergeAtDocument);

  pdev->api_use = static_cast<uint32_t>(Item(context, items::tdmAPIUseFlag));
  pdev->send_settings_record = GetCoreJudgeHook(kSettingsRecordCondition, context) != 0 ? 1 : 0;
  if (pdev->api_use != 0 || pdev->send_settings_record != 0) pdev->image_direct = 0;
  pdev->writer.image.send_whole = pdev->print_method == 5 || pdev->print_method == 7 || pdev->api_use != 0 ||
                                  pdev->send_settings_record != 0;

  // The print method stored for the printer wins over the document's.
  ItemDescriptor* method = nullptr;
  const int32_t print_method = static_cast<int32_t>(GetItemValue(context, items::tdmPrnMethod, &method));
  if (method != nullptr && method->key != nullptr) {
    const auto stored = static_cast<int32_t>(
        ReadIniInt(GetPrinterName(context), method->key, 0, GetSettingsIniPath(context)));
    if (stored != print_method && MergeDevmode(context, nullptr, kMergeAtDocument) == 0) return FALSE;
  }

  const bool carried = (pdev->flags & kPdevResetCarried) != 0;
  if (!carried && !BindOutputChannel(pdev)) return FALSE;
  pdev->flags |= kPdevDocumentStarted;
  if (!carried) {
    pdev->page_counter = 0;
    pdev->flags &= ~kPdevPageOpen;
  }
  StoreJobName(pdev, pwszDocName);
  return TRUE;
}

BOOL DrvStartPage(SURFOBJ* pso) {
  Pdev* pdev = PdevOfSurface(pso);
  if (pdev == nullptr) return FALSE;
  pdev->page_start_seen = 1;
  ChannelStartPage(pdev);
  if (HasWriteFailed(pdev)) return FALSE;
  if (pdev->flags & kPdevPageOpen) return TRUE;
  pdev->flags |= kPdevPageOpen;
  ++pdev->page_counter;

  if (pdev->page_counter == 1 || (pdev->flags & kPdevResetCarried) != 0) {
    pdev->flags &= ~kPdevResetCarried;
    ResetRecordWriter(pdev->writer);
    if (!WriteHeaderBlock(pdev, kTagJobStart, ComposeJobStartHeader)) return FALSE;
    if (pdev->page_counter == 1 && pdev->job_name_length != 0 && !WriteJobNameBlock(pdev)) return FALSE;
    if (pdev->send_settings_record != 0 && !WriteSettingsRecord(pdev)) return FALSE;
  }
  const bool merged_first = IsMergedFirstPage(pdev);
  pdev->writer.output_suppressed = merged_first;
  if (!merged_first) {
    if (!WriteHeaderBlock(pdev, kTagPageStart, ComposePageStartHeader)) return FALSE;
    if (!WriteBlockHeader(pdev, kTagMarker, 0)) return FALSE;
  }
  ResetClipCache(pdev);
  ResetGraphicsStateCache(pdev->writer);
  if (!merged_first && EmitPageStart(pdev->writer, pdev->printable_width, pdev->printable_length,
                                     pdev->resolution, pdev->resolution) == nullptr) {
    return FALSE;
  }
  if (!merged_first && !DrawCopyPatternTint(pdev)) return FALSE;
  return TRUE;
}

BOOL DrvSendPage(SURFOBJ* pso) {
  Pdev* pdev = PdevOfSurface(pso);
  if (pdev == nullptr) return FALSE;
  ClearGlyphCache(pdev);
  if (!ChannelEndPage(pdev)) return FALSE;
  const bool merged_first = IsMergedFirstPage(pdev);
  if (!merged_first && EmitPageEnd(pdev->writer) == nullptr) return FALSE;
  if (!FlushRecordBlocks(pdev->writer)) return FALSE;
  if (!merged_first && !WriteHeaderBlock(pdev, kTagPageEnd, ComposePageEndHeader)) return FALSE;
  if ((pdev->flags & kPdevPageOpen) == 0) ++pdev->page_counter;
  pdev->flags &= ~kPdevPageOpen;
  pdev->writer.output_suppressed = false;
  return TRUE;
}

BOOL DrvEndDoc(SURFOBJ* pso, FLONG /*fl*/) {
  Pdev* pdev = PdevOfSurface(pso);
  if (pdev == nullptr) return FALSE;
  CloseOutputChannel(pdev);
  if (pdev->job_name != nullptr) PdevFree(pdev->pool, pdev->job_name);
  pdev->job_name = nullptr;
  pdev->job_name_length = 0;
  pdev->flags &= ~(kPdevDocumentStarted | kPdevResetCarried);
  return TRUE;
}
