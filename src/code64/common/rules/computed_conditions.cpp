/*
 * Answers items whose value is computed from the settings: GetComputedCondition and
 * GetModuleComputedItem map an item number to a test. The finisher tests share one set of
 * functions, driven by a table row per family and a Sheet that joins the output paper, its
 * orientation and the way the selected source feeds it. GetFinishingFeedOrientation works the
 * other way, from the punch and staple codes to the feed they call for. ComputeForcedResolution
 * has to recompute the paper sizes to find its answer, so it writes into the context and relies on
 * a local snapshot to put the settings back on return.
 */
#include "code64/common/rules/computed_conditions.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string>

#include "code64/common/core/colour_profile_judges.h"
#include "code64/common/core/environment.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/devmode_sizes.h"
#include "code64/common/rules/paper_geometry.h"
#include "code64/common/rules/tray_predicates.h"
#include "item_numbers.h"

namespace fin = finisher_items;

namespace {

int32_t Value(DriverContext* context, ItemNumber item) { return ReadSettingItem(context, item); }

bool IsIn(int32_t value, std::span<const int32_t> list) {
  return std::find(list.begin(), list.end(), value) != list.end();
}
bool IsOneOf(int32_t value, std::initializer_list<int32_t> list) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// Staple and punch codes.
constexpr int32_t kStapleLeftTop = '!';
// The codes are character values held as integers: '!' is 33, '"' is 34 and '1' is 49. Punch codes
// use some of the same numbers, so the two must not be mixed; they are read from different items.
constexpr int32_t kStapleRightTop = '"';
constexpr int32_t kStapleCornerA = 'A';
constexpr int32_t kStapleCornerB = 'B';
constexpr int32_t kStapleCornerC = 'C';
constexpr int32_t kStapleSaddle = 'D';
constexpr int32_t kStapleDouble1 = '1';
constexpr int32_t kStapleDouble2 = '2';

// ---------------------------------------------------------------- finisher families

// Paper lists of the finisher families.
constexpr int32_t kSizesA[] = {8, 9, 12, 13, 1, 5, 3, 512, 5, 514, 513, 14, 7};
constexpr int32_t kSizesWide[] = {8, 9, 12, 13, 1, 5, 3, 514, 513, 14, 7, 517, 93};
constexpr int32_t kSizesE[] = {8, 9, 12, 13, 1, 5, 3, 93, 7};
constexpr int32_t kSmallA[] = {9, 11, 13, 5, 1, 6, 514, 513, 14, 7};
constexpr int32_t kSmallWide[] = {9, 11, 13, 5, 1, 6, 514, 513, 14, 7, 93};
// Papers never fed crosswise for finishing.
constexpr int32_t kNoLandscape[] = {8, 12, 5, 3, 514, 513, 14, 517, 512};

enum class Family { kA, kB, kC, kD, kE, kF };

// Punch codes each variant offers, ended by 0.
using PunchCodes = int16_t[7];
// The array has seven places, so a variant can list at most six codes before the ending 0;
// kPunchWith17 already fills it.
constexpr PunchCodes kPunchBasic = {1, 2, 3, 0};
constexpr PunchCodes kPunchWith17 = {1, 2, 3, 17, 18, 19, 0};
constexpr PunchCodes kPunchWith33 = {1, 2, 3, 33, 34, 35, 0};
constexpr PunchCodes kPunch49 = {49, 50, 51, 0};
constexpr PunchCodes kPunch17Only = {17, 18, 19, 0};
constexpr PunchCodes kPunch33Only = {33, 34, 35, 0};
constexpr PunchCodes kPunchF17 = {1, 2, 3, 17, 19, 0};
constexpr PunchCodes kPunchF33 = {1, 2, 3, 33, 35, 0};

// What sets one finisher family apart. The test functions are shared and take a row of this type,
// so a difference between families belongs here where it can be put as data.
struct FamilyInfo {
  Family family;
  Finisher finisher;
  ItemNumber variants[4];  // asked in this order by the punch test
  // Runs parallel to `variants`: entry i lists the codes offered when variant i is the one found.
  const int16_t* punch_codes[4];
  ItemNumber no_punch;  // 0: the family has no no-punch step
  std::span<const int32_t> sizes;
  // Papers that do not count as large in the punch test; empty for family E, which has no punch
  // test.
  std::span<const int32_t> small;
  uint16_t first_item;  // offsets 0..6; family E uses its own four items
};

// The rows stand in the order of the Family enumerators, because InfoOf uses the enumerator as the
// index. The item ranges, such as 753 to 759 for the first row, must stay apart, since
// FindFamilyTest returns the first row that matches.
constexpr FamilyInfo kFamilies[] = {
    {Family::kA,
     Finisher::kFamilyA,
     {items::tdmOutputOption2TypeFin1Dom, fin::tdmOutputOption2TypeFIN4NA2, fin::tdmOutputOption2TypeFIN4EU,
      fin::tdmOutputOption2TypeFIN4NE},
     {kPunchBasic, kPunchWith17, kPunchWith33, kPunch49},
     fin::tdmOutputOption2TypeFIN4NoPunch,
     kSizesA,
     kSmallA,
     753},
    {Family::kB,
     Finisher::kFamilyB,
     {items::tdmOutputOption2TypeFin100, fin::tdmOutputOption2TypeFIN3NA, fin::tdmOutputOption2TypeFIN3EU,
      fin::tdmOutputOption2TypeFIN3NE},
     {kPunchBasic, kPunchWith17, kPunchWith33, kPunch49},
     fin::tdmOutputOption2TypeFIN3NoPunch,
     kSizesWide,
     kSmallWide,
     818},
    {Family::kC,
     Finisher::kFamilyC,
     {items::tdmOutputOption2TypeFinMF, fin::tdmOutputOption2TypeFIN1NA, fin::tdmOutputOption2TypeFIN1EU,
      fin::tdmOutputOption2TypeFIN1NE},
     {kPunchBasic, kPunchWith17, kPunchWith33, kPunch49},
     fin::tdmOutputOption2TypeFIN1NoPunch,
     kSizesWide,
     kSmallWide,
     826},
    {Family::kD,
     Finisher::kFamilyD,
     {fin::tdmOutputOption2TypeFIN2NA, fin::tdmOutputOption2TypeFIN2EU, fin::tdmOutputOption2TypeFIN2NE,
      fin::tdmOutputOption2TypeFIN2NoPunch},
     {kPunchBasic, kPunch17Only, kPunchBasic, kPunch33Only},
     0,
     kSizesWide,
     kSmallWide,
     834},
    {Family::kE, Finisher::kFamilyE, {items::tdmOutputOption2TypeFin3Dom, 0, 0, 0}, {}, 0, kSizesE, {}, 895},
    {Family::kF,
     Finisher::kFamilyF,
     {items::tdmOutputOption2TypeFin4Dom, fin::tdmOutputOption2TypeFIN4NA2, fin::tdmOutputOption2TypeFIN4EU,
      fin::tdmOutputOption2TypeFIN4NE},
     {kPunchBasic, kPunchF17, kPunchF33, kPunch49},
     fin::tdmOutputOption2TypeFIN4NoPunch,
     kSizesWide,
     kSmallWide,
     899},
};

const FamilyInfo& InfoOf(Family family) { return kFamilies[static_cast<int>(family)]; }

// The settings every family test reads.
struct Sheet {
  int32_t paper;    // effective output paper
  bool landscape;   // printed sheet is landscape
  int32_t feed;     // feed bits of the paper in the selected source
};

Sheet ReadSheet(DriverContext* context) {
  Sheet sheet;
  sheet.paper = GetEffectiveOutputPaper(context);
  sheet.landscape = IsEffectiveLandscape(context) != 0;
  // The bits are looked up for this paper, so the paper has to be read first.
  sheet.feed = GetPaperFeedBits(context, sheet.paper);
  return sheet;
}

bool Installed(DriverContext* context, const FamilyInfo& info) {
  return IsFinisherInstalled(context, info.finisher) != 0;
}

// The family's size test; `extended` also admits A5 (11) and Statement (6),
// the latter for families B, C and D only while they are installed.
bool SizeSupported(DriverContext* context, const FamilyInfo& info, int32_t paper, bool extended) {
  if (IsIn(paper, info.sizes)) return true;
  // Family E has no extended sizes: A5 and Statement fail for it whatever `extended` says. For the
  // other families A5 passes even while the finisher is not installed.
  if (!extended || info.family == Family::kE) return false;
  if (paper == 11) return true;
  if (paper != 6) return false;
  if (info.family == Family::kB || info.family == Family::kC || info.family == Family::kD)
    return Installed(context, info);
  return true;
}

// Large means absent from the small list, so a paper code that no list knows counts as large too.
bool IsLargePaper(const FamilyInfo& info, int32_t paper) { return !IsIn(paper, info.small); }

// GetPaperFeedBits sets bit 0 for a tray that holds the paper in orientation 0 and bit 1 for one
// that holds it in another orientation.
bool Bit0(const Sheet& sheet) { return (sheet.feed & 1) != 0; }
bool Bit1(const Sheet& sheet) { return (sheet.feed & 2) != 0; }
// Fed so that the finishing edge is the leading one, and crosswise.
bool AlongFeed(const Sheet& sheet) { return (Bit0(sheet) && !sheet.landscape) || (Bit1(sheet) && sheet.landscape); }
// With feed bits 1 a portrait sheet goes along and a landscape sheet across. With feed bits 3 both
// tests hold for either sheet, so neither is refused.
bool AcrossFeed(const Sheet& sheet) { return (Bit0(sheet) && sheet.landscape) || (Bit1(sheet) && !sheet.landscape); }

bool OffersCode(const int16_t* codes, int32_t code) {
  // A null list offers nothing. The bound of 7 is the size of PunchCodes and has to follow it.
  for (int i = 0; codes != nullptr && i < 7 && codes[i] != 0; ++i)
    if (codes[i] == code) return true;
  return false;
}

// Goes from the machine to the sheet: finisher and paper first, then whether the installed variant
// offers the code, and last whether the selected source feeds the sheet the way the code needs.
int32_t PunchTest(DriverContext* context, const FamilyInfo& info, const Sheet& sheet) {
  if (info.family == Family::kE || !Installed(context, info)) return 0;
  if (info.no_punch != 0 && Value(context, info.no_punch) != 0) return 0;
  if (!SizeSupported(context, info, sheet.paper, true) || sheet.feed == 0) return 0;
  const int32_t code = Value(context, items::tdmPunchType);
  // The first variant that is set decides, and later ones are not asked. If none is set the loop
  // filters nothing and the code goes on to the feed tests.
  for (int i = 0; i < 4; ++i) {
    if (Value(context, info.variants[i]) == 0) continue;
    if (!OffersCode(info.punch_codes[i], code)) return 0;
    break;
  }
  const bool f = info.family == Family::kF;
  if (code == 1 || code == 49) return AlongFeed(sheet);
  // Family F takes 19 and 35 crosswise without asking for large paper, so this test has to stand
  // before the one below that would ask for it.
  if (IsOneOf(code, {2, 3, 50, 51}) || (f && (code == 19 || code == 35))) return AcrossFeed(sheet);
  // Take code 17 in family B. A4 (9) from a bit 0 tray, printed portrait, is refused because 9 is
  // in kSmallWide, while A3 (8) fed the same way passes. A landscape sheet from a bit 1 tray
  // passes at any supported size.
  if (code == 17 || code == 33) {
    if (Bit1(sheet) && sheet.landscape) return 1;
    return Bit0(sheet) && !sheet.landscape && IsLargePaper(info, sheet.paper);
  }
  // The rule above with the page turned: a bit 1 tray now serves portrait sheets of any supported
  // size, and a bit 0 tray landscape sheets that are large.
  if (IsOneOf(code, {18, 19, 34, 35})) {
    if (Bit1(sheet) && !sheet.landscape) return 1;
    return Bit0(sheet) && sheet.landscape && IsLargePaper(info, sheet.paper);
  }
  return 0;
}

int32_t StapleTest(DriverContext* context, const FamilyInfo& info, const Sheet& sheet) {
  // Stapling uses the plain size list, so A5 and Statement sheets, which the punch test may
  // accept, are refused here.
  if (!Installed(context, info) || !SizeSupported(context, info, sheet.paper, false) || sheet.feed == 0) return 0;
  const int32_t code = Value(context, items::tdmStapleType);
  const Family family = info.family;
  switch (code) {
    case kStapleLeftTop:
      if (family == Family::kF) return 0;
      // Family E takes the two top corner codes at any feed direction, but codes A to C still
      // depend on the feed for it as for the others.
      return family == Family::kE ? 1 : AlongFeed(sheet);
    case kStapleCornerA: return AlongFeed(sheet);
    case kStapleRightTop:
      if (family == Family::kF) return 0;
      return family == Family::kE ? 1 : AcrossFeed(sheet);
    case kStapleCornerB:
    case kStapleCornerC: return AcrossFeed(sheet);
    case kStapleDouble1:
    case kStapleDouble2: return family == Family::kE ? 0 : 1;
    case kStapleSaddle:
      // The saddle code needs a tray with the paper in orientation 0, however the page is printed.
      // After that family F refuses five papers, the others refuse 13 and 5, and B and D also need
      // the kFinBF unit.
      if (family == Family::kE || !Bit0(sheet)) return 0;
      if (family == Family::kF) return IsOneOf(sheet.paper, {5, 7, 14, 513, 514}) ? 0 : 1;
      if (sheet.paper == 13 || sheet.paper == 5) return 0;
      if (family == Family::kB || family == Family::kD)
        return IsFinisherInstalled(context, Finisher::kFinBF);
      return 1;
    default: return 0;
  }
}

// One of the seven tests of a family (family E: portrait, landscape, size
// and staple at offsets 0, 1, 2, 4).
int32_t FamilyTest(DriverContext* context, const FamilyInfo& info, int offset) {
  const Sheet sheet = ReadSheet(context);
  const bool extended = info.family != Family::kE;
  // Offsets 2 and 6 look at the paper alone, so they can hold while the finisher is not installed.
  // Offset 5 asks for the finisher just for Statement in families B, C and D.
  switch (offset) {
    case 0:
      return Installed(context, info) && SizeSupported(context, info, sheet.paper, extended) &&
             IsPaperLoadedInSelectedSource(context, sheet.paper, 0);
    case 1:
      // Papers in kNoLandscape are refused before the tray is asked, so A3 (8) gives 0 here even
      // when it is loaded in orientation 1.
      return Installed(context, info) && SizeSupported(context, info, sheet.paper, extended) &&
             !IsIn(sheet.paper, kNoLandscape) && IsPaperLoadedInSelectedSource(context, sheet.paper, 1);
    case 2: return SizeSupported(context, info, sheet.paper, false);
    case 3: return PunchTest(context, info, sheet);
    case 4: return StapleTest(context, info, sheet);
    case 5: return SizeSupported(context, info, sheet.paper, true);
    case 6: return IsLargePaper(info, sheet.paper);
    default: return 0;
  }
}

// The family test an item number names; false when it names none.
bool FindFamilyTest(uint16_t item, const FamilyInfo** info, int* offset) {
  for (const FamilyInfo& row : kFamilies) {
    // Family E has four items: 895 to 897 give offsets 0 to 2, and 898 jumps to 4, the staple
    // test. The other families have seven in a row, so 756 is offset 3 of family A, its punch
    // test.
    if (row.family == Family::kE) {
      if (item >= 895 && item <= 898) {
        *info = &row;
        *offset = item == 898 ? 4 : item - 895;
        return true;
      }
    } else if (item >= row.first_item && item < row.first_item + 7) {
      *info = &row;
      *offset = item - row.first_item;
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------- feed orientation

int ByLandscape(bool landscape, bool along) {
  // Along means the feed that matches the page: a landscape page gives kFeedLandscape along and
  // kFeedPortrait across, and a portrait page the reverse.
  if (along) return landscape ? kFeedLandscape : kFeedPortrait;
  return landscape ? kFeedPortrait : kFeedLandscape;
}

// The staple step: `saddle` is the answer for the saddle code.
int StapleStep(DriverContext* context, bool landscape, int saddle) {
  // With stapling off the answer is kFeedEither, whereas a staple code that is not listed gives
  // kFeedNoConstraint.
  if (Value(context, items::tdmFuncSelectStaple) == 0) return kFeedEither;
  switch (Value(context, items::tdmStapleType)) {
    case kStapleLeftTop:
    case kStapleCornerA: return ByLandscape(landscape, true);
    case kStapleRightTop:
    case kStapleCornerB:
    case kStapleCornerC: return ByLandscape(landscape, false);
    case kStapleDouble1:
    case kStapleDouble2: return kFeedEither;
    case kStapleSaddle: return saddle;
    default: return kFeedNoConstraint;
  }
}

// How one finisher departs from the common punch and staple steps. A default object is the plain
// case, and a caller changes just the fields that differ.
struct PunchRules {
  bool punch_step = true;    // false when the no-punch unit is installed
  bool codes49_staple = false;  // codes 49..51 go on to the staple step
  bool code66_portrait = false; // punch code 66 answers 1
  int saddle = kFeedPortrait;
};

// Punching goes before stapling: a listed punch code fixes the feed and the staple code is then
// not read. A portrait page with punch code 2 gives kFeedLandscape even if its staple code alone
// would give kFeedPortrait.
int PunchThenStaple(DriverContext* context, bool landscape, const PunchRules& rules) {
  if (rules.punch_step && Value(context, items::tdmFuncSelectPunch) != 0) {
    const int32_t code = Value(context, items::tdmPunchType);
    const bool deferred = rules.codes49_staple && code >= 49 && code <= 51;
    if (rules.code66_portrait && code == 66) return kFeedPortrait;
    if (!deferred) {
      if (IsOneOf(code, {1, 17, 33, 49})) return ByLandscape(landscape, true);
      if (IsOneOf(code, {2, 3, 18, 19, 34, 35, 50, 51})) return ByLandscape(landscape, false);
    }
  }
  // Reached when punching is off or the no-punch unit is installed, when the code is deferred, and
  // when it is in neither list above.
  return StapleStep(context, landscape, rules.saddle);
}

constexpr int32_t kFeedPapersWide[] = {8, 9, 12, 13, 1, 5, 3, 514, 513, 14, 7, 517, 93};
constexpr int32_t kFeedPapersBF[] = {8, 9, 12, 1, 5, 3, 14};
constexpr int32_t kFeedPapers14[] = {8, 9, 12, 13, 1, 5, 3, 14, 517, 93, 7};
constexpr int32_t kFeedPapers15[] = {8, 9, 12, 13, 1, 5, 3, 514, 513, 14, 517, 93, 7, 512};
constexpr int32_t kFeedPapersDom[] = {8, 9, 12, 13, 1, 5, 3};

// Each pair holds a staple code and its answer, where -1 stands for the along result of
// ByLandscape and -2 for the across result. A kFeed constant used in a pair must therefore differ
// from both.
int StapleCodes(DriverContext* context, bool landscape, std::initializer_list<std::pair<int32_t, int>> answers) {
  if (Value(context, items::tdmFuncSelectStaple) == 0) return kFeedEither;
  const int32_t code = Value(context, items::tdmStapleType);
  for (const auto& [staple, answer] : answers) {
    if (staple == code) {
      if (answer == -1) return ByLandscape(landscape, true);
      if (answer == -2) return ByLandscape(landscape, false);
      return answer;
    }
  }
  return kFeedNoConstraint;
}

// ---------------------------------------------------------------- resolution limit

constexpr int32_t kMaxDotsWide = 32124;
// The tighter limit holds for the source paper on Win9x and for both papers when the load share is
// above 2. At 1200 dpi it is 25.59 inches, against 26.77 inches for the wide limit.
constexpr int32_t kMaxDotsNarrow = 30708;

// Keeps the context's settings (the whole DEVMODE buffer, the change bits of
// every item, the modified flag and the pending events) and puts them back
// when it goes, so that a computation may run the geometry that writes
// items and still leave nothing changed.
class SettingsSnapshot {
 public:
  explicit SettingsSnapshot(DriverContext* context) : context_(context) {
    if (context == nullptr || context->devmode == nullptr || context->state == nullptr) return;
    devmode_ = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), 0, kPrivateDevmodeSize));
    const int count = context->items != nullptr && context->items->rows != nullptr ? context->items->count : 0;
    if (count > 0)
      states_ = static_cast<uint64_t*>(HeapAlloc(GetProcessHeap(), 0, sizeof(uint64_t) * static_cast<size_t>(count)));
    // taken_ is set as the last step, so after a failed allocation the destructor frees what there
    // is and leaves the settings alone.
    if (devmode_ == nullptr || (count > 0 && states_ == nullptr)) return;
    std::memcpy(devmode_, context->devmode, kPrivateDevmodeSize);
    for (int i = 0; i < count; ++i) states_[i] = context->items->rows[i].state;
    state_count_ = count;
    modified_ = context->state->modified;
    pending_ = context->state->pending_events;
    taken_ = true;
  }
  ~SettingsSnapshot() {
    if (taken_) {
      std::memcpy(context_->devmode, devmode_, kPrivateDevmodeSize);
      // Goes by the row count the constructor saw, so the item table must not shrink or be
      // replaced while the object lives.
      for (int i = 0; i < state_count_; ++i) context_->items->rows[i].state = states_[i];
      context_->state->modified = modified_;
      context_->state->pending_events = pending_;
    }
    if (devmode_ != nullptr) HeapFree(GetProcessHeap(), 0, devmode_);
    if (states_ != nullptr) HeapFree(GetProcessHeap(), 0, states_);
  }
  SettingsSnapshot(const SettingsSnapshot&) = delete;
  SettingsSnapshot& operator=(const SettingsSnapshot&) = delete;
  // Has to be asked before anything is changed: without a copy nothing is put back.
  bool taken() const { return taken_; }

 private:
  // Borrowed, and used again in the destructor, so the context must outlive this object.
  DriverContext* context_;
  uint8_t* devmode_ = nullptr;
  uint64_t* states_ = nullptr;
  int state_count_ = 0;
  int32_t modified_ = 0;
  int32_t pending_ = 0;
  bool taken_ = false;
};

// The horizontal dpi of a resolution code; 0 for a code the table lacks.
int32_t ResolutionDpiOfCode(int32_t code) {
  const ResolutionRow* row = FindResolutionByCode(code);
  return row != nullptr ? row->x_dpi : 0;
}

bool WithinDots(int64_t length, int64_t width, int64_t limit) { return length <= limit && width <= limit; }

// Whether the papers of the current settings fit the current resolution.
bool IsSizeAcceptable(DriverContext* context) {
  // Dot limits matter above 600 dpi alone. The cast keeps the sign of the 16-bit field, so the
  // negative DMRES_ codes, such as -4 for high quality, pass here too.
  if (static_cast<int16_t>(Value(context, items::dmPrintQuality)) <= 600) return true;
  const int64_t src_length = Value(context, items::tdmSrcPaperLengthDot);
  const int64_t src_width = Value(context, items::tdmSrcPaperWidthDot);
  const int64_t out_length = Value(context, items::tdmDstPaperLengthDot);
  const int64_t out_width = Value(context, items::tdmDstPaperWidthDot);
  const int32_t share = Value(context, items::tdmLoadShare) & 0xFF;
  // With a share of 2 or less one paper is checked, the source for output code 1024 and otherwise
  // the output. Win9x checks both, and the source against the tighter limit.
  if (share <= 2) {
    if (IsWin9xPlatform())
      return WithinDots(src_length, src_width, kMaxDotsNarrow) && WithinDots(out_length, out_width, kMaxDotsWide);
    const int32_t out_paper = Value(context, items::tdmOutPaperSize);
    if (Value(context, items::tdmExtOutput2A4Fit) != 0 && IsUserSizeCode(context, out_paper))
      return WithinDots(out_length, out_width, kMaxDotsWide);
    if (out_paper == 1024) return WithinDots(src_length, src_width, kMaxDotsWide);
    return WithinDots(out_length, out_width, kMaxDotsWide);
  }
  // Above a share of 2 both papers must meet the tighter limit, and the source is measured after
  // scaling: 20000 dots at 200 percent become 40000 and fail.
  if (!WithinDots(out_length, out_width, kMaxDotsNarrow)) return false;
  int64_t length = src_length;
  int64_t width = src_width;
  ScaleSourcePaperDots(context, &width, &length);
  return WithinDots(length, width, kMaxDotsNarrow);
}

// Works in the live settings: the resolution chosen by `which` is carried over to its counterpart,
// the paper items are updated, and their dots are tested. The snapshot's destructor undoes these
// writes after the result has been formed, so no return path has to restore anything itself.
int32_t ComputeForcedResolution(DriverContext* context, int32_t which, bool check) {
  if (context == nullptr || context->devmode == nullptr) return 0;
  SettingsSnapshot snapshot(context);
  if (!snapshot.taken()) return 0;
  DEVMODEW* devmode = AsDevmode(context->devmode);
  // Read before the sync functions get the record, so that the length and width flags tested below
  // are the ones the settings came with.
  const DWORD fields = devmode->dmFields;
  const ItemNumber resolution_item = which == 0 ? items::dmPrintQuality : items::tdmDstResolutionW;

  const bool locked = IsFeatureGroupEnabled(context, 2, 0) && IsResolutionLocked(context);
  int32_t locked_dpi = 0;
  int32_t original = 0;
  if (locked) {
    locked_dpi = ResolutionDpiOfCode(Value(context, items::tdmLockDstResolutionBoth));
    // Read before the locked dpi overwrites the item, because the decision at the end compares the
    // value that was set without the lock.
    original = Value(context, resolution_item);
    // A lock that names no known resolution leaves the current one in force.
    if (locked_dpi != 0) WriteItemField(context, FindItem(context, resolution_item), static_cast<ItemValue>(locked_dpi));
  }

  // IsSizeAcceptable reads dmPrintQuality, so when `which` is not 0 the destination resolution has
  // to be carried over to that field first.
  if (which == 0) SyncResolutionFromPrintQuality(devmode, context);
  else SyncPrintQualityFromResolution(devmode, context);

  UpdatePaperItemsFromDevmode(devmode, context,
                              which == 0 && (fields & DM_PAPERLENGTH) != 0 && (fields & DM_PAPERWIDTH) != 0);

  // Size forces one resolution, 600; a 0 says that nothing has to change.
  int32_t forced = IsSizeAcceptable(context) ? 0 : 600;
  if (locked) {
    if (locked_dpi == 0) locked_dpi = original;
    // Suppose the lock is 1200 and the sheet is too long for it, so `forced` is 600. An original
    // of 600 gives 0 either way. An original of 300 gives 0 with `check`, since it is within the
    // limit, but 600 without it. A locked dpi below `forced` replaces it.
    if ((check && original <= forced) || (!check && original == forced)) {
      forced = 0;
    } else if (locked_dpi < forced) {
      forced = locked_dpi;
    }
  }
  return static_cast<int32_t>(static_cast<uint16_t>(forced));
}

// ---------------------------------------------------------------- other computed items

// The special tray named by the item holds a paper and orientation that the
// document's source also holds.
int32_t SpecialTraySharesPaper(DriverContext* context, ItemNumber tray_item) {
  int16_t paper = -1;
  int32_t orientation = -1;
  if (!GetSourceTrayPaper(context, Value(context, tray_item), &paper, &orientation)) return 0;
  return IsPaperLoadedForSheet(context, paper, orientation);
}

constexpr UnitRangeRow kUnitRanges[] = {{0, 0, 0, 0, 0}};

}  // namespace

int32_t GetPaperFeedBits(DriverContext* context, int32_t paper) {
  const int32_t source = Value(context, items::dmDefaultSource);
  TrayItems trays[12];
  int count = 0;
  // Automatic selection looks at up to 12 trays, a fixed source at one. A source that
  // FindSourceTray does not find leaves the count at 0, so no bit is set and the punch and staple
  // tests refuse the sheet.
  if (source == kSourceAuto) count = GetAutoSelectTrays(context, trays, 12);
  else if (FindSourceTray(context, source, &trays[0])) count = 1;
  int32_t bits = 0;
  for (int i = 0; i < count; ++i) {
    if (Value(context, trays[i].paper) != paper) continue;
    // The trays add up: one with the paper in orientation 0 and another with it in orientation 1
    // give 1 | 2 = 3.
    bits |= Value(context, trays[i].orientation) == 0 ? 1 : 2;
  }
  return bits;
}

int IsPaperLoadedInSelectedSource(DriverContext* context, int32_t paper, int32_t orientation) {
  return IsPaperLoadedInSource(context, Value(context, items::dmDefaultSource), paper, orientation);
}

int IsPaperLoadedForSheet(DriverContext* context, int32_t paper, int32_t orientation) {
  int32_t source = Value(context, items::dmDefaultSource);
  // Automatic selection on a model outside the feed list is read as tray 1 here, while
  // IsPaperLoadedInSelectedSource passes the source on unchanged.
  if (source == kSourceAuto && !IsModelInFeedList(context)) source = kSourceTray1;
  return IsPaperLoadedInSource(context, source, paper, orientation);
}

// Asks for the finishers in a fixed order and lets the first installed one answer, even when its
// answer is no constraint because the paper is not in its list. Moving a block changes the result
// wherever two of them are reported as installed.
int GetFinishingFeedOrientation(DriverContext* context) {
  if (context == nullptr || context->devmode == nullptr) return kFeedNoConstraint;
  const int32_t paper = GetEffectiveOutputPaper(context);
  const bool landscape = IsEffectiveLandscape(context) != 0;
  auto on = [&](ItemNumber item) { return Value(context, item) != 0; };

  const bool fin2000 = IsFinisherInstalled(context, Finisher::kFin2000) != 0;
  if (fin2000 || IsFinisherInstalled(context, Finisher::kFin3000)) {
    // Statement (6) passes with kFin2000 but not with kFin3000 alone, which is why the first
    // finisher has its own flag.
    if (!IsIn(paper, kFeedPapersWide) && paper != 11 && !(paper == 6 && fin2000)) return kFeedNoConstraint;
    PunchRules rules;
    rules.punch_step = !on(items::tdmOutputOptionTypeFin2000NoPunch) && !on(items::tdmOutputOption2TypeFin3000NoPunch);
    rules.saddle = kFeedNoConstraint;
    return PunchThenStaple(context, landscape, rules);
  }
  if (IsFinisherInstalled(context, Finisher::kFin1000)) {
    if (!IsIn(paper, kFeedPapersWide)) return kFeedNoConstraint;
    return StapleCodes(context, landscape, {{kStapleLeftTop, -1}, {kStapleRightTop, -2}});
  }
  if (IsFinisherInstalled(context, Finisher::kFinBF)) {
    if (!IsIn(paper, kFeedPapersBF)) return kFeedNoConstraint;
    // Here the two top corner codes leave the feed open, codes A to C follow the page, and the
    // saddle code fixes portrait.
    return StapleCodes(context, landscape,
                       {{kStapleLeftTop, kFeedEither}, {kStapleRightTop, kFeedEither}, {kStapleCornerA, -1},
                        {kStapleCornerB, -2}, {kStapleCornerC, -2}, {kStapleSaddle, kFeedPortrait}});
  }
  if (IsFinisherInstalled(context, Finisher::kType14)) {
    if (!IsIn(paper, kFeedPapers14)) return kFeedNoConstraint;
    // The double staple codes depend on the page for this type: '1' goes along with it and '2'
    // across.
    return StapleCodes(context, landscape, {{kStapleDouble1, -1}, {kStapleDouble2, -2}});
  }
  if (IsFinisherInstalled(context, Finisher::kType15)) {
    if (!IsIn(paper, kFeedPapers15)) return kFeedNoConstraint;
    return StapleCodes(context, landscape,
                       {{kStapleDouble1, kFeedEither}, {kStapleDouble2, kFeedEither}, {kStapleCornerA, -1},
                        {kStapleCornerB, -2}, {kStapleCornerC, -2}});
  }
  if (IsFinisherInstalled(context, Finisher::kFamilyC)) {
    // The finisher is known to be installed at this point, so the extended size test admits
    // Statement as well as A5.
    if (!SizeSupported(context, InfoOf(Family::kC), paper, true)) return kFeedNoConstraint;
    PunchRules rules;
    rules.punch_step = !on(fin::tdmOutputOption2TypeFIN1NoPunch);
    return PunchThenStaple(context, landscape, rules);
  }
  if (IsFinisherInstalled(context, Finisher::kFamilyD)) {
    if (!SizeSupported(context, InfoOf(Family::kD), paper, true)) return kFeedNoConstraint;
    PunchRules rules;
    rules.punch_step = !on(fin::tdmOutputOption2TypeFIN3NoPunch);
    // Punch codes 49 to 51 do not fix the feed here. The staple code decides instead, and with
    // stapling off the answer is kFeedEither.
    rules.codes49_staple = true;
    return PunchThenStaple(context, landscape, rules);
  }
  if (IsFinisherInstalled(context, Finisher::kFin50)) {
    if (!IsIn(paper, kFeedPapersWide) && paper != 11 && paper != 6) return kFeedNoConstraint;
    PunchRules rules;
    rules.punch_step = !on(fin::tdmOutputOption2TypeFIN2NoPunch);
    rules.saddle = kFeedNoConstraint;
    return PunchThenStaple(context, landscape, rules);
  }
  if (IsFinisherInstalled(context, Finisher::kFamilyB)) {
    if (!SizeSupported(context, InfoOf(Family::kB), paper, true)) return kFeedNoConstraint;
    PunchRules rules;
    rules.punch_step = !on(fin::tdmOutputOption2TypeFIN3NoPunch);
    // Punch code 66 answers kFeedPortrait for portrait and landscape pages alike, unlike the codes
    // that go through ByLandscape.
    rules.code66_portrait = true;
    return PunchThenStaple(context, landscape, rules);
  }
  if (IsFinisherInstalled(context, Finisher::kDom)) {
    // Statement is added to the short list here, but A5 (11) is not and gives no constraint.
    if (!IsIn(paper, kFeedPapersDom) && paper != 6) return kFeedNoConstraint;
    PunchRules rules;
    rules.punch_step = !on(fin::tdmOutputOption2TypeFIN4NoPunch);
    return PunchThenStaple(context, landscape, rules);
  }
  return kFeedNoConstraint;
}

// The result is a dpi to apply, or 0 for no change; RecomputeDependentFields writes a nonzero
// answer to dmPrintQuality.
int32_t GetForcedResolution(DriverContext* context, int32_t which) {
  return ComputeForcedResolution(context, which, false);
}

// Differs from GetForcedResolution just under a resolution lock, where an original setting below
// the limit also gives 0.
int32_t CheckResolutionLimit(DriverContext* context, int32_t which) {
  return ComputeForcedResolution(context, which, true);
}

void ScaleSourcePaperDots(DriverContext* context, int64_t* width, int64_t* length) {
  if (context == nullptr || width == nullptr || length == nullptr) return;
  const int32_t scale_type = Value(context, items::tdmScaleType);
  // The mask drops a sign extended from 16 bits: 0xFFFF8001 becomes 0x8001 and so passes the test
  // for values above 0x8000.
  const int32_t nup_type = Value(context, items::tdmNUPType) & 0xFFFF;
  // Scaling goes before N-up: while it is on with a type other than 2, the N-up branch is not
  // reached.
  if (Value(context, items::tdmFuncSelectScale) != 0 && scale_type != 2) {
    const int64_t horizontal = Value(context, items::tdmScaleH);
    // Scale type 1 uses one percentage for both directions. The 64-bit product is formed before
    // the division by 100, which drops the fraction: 4961 dots at 71 percent give 3522.
    const int64_t vertical = scale_type == 1 ? horizontal : Value(context, items::tdmScaleV);
    *width = *width * horizontal / 100;
    *length = *length * vertical / 100;
  } else if (Value(context, items::tdmFuncSelectNup) != 0 && Value(context, items::tdmNUPPOSTKind) == 9 &&
             nup_type > 0x8000) {
    // Type 0x8001 doubles the shorter side, so 5000 by 7000 becomes 10000 by 7000. With equal
    // sides the length is doubled.
    if (nup_type == 0x8001) {
      if (*width < *length) *width *= 2;
      else *length *= 2;
    } else {
      // Above 0x8001 the excess over 0x8000 multiplies both sides: 0x8003 turns 5000 by 7000 into
      // 15000 by 21000.
      const int64_t factor = nup_type - 0x8000;
      *width *= factor;
      *length *= factor;
    }
  }
}

const UnitRangeRow* GetUnitRangeTable() { return kUnitRanges; }

int32_t GetComputedCondition(DriverContext* context, uint16_t item) {
  if (context == nullptr || context->devmode == nullptr) return 0;
  const FamilyInfo* family = nullptr;
  int offset = 0;
  // The family ranges are tried before the switch. A number between them, such as 825, belongs to
  // no family and ends at the default 0.
  if (FindFamilyTest(item, &family, &offset)) return FamilyTest(context, *family, offset) ? 1 : 0;
  // The sixteen items map in order: 874 to wdmCustomMedia1Quot itself and 889 to the item 15
  // places after it.
  if (item >= 874 && item <= 889)
    return IsBaseMediaRestricted(context, static_cast<ItemNumber>(items::wdmCustomMedia1Quot + (item - 874)), 0);

  auto in_source = [&](int32_t source) { return IsPaperInSourceTray(context, source, GetEffectiveOutputPaper(context)); };
  switch (item) {
    case 842: return IsEffectiveLandscape(context);
    case 843: return in_source(kSourceAuto);
    case 844: return in_source(kSourceTray1);
    case 845: return in_source(kSourceTray2);
    case 846: return in_source(kSourceTray3);
    case 847:
    case 852: return in_source(kSourceTray4);
    case 848: return in_source(kSourceLargeCapacity);
    case 849: return in_source(kSourceManual);
    case 853: return in_source(kSourceTray5);
    case 855: return in_source(kSourceTray6);
    case 856: return in_source(kSourceTray7);
    case 850: return GetFinishingFeedOrientation(context) == kFeedPortrait ? 1 : 0;
    case 851: return GetFinishingFeedOrientation(context) == kFeedLandscape ? 1 : 0;
    // The sense is turned round: no limit to apply gives 1.
    case 858: return CheckResolutionLimit(context, 1) == 0 ? 1 : 0;
    case 859: return SpecialTraySharesPaper(context, items::tdmCoverInputTray);
    case 860: return SpecialTraySharesPaper(context, items::tdmMPInputTray);
    case 861: return SpecialTraySharesPaper(context, items::tdmBackCoverInputTray);
    case 862: return SpecialTraySharesPaper(context, items::wdmChapterTray);
    case 863: return SpecialTraySharesPaper(context, items::tdmReverseCoverInputTray);
    case 864: return IsFitToDefaultPaper(context);
    case 865:
    case 866:
    // Item 865 asks for paper class 1, 866 for class 2 and 867 for class 3.
    case 867: return GetPaperClass(context, GetEffectiveOutputPaper(context)) == item - 864 ? 1 : 0;
    case 868: return GetChapterCoverTrayCheck(context, 1);
    case 869: return GetChapterCoverTrayCheck(context, 0);
    case 893: return IsFunctionLockedOn(context, items::tdmFuncSelectCopyProtect);
    case 894: return IsFunctionLockedOn(context, items::tdmFuncSelectTonerSave);
    case 906: return IsCustomMediaRestricted(context, 0);
    case 908: return IsCustomMediaRestricted(context, 5);
    case 909: return IsCustomMediaRestricted(context, 10);
    case 910: return IsCustomMediaRestricted(context, 11);
    default: return 0;  // 907 and the tests of finishers this model lacks
  }
}

int32_t GetGeneralComputedItem(DriverContext* context, uint16_t item) {
  if (item != items::wdmJudgeHookUcf90 || context == nullptr) return 0;
  // Both values are cut to signed 16 bits, the type of dmCopies in DEVMODE, before they are
  // compared. Three copies with a cycle of 5 give 1, and five copies with a cycle of 5 give 0.
  return static_cast<int16_t>(Value(context, items::dmCopies)) <
                 static_cast<int16_t>(Value(context, items::tdmSeparationSheetCycle))
             ? 1
             : 0;
}

int32_t GetModuleComputedItem(DriverContext* context, uint16_t item) {
  // Each of the two ranges spans 16 numbers. In the second, GetGeneralComputedItem answers one
  // item and gives 0 for the rest.
  if (item >= 1379 && item <= 1394) return GetColorProfileComputedItem(context, item);
  if (item >= 1491 && item <= 1506) return GetGeneralComputedItem(context, item);
  return 0;
}
