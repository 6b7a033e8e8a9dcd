/*
 * Answers capability questions about one driver context: whether a function is there or usable,
 * which values it offers, and how far a number may range. Yes/no answers come from Present or
 * Usable, which differ in whether the rules are asked. A list handler runs twice for a caller,
 * first with a null buffer to count and then with a buffer to fill, and since no capacity is
 * passed, both runs must arrive at the same entries. Handlers that depend on another capability
 * ask its handler first, and the duplex and N-up lists change items under a ScopedContextProbe to
 * see what the rules would allow. The preset lists also keep a remembered count between the two
 * calls, because their length can change in the meantime.
 */
#include "code64/exclude/caps/caps_handlers_base_b.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <initializer_list>
#include <vector>

#include "code64/common/core/api_session.h"
#include "code64/common/core/dialog_pages.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/page_ids.h"
#include "code64/common/devmode/field_validators.h"
#include "code64/common/model/compiled_format.h"
#include "code64/common/model/image_queries.h"
#include "code64/common/rules/rule_evaluation.h"
#include "code64/common/store/presets.h"
#include "code64/exclude/caps/caps_families.h"
#include "code64/exclude/caps/caps_handlers_base_a.h"
#include "code64/exclude/caps/caps_lists.h"
#include "code64/exclude/frame/api_frame.h"
#include "code64/exclude/frame/api_handles.h"
#include "code64/exclude/frame/api_state.h"
#include "code64/exclude/frame/api_tables.h"
#include "code64/exclude/other/capability_queries.h"
#include "code64/exclude/rules/rule_queries.h"
#include "code64/exclude/support/api_queries.h"
#include "item_numbers.h"

namespace {

// Dialog pages and controls the handlers test.
constexpr uint16_t kControlStampCharTwoPlane = 2878;   // ZKP_IDC_STAMP_CHAR_CHOICE_2PLANEPRINT
constexpr uint16_t kControlStampImageTwoPlane = 2879;  // ZKP_IDC_STAMP_IMAGE_CHOICE_2PLANEPRINT

// Ids of the capabilities asked from inside other handlers.
constexpr uint32_t kCapsLockedPrintStorageSource = 50;
constexpr uint32_t kCapsMarkPaper = 23;
constexpr uint32_t kCapsStapleTypeIds = 40;
constexpr uint32_t kCapsPunchTypeIds = 41;
constexpr uint32_t kCapsDuplex = 25;
constexpr uint32_t kCapsColorSelectable = 8;
constexpr uint32_t kCapsEdgeCorner = 108;
// Serves both as the id asked through the export and as the key of the remembered count, so it
// must equal the id CapPresetIds is called with; otherwise CapPresetNames would put back the wrong
// count.
constexpr uint32_t kCapsPresetIds = 85;

// Entries the handlers add to the lists they build.
constexpr int32_t kColorModeExtraEntry = 255;
constexpr int32_t kNupKindPostcard = 9;  // the tdmNUPPOSTKind value probed by capability 105
// Bytes from one preset name to the next in the caller's buffer, and the size each name is cut to:
// name 0 starts at byte 0, name 2 at byte 128.
constexpr int32_t kPresetNameField = 64;

int32_t* Entries(void* buffer) { return static_cast<int32_t*>(buffer); }
// The offset counts entries, not bytes. The null test matters because null plus an offset would no
// longer be null, and a lister asked only to count would take it for a buffer to fill.
int32_t* EntriesFrom(void* buffer, int32_t offset) {
  return buffer != nullptr ? static_cast<int32_t*>(buffer) + offset : nullptr;
}

int32_t Flag(bool value) { return value ? 1 : 0; }

// Asks for presence alone, without the exclusion and greying tests that Usable can apply, so
// handlers built on it do not follow those two states.
int32_t Present(DriverContext* context, ItemNumber item) { return Flag(IsItemPresent(context, item) != 0); }
// The tests argument decides how strict the answer is: with kNotExcluded alone a greyed item is
// not turned down for being greyed, with kBothTests it is.
int32_t Usable(DriverContext* context, ItemNumber item, uint32_t tests) {
  return Flag(IsItemUsable(context, item, 0, tests) != 0);
}
constexpr uint32_t kNotExcluded = kUsableNotExcluded;
constexpr uint32_t kNotGreyed = kUsableNotGreyed;
constexpr uint32_t kBothTests = kUsableNotExcluded | kUsableNotGreyed;

// Keeps the low 32 bits and reads them as signed, so a stored 0xFFFFFFFF comes out as -1.
int32_t ItemInt(DriverContext* context, ItemNumber item) {
  return static_cast<int32_t>(static_cast<uint32_t>(GetItemValue(context, item)));
}

// Value codes of an item, 0 when they cannot be read.
int32_t CodesOrNone(DriverContext* context, ItemNumber item, int32_t* out) {
  // Clamping a failure to 0 lets callers add the result to a running count or use it as the next
  // index. A handler that has to report the failure calls ListValueCodesForCaps itself, as
  // CapMarkPaperTypes does.
  return std::max(ListValueCodesForCaps(context, item, out), 0);
}

// The value codes of an item into a list of its own, each fill with the
// capacity its count gave; empty when they cannot be read.
std::vector<int32_t> CollectCodes(DriverContext* context, ItemNumber item) {
  // A null list with capacity 0 asks for the count, which then sizes the vector for the second
  // call.
  const int32_t count = ListEnabledValueCodes(context, nullptr, 0, item);
  if (count <= 0) return {};
  std::vector<int32_t> codes(static_cast<size_t>(count));
  const int32_t filled = ListEnabledValueCodes(context, codes.data(), count, item);
  if (filled <= 0) return {};
  // The second call may find fewer codes than the first. With a count of 5 and 3 filled, the two
  // unused zeros are cut off, as they would otherwise pass for real codes; the minimum keeps a
  // larger answer from growing the list past what was written.
  codes.resize(static_cast<size_t>(std::min(filled, count)));
  return codes;
}

// The length limit of a string item: the maximum length its string
// definition gives on the item's rule node; 0 without such a node.
int32_t StringLengthLimit(DriverContext* context, ItemNumber item) {
  const ItemNode* node = FindItemRuleNode(context, item);
  // The records of a node have the layout its type gives them, so the cast to StringRecord below
  // is valid only after this test. Both sides go through BaseKindOf, so only the base kinds have
  // to agree, not the whole type word.
  if (node == nullptr || BaseKindOf(node->type_word.get()) != BaseKindOf(kUiString)) return 0;
  const auto* record = static_cast<const StringRecord*>(GetNodeValueRecords(node));
  return record != nullptr ? record->max_length.get() : 0;
}

// "TQDXAPIFunc1" holds the bit.
bool HasApiFunc1Bit(DriverContext* context, int32_t bit) { return (ReadApiIniFlags(context) & bit) != 0; }

// The secure authentication mode is offered: the advanced page is there,
// its own rule does not disable it, and the secure-mode switch is usable.
bool IsSecureAuthenticationOffered(DriverContext* context) {
  const PageDescriptor* page = FindDialogPage(context, kPageAdvanced);
  if (page == nullptr) return false;
  // Only the answer 1 counts as disabled; any other result lets the check go on to the switch
  // itself.
  if (IsExclusiveRuleValueDisabled(static_cast<uint16_t>(page->symbol_id), 0, context) == 1) return false;
  return IsItemUsable(context, items::tdmPrnFuncAuthenticationSecureMode, 0, kNotExcluded) != 0;
}

// The common gate of CapAuthentication, CapAuthenticationMode and CapAuthenticationModes, which
// keeps the three from disagreeing on whether authentication is offered.
bool IsAuthenticationUsable(DriverContext* context) {
  return IsItemUsable(context, items::tdmPrnFuncAuthenticationMode, 0, kNotExcluded) != 0;
}

// Asks another capability of the context's own handle through the export,
// so that its version limits and gates apply; 0 when the context belongs
// to no open handle.
int32_t AskThroughExport(DriverContext* context, uint32_t id, void* buffer) {
  // The export takes a handle where the handlers take a context, so the open handle has to be
  // looked up first.
  const DriverApiHandle handle = FindApiHandleOfContext(context);
  return handle != 0 ? ApiGetCaps(handle, id, buffer) : 0;
}

}  // namespace

// ---------------------------------------------------------------- storage and print actions

int32_t CapLockedPrintStorage(DriverContext* context, uint32_t, void* buffer) {
  // Passes on the id of the other capability in place of its own, which is ignored, and hands the
  // buffer and the answer through unchanged.
  return CapProofStorage(context, kCapsLockedPrintStorageSource, buffer);
}
int32_t CapStoredPrint(DriverContext* context, uint32_t, void*) {
  // Stricter than the overlay handler below: a stored-print action that is merely greyed already
  // answers 0.
  return Usable(context, items::tdmActionStored, kBothTests);
}
int32_t CapOverlayPrint(DriverContext* context, uint32_t, void*) {
  return Usable(context, items::tdmActionOverlay, kNotExcluded);
}

int32_t CapResolutionCodes(DriverContext* context, uint32_t, void* buffer) {
  const int32_t count = ListResolutionCodes(context, nullptr, 0);
  // A failed listing, which gives a negative count, takes this path as well as an empty one, so
  // the caller is told of one resolution in both cases.
  if (count <= 0) {
    // No list in the description: the model's default resolution alone.
    if (buffer != nullptr) Entries(buffer)[0] = GetStaticModelBlock()->default_resolution;
    return 1;
  }
  if (buffer == nullptr) return count;
  // The answer never exceeds the count of the listing just before; a negative answer of the fill
  // passes through as it is.
  return std::min(ListResolutionCodes(context, Entries(buffer), count), count);
}

int32_t CapCmykPlanes(DriverContext* context, uint32_t, void*) {
  // The cyan item alone is asked and answers for the set of planes.
  return Present(context, items::tdmPlaneUseCMYKCyan);
}

// Builds a list closed by a 0 that is part of the count. Three type codes make four entries, with
// the 0 at index 3, and the answer is 4.
int32_t CapMarkPaperTypes(DriverContext* context, uint32_t, void* buffer) {
  // Without mark paper there is no list at all, not even the closing 0.
  if (CapMarkPaper(context, kCapsMarkPaper, nullptr) == 0) return 0;
  if (IsItemUsable(context, items::tdmMarkPaperType, 0, kNotExcluded) != 0) {
    const int32_t count = ListValueCodesForCaps(context, items::tdmMarkPaperType, nullptr);
    if (count < 0) return -1;
    if (buffer != nullptr) {
      const int32_t filled = ListValueCodesForCaps(context, items::tdmMarkPaperType, Entries(buffer));
      // The closing 0 goes to index count, so a shorter fill would leave a gap of unwritten
      // entries before it, and the caller was promised exactly count codes. Any difference is
      // therefore a failure.
      if (filled != count) return -1;
      Entries(buffer)[count] = 0;
    }
    return count + 1;
  }
  // Mark paper is offered here but its type cannot be chosen: the answer is the fixed list 1, 0,
  // again with the closing 0 counted.
  if (buffer != nullptr) {
    Entries(buffer)[0] = 1;
    Entries(buffer)[1] = 0;
  }
  return 2;
}

int32_t CapApiFuncBit2(DriverContext* context, uint32_t, void*) {
  // Depends on the ini flags alone; no item and no rule is consulted.
  return Flag(HasApiFunc1Bit(context, kApiFunc1Capability57));
}

// ---------------------------------------------------------------- colour functions

int32_t CapAdjustMode(DriverContext* context, uint32_t, void*) { return Present(context, items::tdmAdjustMode); }

int32_t CapColorModeCodes(DriverContext* context, uint32_t, void* buffer) {
  // While the rules exclude or grey the colour mode (a monochrome machine
  // prints greyscale only), a set of the mode is refused whatever it asks:
  // no mode is offered.
  if (Usable(context, items::tdmColorMode, kBothTests) == 0) return 0;
  // Declared outside the block so that the count outlives the hold, which is meant to cover the
  // listing and nothing after it.
  int32_t count = 0;
  {
    const ScopedAdjustModeHold hold(context);
    count = CodesOrNone(context, items::tdmColorMode, Entries(buffer));
  }
  // The extra entry goes behind the listed codes: with three codes, 255 lands at index 3 and the
  // answer is 4. It is counted for a null buffer too, so that the caller reserves room for it. If
  // the listing failed, count is 0 and 255 is the only entry.
  if (HasApiFunc1Bit(context, kApiFunc1Capability61)) {
    if (buffer != nullptr) Entries(buffer)[count] = kColorModeExtraEntry;
    ++count;
  }
  return count;
}

int32_t CapBrightness(DriverContext* context, uint32_t, void*) { return Present(context, items::tdmBrightness); }
int32_t CapContrast(DriverContext* context, uint32_t, void*) { return Present(context, items::tdmContrast); }
int32_t CapSaturation(DriverContext* context, uint32_t, void*) { return Present(context, items::tdmSaturation); }
int32_t CapColorBalance(DriverContext* context, uint32_t, void*) {
  // The red balance item alone is asked and answers for the whole colour balance.
  return Present(context, items::tdmColorBalanceR);
}

// ---------------------------------------------------------------- finishing codes

int32_t CapStapleTypeCodes(DriverContext* context, uint32_t, void* buffer) {
  // Asked with a null buffer, the type-id handler only counts and leaves the caller's buffer
  // alone. Codes are thus withheld whenever no type ids are offered, which keeps the two lists in
  // step.
  if (CapStapleTypeIds(context, kCapsStapleTypeIds, nullptr) == 0) return 0;
  return CodesOrNone(context, items::tdmStapleType, Entries(buffer));
}
int32_t CapPunchTypeCodes(DriverContext* context, uint32_t, void* buffer) {
  // The same gate as for the staple codes, here on the punch type ids.
  if (CapPunchTypeIds(context, kCapsPunchTypeIds, nullptr) == 0) return 0;
  return CodesOrNone(context, items::tdmPunchType, Entries(buffer));
}

// ---------------------------------------------------------------- presence flags

int32_t CapA4Fit(DriverContext* context, uint32_t, void*) { return Present(context, items::tdmExtOutput2A4Fit); }
int32_t CapColorRevision(DriverContext* context, uint32_t, void*) {
  return Present(context, items::tdmQualityFuncColorRevision);
}
int32_t CapHeaderFooter(DriverContext* context, uint32_t, void*) {
  // The date item stands for the header and footer function as a whole.
  return Present(context, items::tdmHFFuncSelectDate);
}
int32_t CapEmfSpool(DriverContext* context, uint32_t, void*) {
  return Present(context, items::tdmExtOutputEMFSpool);
}
int32_t CapImagePrint(DriverContext* context, uint32_t, void*) { return Present(context, items::tdmImagePrint); }

// True from version 10 on; the context is not read, as the active version is not taken from it.
int32_t CapApiVersion10(DriverContext*, uint32_t, void*) { return Flag(GetActiveApiVersion() > 9); }

int32_t CapFoldTypes(DriverContext* context, uint32_t, void* buffer) {
  static constexpr int32_t kFoldTypes[] = {0, 1, 2, 3};
  // The value of the folding-unit item is what counts, not its presence: 0 leaves only the first
  // entry, type 0, and any other value gives the four types 0 to 3.
  const int32_t count = ItemInt(context, items::tdmOutputOption3TypeFoldingUnit) == 0 ? 1 : 4;
  if (buffer != nullptr) std::copy_n(kFoldTypes, count, Entries(buffer));
  return count;
}

int32_t CapSeparationCycleMax(DriverContext* context, uint32_t, void*) {
  if (IsItemUsable(context, items::tdmExtOutput2SeparationSheet, 0, kNotExcluded) == 0) return 0;
  int32_t maximum = 0;
  // Keeps two cases apart: 0 above means that separation sheets are not offered, -1 here that they
  // are but no maximum could be read. The bound is given in its raw form, without scaling.
  return GetRangeBoundRaw(context, items::tdmSeparationSheetCycle, RangeBound::kMaximum, &maximum) ? maximum : -1;
}

int32_t CapTwoPlaneStampKinds(DriverContext* context, uint32_t, void* buffer) {
  int32_t count = 0;
  // Entries are packed in the order of the calls below, so the position says nothing about the
  // kind. With only the image stamp enabled, entry 0 holds 2 and the answer is 1.
  const auto add = [&](uint16_t page, uint16_t control, int32_t kind) {
    if (IsDialogControlEnabled(context, page, control, kBothTests) == 0) return;
    if (buffer != nullptr) Entries(buffer)[count] = kind;
    ++count;
  };
  add(kPageTextStamp, kControlStampCharTwoPlane, 1);
  add(kPageImageStamp, kControlStampImageTwoPlane, 2);
  return count;
}

int32_t CapWatermarkOrder(DriverContext* context, uint32_t, void*) {
  return Usable(context, items::wdmWMFuncSelectOrder, kNotExcluded);
}
int32_t CapHeaderFooterOrder(DriverContext* context, uint32_t, void*) {
  return Usable(context, items::tdmHFFuncSelectOrder, kNotExcluded);
}
// Asks both tests, as the error notice below does, so a greyed notice counts as not offered; the
// two order handlers above test exclusion only.
int32_t CapJobCompleteNotice(DriverContext* context, uint32_t, void*) {
  return Usable(context, items::tdmFunc2SelectJobComplete, kBothTests);
}
int32_t CapJobErrorNotice(DriverContext* context, uint32_t, void*) {
  return Usable(context, items::tdmFunc2SelectJobErr, kBothTests);
}

// ---------------------------------------------------------------- authentication and texts

int32_t CapAuthentication(DriverContext* context, uint32_t, void*) {
  if (!IsAuthenticationUsable(context)) return 0;
  // The answer is also the highest mode CapAuthenticationModes lists: 2 here goes with the modes
  // 0, 1, 2 there, and 1 with 0, 1. Both handlers use the same two checks, so a change to one has
  // to be made in the other.
  return IsSecureAuthenticationOffered(context) ? 2 : 1;
}

int32_t CapJobPasswordLength(DriverContext* context, uint32_t, void*) {
  return StringLengthLimit(context, items::tdmJOBPassword);
}

int32_t CapCopyProtect(DriverContext* context, uint32_t, void*) {
  return Usable(context, items::tdmFuncSelectCopyProtect, kNotExcluded);
}

// ---------------------------------------------------------------- presets

int32_t CapPresetIds(DriverContext* context, uint32_t id, void* buffer) {
  const int32_t current = GetPresetCount(context);
  if (buffer == nullptr) {
    // Kept under this capability's id so that the later fill can be held to the number of entries
    // the caller made room for.
    RememberListCount(context, id, current);
    return current;
  }
  // Another process may have added presets since the caller's count.
  const int32_t count = GetListFillLimit(context, id, current);
  // The ids are simply positions counted from 1, so three presets give 1, 2, 3.
  for (int32_t i = 0; i < count; ++i) Entries(buffer)[i] = i + 1;
  return count;
}

int32_t CapPresetNames(DriverContext* context, uint32_t id, void* buffer) {
  // The count comes from the preset-id capability asked through the
  // export; that inner question must not move the count a caller of the
  // preset ids sized its buffer by, so a remembered count is put back.
  const int32_t ids_limit = GetListFillLimit(context, kCapsPresetIds, INT32_MAX);
  const int32_t current = AskThroughExport(context, kCapsPresetIds, nullptr);
  // For example, a caller counts 3 ids and another process then adds a preset. The question above
  // remembers 4, and without this line a fill of the ids could write 4 entries into a buffer made
  // for 3.
  if (ids_limit != INT32_MAX) RememberListCount(context, kCapsPresetIds, ids_limit);
  // A failure of the inner question becomes -1; no presets, or no open handle for the context,
  // gives 0. Nothing is remembered for the names in either case.
  if (current <= 0) return current < 0 ? -1 : 0;
  if (buffer == nullptr) {
    RememberListCount(context, id, current);
    return current;
  }
  // The limit is looked up under the names' own id, apart from that of the preset ids, since a
  // caller may have counted the two lists at different times.
  const int32_t count = GetListFillLimit(context, id, current);
  // A byte pointer, because the names are fixed fields of characters, not int32 entries like the
  // other lists here.
  auto* fields = static_cast<char*>(buffer);
  WCHAR name[kPresetNameChars] = {};
  for (int32_t i = 0; i < count; ++i) {
    // Presets are read by an index from 0 while CapPresetIds hands out ids from 1, so name field 0
    // belongs to preset id 1. The same name array is used again for each preset.
    ReadPresetName(context, i, name);
    // The index is widened before the multiplication, so the byte offset is not computed in 32
    // bits on a 64-bit build.
    CutNameToField(name, fields + static_cast<ptrdiff_t>(i) * kPresetNameField, kPresetNameField);
  }
  return count;
}

int32_t CapPreview(DriverContext* context, uint32_t, void*) {
  return Usable(context, items::tdmPreviewPrint, kNotExcluded);
}
int32_t CapManualTrayOrientation(DriverContext* context, uint32_t, void*) {
  return Usable(context, items::tdmExtOutput2OrientationManualTray, kNotExcluded);
}

int32_t CapAuthenticationMode(DriverContext* context, uint32_t, void*) {
  // Gives the mode now set in the context, not the modes on offer. A 0 can mean either that
  // authentication is unusable or that the mode itself is 0; CapAuthentication tells the two
  // apart.
  return IsAuthenticationUsable(context) ? ItemInt(context, items::tdmPrnFuncAuthenticationMode) : 0;
}
int32_t CapUserNameLength(DriverContext* context, uint32_t, void*) {
  return StringLengthLimit(context, items::wdmAuthenticationUserName);
}
int32_t CapPasswordLength(DriverContext* context, uint32_t, void*) {
  return StringLengthLimit(context, items::wdmAuthenticationPassword);
}

int32_t CapAuthenticationModes(DriverContext* context, uint32_t, void* buffer) {
  if (!IsAuthenticationUsable(context)) return 0;
  // Mode numbers run from 0 without gaps, and the secure mode is the last one, so leaving it out
  // only shortens the list.
  const int32_t count = IsSecureAuthenticationOffered(context) ? 3 : 2;
  if (buffer != nullptr) {
    for (int32_t i = 0; i < count; ++i) Entries(buffer)[i] = i;
  }
  return count;
}

// ---------------------------------------------------------------- load share and covers

int32_t CapLoadShareModes(DriverContext* context, uint32_t, void* buffer) {
  const ApiSessionBlock* session = GetApiSession(context);
  // A context without a session block has no load-share modes; this is answered as an empty list,
  // not as a failure.
  if (session == nullptr) return 0;
  int32_t count = 0;
  // The session's availability flags and the table are read with the same index, so they must keep
  // the same order, and the flags need at least as many elements as the table.
  for (size_t i = 0; i < LoadShareValueTable.size(); ++i) {
    if (session->load_share_available[i] == 0) continue;
    // Stores the table's own index field, not the loop position. Modes that are not available
    // leave no gap in the list.
    if (buffer != nullptr) Entries(buffer)[count] = LoadShareValueTable[i].index;
    ++count;
  }
  return count;
}

int32_t CapIndexRotation(DriverContext* context, uint32_t, void*) {
  return Usable(context, items::tdmExtOutputIndexRotation, kNotExcluded);
}
int32_t CapApiVersion13(DriverContext*, uint32_t, void*) { return Flag(GetActiveApiVersion() > 12); }
int32_t CapBackCover(DriverContext* context, uint32_t, void*) {
  return Usable(context, items::tdmFuncSelectBack, kNotExcluded);
}
int32_t CapReverseCover(DriverContext* context, uint32_t, void*) {
  return Usable(context, items::tdmFuncSelectReverseCover, kNotExcluded);
}

int32_t CapSpecialMedia(DriverContext* context, uint32_t, void*) {
  // One usable media type among the five is enough, and the search ends at the first.
  for (ItemNumber item : {items::tdmCoverMediaType, items::tdmBackCoverMediaType, items::tdmMPInputMediaType,
                          items::tdmChapterMediaType, items::tdmReverseCoverMediaType}) {
    if (IsItemUsable(context, item, 0, kNotExcluded) != 0) return 1;
  }
  return 0;
}

int32_t CapChapter(DriverContext* context, uint32_t, void*) {
  return Usable(context, items::tdmFuncSelectChapter, kNotExcluded);
}
int32_t CapChapterMax(DriverContext* context, uint32_t, void*) {
  if (IsItemUsable(context, items::tdmFuncSelectChapter, 0, kNotExcluded) == 0) return 0;
  // The maximum is the current value of an item of its own, not a range bound taken from the
  // rules.
  return ItemInt(context, items::wdmChapterMax);
}
int32_t CapNupLayout(DriverContext* context, uint32_t, void*) {
  return Usable(context, items::tdmNupLayout, kNotExcluded);
}
int32_t CapBookLayout(DriverContext* context, uint32_t, void*) {
  // Unlike the N-up layout above, a greyed book layout answers 0.
  return Usable(context, items::tdmBookLayout, kBothTests);
}

// ---------------------------------------------------------------- duplex and N-up probes

int32_t CapDuplexTypeIds(DriverContext* context, uint32_t, void* buffer) {
  // Without duplex the list is empty; not even the entry for duplex off is given.
  if (CapDuplex(context, kCapsDuplex, nullptr) == 0) return 0;
  // One slot is kept in front for duplex off, except when duplex is locked and off is no choice.
  // With two allowed types the list has three entries when unlocked and two when locked.
  const int32_t lead = IsDuplexLocked(context) != 0 ? 0 : 1;
  int32_t allowed = 0;
  {
    // The duplex types the rules allow once duplex is switched on.
    const ScopedContextProbe probe(context);
    // Nothing may be changed in the context without a working probe, so this test comes before the
    // first SetItemValue.
    if (!probe.ok()) return -1;
    // Must come before the listing, since the rules judge the duplex types by the state of this
    // item.
    SetItemValue(context, items::tdmFuncSelectDuplex, 1);
    // Fills behind the reserved slot; a null buffer stays null and makes this a count.
    allowed = ListItemValuesForCaps(context, items::tdmDuplexType, EntriesFrom(buffer, lead));
  }
  if (allowed < 0) return -1;
  // Written only once the listing has succeeded, so a failed call leaves the first entry as it
  // was.
  if (buffer != nullptr && lead != 0) Entries(buffer)[0] = 0;
  return allowed + lead;
}

int32_t CapDuplexTypeCodes(DriverContext* context, uint32_t, void* buffer) {
  if (CapDuplex(context, kCapsDuplex, nullptr) == 0) return 0;
  const int32_t lead = IsDuplexLocked(context) != 0 ? 0 : 1;
  if (buffer != nullptr && lead != 0) Entries(buffer)[0] = 0;
  // The leading 0 is duplex off; the type code 0, which the rules allow
  // while duplex is off, is not listed a second time after it.
  int32_t count = lead;
  // Uses no probe, so the codes are those allowed in the context's present state. Unlocked, the
  // codes 0, 1, 2 give 0, 1, 2 and a count of 3, not 4; when duplex is locked there is no leading
  // 0 and a listed code 0 is kept.
  for (int32_t code : CollectValueCodesForCaps(context, items::tdmDuplexType)) {
    if (lead != 0 && code == 0) continue;
    if (buffer != nullptr) Entries(buffer)[count] = code;
    ++count;
  }
  return count;
}

int32_t CapNupTypeIds(DriverContext* context, uint32_t, void* buffer) {
  // Lives to the end of the function, so both listings and the change of the N-up kind between
  // them happen under the probe.
  const ScopedContextProbe probe(context);
  if (!probe.ok()) return -1;
  // The first listing runs under the kind the context holds now, so it must come before the kind
  // is changed below.
  const int32_t allowed = ListItemValuesForCaps(context, items::tdmNUPType, Entries(buffer));
  if (allowed < 0) return -1;
  int32_t count = allowed;
  // The postcard layouts follow only on a model whose N-up kinds include
  // the postcard kind: this build's value check tests ranges, not lists, so
  // it would let the probe list the layouts of a kind the model does not
  // have, repeating the ones already listed.
  const std::vector<int32_t> kinds = CollectCodes(context, items::tdmNUPPOSTKind);
  // Both tests are needed: the list shows that the model has the kind at all, the value check that
  // it is acceptable in this context.
  if (std::find(kinds.begin(), kinds.end(), kNupKindPostcard) != kinds.end() &&
      CheckFieldValue(items::tdmNUPPOSTKind, kNupKindPostcard, context) == 1) {
    SetItemValue(context, items::tdmNUPPOSTKind, static_cast<ItemValue>(kNupKindPostcard));
    // Continues right behind the first listing: four layouts and then three postcard layouts give
    // seven entries. If this second listing fails it adds nothing, and the first one still stands.
    count += CodesOrNone(context, items::tdmNUPType, EntriesFrom(buffer, count));
  }
  return count;
}

int32_t CapNupTypeCodes(DriverContext* context, uint32_t, void* buffer) {
  const ScopedContextProbe probe(context);
  if (!probe.ok()) return -1;
  int32_t count = 0;
  if (IsNupKindLocked(context) == 0) {
    if (buffer != nullptr) Entries(buffer)[0] = 0;
    count = 1;
  }
  // Settled before the loop because count moves on. With the kind locked, count would also be 1
  // after the first listed code, and testing it then would wrongly drop later zeros.
  const bool off_listed = count == 1;
  // The kinds are read once, before the probe changes the kind. Each kind
  // lists its layouts once; the layout code 0 (N-up off), which the rules
  // allow under every kind while N-up is off, is the leading entry and is
  // not repeated after it.
  for (int32_t kind : CollectCodes(context, items::tdmNUPPOSTKind)) {
    SetItemValue(context, items::tdmNUPPOSTKind, static_cast<ItemValue>(static_cast<uint32_t>(kind)));
    // Listed again after each change of kind, since the allowed layouts depend on it. Unlocked,
    // two kinds with the codes 0, 2, 4 and 0, 6 give 0, 2, 4, 6 and the answer 4.
    for (int32_t code : CollectValueCodesForCaps(context, items::tdmNUPType)) {
      if (off_listed && code == 0) continue;
      if (buffer != nullptr) Entries(buffer)[count] = code;
      ++count;
    }
  }
  return count;
}

int32_t CapColorIds(DriverContext* context, uint32_t, void* buffer) {
  if (CapColorSelectable(context, kCapsColorSelectable, nullptr) == 0) return 0;
  // Passes a negative answer of the listing on to the caller, where the code lists built on
  // CodesOrNone would answer 0.
  return ListItemValuesForCaps(context, items::dmColor, Entries(buffer));
}

// ---------------------------------------------------------------- edge and corner, creep

int32_t CapEdgeCorner(DriverContext* context, uint32_t, void*) {
  return Usable(context, items::tdmFunc2SelectEdgeCorner, kNotExcluded);
}
int32_t CapCornerPositions(DriverContext* context, uint32_t, void* buffer) {
  // A direct call, not one through the export: CapEdgeCorner ignores the id and the buffer, so
  // just its usability test counts here.
  if (CapEdgeCorner(context, kCapsEdgeCorner, nullptr) == 0) return 0;
  return CodesOrNone(context, items::tdmCornerPosi, Entries(buffer));
}
int32_t CapMarginOverlap(DriverContext* context, uint32_t, void*) {
  if (CapEdgeCorner(context, kCapsEdgeCorner, nullptr) == 0) return 0;
  return Usable(context, items::tdmFuncSelectMarginOverlap, kNotExcluded);
}
int32_t CapCropMarks(DriverContext* context, uint32_t, void*) {
  return Usable(context, items::tdmFuncSelectCrops, kNotExcluded);
}
int32_t CapCreep(DriverContext* context, uint32_t, void*) {
  // The inside margin alone decides. The four range handlers below do not ask this one first, so a
  // caller should check it before relying on their bounds.
  return Usable(context, items::tdmCreepMarginInside, kNotExcluded);
}
int32_t CapCreepInsideMax(DriverContext* context, uint32_t, void*) {
  return GetRangeBoundTenths(context, items::tdmCreepMarginInside, RangeBound::kMaximum);
}
int32_t CapCreepInsideMin(DriverContext* context, uint32_t, void*) {
  return GetRangeBoundTenths(context, items::tdmCreepMarginInside, RangeBound::kMinimum);
}
int32_t CapCreepOutsideMax(DriverContext* context, uint32_t, void*) {
  return GetRangeBoundTenths(context, items::tdmCreepMarginOutside, RangeBound::kMaximum);
}
int32_t CapCreepOutsideMin(DriverContext* context, uint32_t, void*) {
  return GetRangeBoundTenths(context, items::tdmCreepMarginOutside, RangeBound::kMinimum);
}

// ---------------------------------------------------------------- output functions

int32_t CapPaperFace(DriverContext* context, uint32_t, void*) {
  return Usable(context, items::tdmExtOutput2PaperFace, kNotExcluded);
}
int32_t CapApiFuncBit9(DriverContext* context, uint32_t, void*) {
  // Below version 15 the answer is 0 whatever the ini bit says.
  if (GetActiveApiVersion() < 15) return 0;
  return Flag(HasApiFunc1Bit(context, kApiFunc1Status73));
}
int32_t CapNearStandard(DriverContext* context, uint32_t, void*) {
  return Usable(context, items::tdmExtOutput2NearStandard, kNotExcluded);
}
int32_t CapReduceFont(DriverContext* context, uint32_t, void*) {
  return Usable(context, items::tdmPrnFuncReduceFont, kNotExcluded);
}
int32_t CapPausePrint(DriverContext* context, uint32_t, void*) {
  return Usable(context, items::tdmActionPause, kBothTests);
}
int32_t CapSavePrint(DriverContext* context, uint32_t, void*) {
  return Usable(context, items::tdmActionSave, kBothTests);
}
int32_t CapPrintAndSave(DriverContext* context, uint32_t, void*) {
  return Usable(context, items::tdmActionPrintAndSave, kBothTests);
}

int32_t CapMaxPaperExtent(DriverContext* context, uint32_t, void* buffer) {
  // Starts as zeros, so the pair has defined values even if the helper writes nothing. The last
  // argument picks the extent: 1 here for the largest, 0 in the next handler for the smallest.
  int32_t extent[2] = {};
  GetPaperExtent(context, extent, 1);
  return AnswerLongPair(buffer, extent[0], extent[1]);
}
int32_t CapMinPaperExtent(DriverContext* context, uint32_t, void* buffer) {
  int32_t extent[2] = {};
  GetPaperExtent(context, extent, 0);
  return AnswerLongPair(buffer, extent[0], extent[1]);
}

int32_t CapFoldingUnit(DriverContext* context, uint32_t, void*) {
  // Two conditions must hold: folding is not excluded by the rules, and at least one of the three
  // folding options below has a value other than 0.
  if (IsItemUsable(context, items::tdmFunc2SelectFolding, 0, kNotExcluded) == 0) return 0;
  for (ItemNumber option : {items::tdmOutputOption3TypeFoldingPunch, items::tdmOutputOption3TypeFoldingFan,
                            items::tdmOutputOption3TypeFoldingFolder}) {
    if (ItemInt(context, option) != 0) return 1;
  }
  return 0;
}

int32_t CapMediaTypeLongNames(DriverContext* context, uint32_t, void* buffer) {
  // The names are written as characters, so the buffer is not an int32 list like those of the id
  // and code handlers.
  return ListItemValueNamesForCaps(context, items::tdmMediaType, 260, CapsNameSource::kItemValue,
                                   static_cast<char*>(buffer));
}

// ---------------------------------------------------------------- perfect binding and cutting

int32_t CapPerfectBind(DriverContext* context, uint32_t, void*) {
  // Only greying is tested here, as for the fore-edge cut and the fold further down; exclusion is
  // not asked for.
  return Usable(context, items::tdmFunc2SelectPerfectBind, kNotGreyed);
}
int32_t CapBodyPrintIds(DriverContext* context, uint32_t, void* buffer) {
  // Not tied to CapPerfectBind: the list depends on the body-print item alone, and a failure of
  // the listing is passed on.
  return ListItemValuesForCaps(context, items::tdmBodyPrint, Entries(buffer));
}
int32_t CapBindTrayIds(DriverContext* context, uint32_t, void* buffer) {
  // Item 703 is the perfect-bind tray.
  return ListItemValuesForCaps(context, items::tdmItem0703, Entries(buffer));
}

int32_t CapAdjustVerticalMax(DriverContext* context, uint32_t, void* buffer) {
  // The bound is answered in display-length form, and the buffer goes to the helper untouched; the
  // same holds for the three adjustment handlers that follow.
  return AnswerUnitRangeBound(context, items::tdmAjstPosVer, RangeBound::kMaximum, UnitRangeForm::kDisplayLength,
                              buffer);
}
int32_t CapAdjustVerticalMin(DriverContext* context, uint32_t, void* buffer) {
  return AnswerUnitRangeBound(context, items::tdmAjstPosVer, RangeBound::kMinimum, UnitRangeForm::kDisplayLength,
                              buffer);
}
int32_t CapAdjustHorizontalMax(DriverContext* context, uint32_t, void* buffer) {
  return AnswerUnitRangeBound(context, items::tdmAjstPosHor, RangeBound::kMaximum, UnitRangeForm::kDisplayLength,
                              buffer);
}
int32_t CapAdjustHorizontalMin(DriverContext* context, uint32_t, void* buffer) {
  return AnswerUnitRangeBound(context, items::tdmAjstPosHor, RangeBound::kMinimum, UnitRangeForm::kDisplayLength,
                              buffer);
}

int32_t CapCutHeadMax(DriverContext* context, uint32_t, void* buffer) {
  // The cut positions at head, tail, fore edge and width share this helper, which takes no unit
  // form, unlike the adjustment ranges above and below.
  return AnswerRangeBoundDisplay(context, items::tdmCutPosHead, RangeBound::kMaximum, buffer);
}
int32_t CapCutHeadMin(DriverContext* context, uint32_t, void* buffer) {
  return AnswerRangeBoundDisplay(context, items::tdmCutPosHead, RangeBound::kMinimum, buffer);
}
int32_t CapCutTailMax(DriverContext* context, uint32_t, void* buffer) {
  return AnswerRangeBoundDisplay(context, items::tdmCutPosTail, RangeBound::kMaximum, buffer);
}
int32_t CapCutTailMin(DriverContext* context, uint32_t, void* buffer) {
  return AnswerRangeBoundDisplay(context, items::tdmCutPosTail, RangeBound::kMinimum, buffer);
}
int32_t CapCutForeMax(DriverContext* context, uint32_t, void* buffer) {
  return AnswerRangeBoundDisplay(context, items::tdmCutPosFore, RangeBound::kMaximum, buffer);
}
int32_t CapCutForeMin(DriverContext* context, uint32_t, void* buffer) {
  return AnswerRangeBoundDisplay(context, items::tdmCutPosFore, RangeBound::kMinimum, buffer);
}
int32_t CapCutWidthMax(DriverContext* context, uint32_t, void* buffer) {
  return AnswerRangeBoundDisplay(context, items::tdmCutPosWidth, RangeBound::kMaximum, buffer);
}
int32_t CapCutWidthMin(DriverContext* context, uint32_t, void* buffer) {
  return AnswerRangeBoundDisplay(context, items::tdmCutPosWidth, RangeBound::kMinimum, buffer);
}
int32_t CapCutAdjustMax(DriverContext* context, uint32_t, void* buffer) {
  // Back to the helper with a unit form: the cut adjustment is answered like the vertical and
  // horizontal adjustments.
  return AnswerUnitRangeBound(context, items::tdmCutPosAdjst, RangeBound::kMaximum, UnitRangeForm::kDisplayLength,
                              buffer);
}
int32_t CapCutAdjustMin(DriverContext* context, uint32_t, void* buffer) {
  return AnswerUnitRangeBound(context, items::tdmCutPosAdjst, RangeBound::kMinimum, UnitRangeForm::kDisplayLength,
                              buffer);
}

int32_t CapCutForeEdge(DriverContext* context, uint32_t, void*) {
  return Usable(context, items::tdmFunc2SelectCutForeEdge, kNotGreyed);
}
int32_t CapCutForeEdgeMax(DriverContext* context, uint32_t, void* buffer) {
  // Asks for tenths where the other unit ranges here ask for the display length, so the two kinds
  // of bound must not be compared directly.
  return AnswerUnitRangeBound(context, items::tdmPosCutForeEdge, RangeBound::kMaximum, UnitRangeForm::kTenths,
                              buffer);
}
int32_t CapCutForeEdgeMin(DriverContext* context, uint32_t, void* buffer) {
  return AnswerUnitRangeBound(context, items::tdmPosCutForeEdge, RangeBound::kMinimum, UnitRangeForm::kTenths,
                              buffer);
}

int32_t CapFold(DriverContext* context, uint32_t, void*) {
  return Usable(context, items::tdmFuncSelectFold, kNotGreyed);
}
