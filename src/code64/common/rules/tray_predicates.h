// Tray and finisher configuration predicates: which paper and orientation a
// paper tray holds, whether a tray is locked or usable by automatic
// selection, which finisher is installed, which tray a cover or chapter is
// fed from, and the custom-media restrictions. Every answer is read from
// the installed options and tray contents of the extended section of the
// context's DEVMODE; predicates answer 1 or 0.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"
#include "code64/common/core/setting_reads.h"

// Paper-source codes (the DMBIN values of dmDefaultSource and the tray items).
inline constexpr int32_t kSourceTray1 = 1;
inline constexpr int32_t kSourceTray3 = 2;
inline constexpr int32_t kSourceTray2 = 3;
inline constexpr int32_t kSourceManual = 4;
inline constexpr int32_t kSourceAuto = 7;
inline constexpr int32_t kSourceLargeCapacity = 11;
inline constexpr int32_t kSourceTray4 = 256;
inline constexpr int32_t kSourceTray5 = 261;
inline constexpr int32_t kSourceTray6 = 262;
inline constexpr int32_t kSourceTray7 = 263;
inline constexpr int32_t kSourceExternal = 286;

// The option-type items of the punch and finisher units that the installed
// configuration carries but the dictionary gives no field name.
namespace finisher_items {
inline constexpr ItemNumber tdmOutputOption2TypeFIN1NA = 10086;
inline constexpr ItemNumber tdmOutputOption2TypeFIN1EU = 10087;
inline constexpr ItemNumber tdmOutputOption2TypeFIN1NE = 10088;
inline constexpr ItemNumber tdmOutputOption2TypeFIN1NoPunch = 10089;
inline constexpr ItemNumber tdmOutputOption2TypeFIN2NA = 10090;
inline constexpr ItemNumber tdmOutputOption2TypeFIN2EU = 10091;
inline constexpr ItemNumber tdmOutputOption2TypeFIN2NE = 10092;
inline constexpr ItemNumber tdmOutputOption2TypeFIN2NoPunch = 10093;
inline constexpr ItemNumber tdmOutputOption2TypeFIN3NA = 10094;
inline constexpr ItemNumber tdmOutputOption2TypeFIN3EU = 10095;
inline constexpr ItemNumber tdmOutputOption2TypeFIN3NE = 10096;
inline constexpr ItemNumber tdmOutputOption2TypeFIN3NoPunch = 10097;
inline constexpr ItemNumber tdmOutputOption2TypeFIN4NA2 = 10098;
inline constexpr ItemNumber tdmOutputOption2TypeFIN4EU = 10099;
inline constexpr ItemNumber tdmOutputOption2TypeFIN4NE = 10100;
inline constexpr ItemNumber tdmOutputOption2TypeFIN4NoPunch = 10101;
}  // namespace finisher_items

// ---------------------------------------------------------------- trays

// The items that describe one paper tray; lock 0 for a tray without lock.
struct TrayItems {
  ItemNumber paper;
  ItemNumber orientation;
  ItemNumber lock;
};

// The tray of a single paper-source code: source 4 is the manual tray when
// installed, else the multi-purpose tray when installed, else none. The
// external tray 286 is known only to GetSourceTrayPaper. False for
// automatic selection (7) and codes without tray.
bool FindSourceTray(DriverContext* context, int32_t source, TrayItems* out);

// The trays automatic selection may use (unlocked trays of sources 1, 3, 2,
// 256, 261, 262, 263, and the large-capacity, multi-purpose and manual trays
// when installed and unlocked); answers how many were written (at most
// `capacity`).
int GetAutoSelectTrays(DriverContext* context, TrayItems* out, int capacity);

// 1 when the tray of the source (any tray automatic selection may use, for
// source 7) holds the paper; 0 for other codes.
int IsPaperInSourceTray(DriverContext* context, int32_t source, int32_t paper);
// Writes the paper and the orientation item of the source's tray and
// answers 1; writes nothing and answers 0 for a code without tray.
int GetSourceTrayPaper(DriverContext* context, int32_t source, int16_t* paper, int32_t* orientation);
// 1 when the tray (any usable tray for source 7) holds the paper and its
// orientation item equals `orientation`.
int IsPaperLoadedInSource(DriverContext* context, int32_t source, int32_t paper, int32_t orientation);

// 1 for the model codes whose trays report their feed orientation.
int IsModelInFeedList(DriverContext* context);

// ---------------------------------------------------------------- paper classes

// The class (1 large, 2 standard, 3 small) of the paper in the class table
// of the machine id (item tdmMachineID), and its row in `row` when given;
// 0 when the machine has no table or the table does not list the paper.
int32_t GetPaperClass(DriverContext* context, int32_t paper, int32_t* row = nullptr);
// 1 when a tray of the machine's tray list holds a paper of that class with
// that orientation.
int IsPaperClassAvailable(DriverContext* context, int32_t paper_class, int32_t orientation);
// 1 when a tray of the machine's tray list holds the paper with that
// orientation.
int IsPaperAvailable(DriverContext* context, int32_t paper, int32_t orientation);

// 1 when neither the document source nor any active special tray (cover,
// mark paper, back cover, reverse cover, chapters) is source 4.
int IsManualTrayUnused(DriverContext* context);
// The chapter and cover tray test with the orientation flag (1 landscape).
int GetChapterCoverTrayCheck(DriverContext* context, int32_t flag);

// 1 for the user-size papers 256, 384..393, 448, 449.
int IsUserSizeCode(DriverContext* context, int32_t paper);
// 1 for the custom sizes 384..393 and 449.
int IsCustomSizeCode(DriverContext* context, int32_t paper);

// 1 when the default lock is set and the function item (55..86) is on in
// the default section.
int IsFunctionLockedOn(DriverContext* context, ItemNumber item);

// Custom media. Kind 5 asks about tdmCoverMediaType, kind 6 about
// tdmMPInputMediaType, any other kind about tdmMediaType; a value
// 1025..1040 names custom media 1..16, whose base media decides.
int IsCustomMediaRestricted(DriverContext* context, int32_t kind);
// On the value of the base-media item: kinds 0 and 5 restrict media 258,
// 264, 266, 2, 257, 276 and 262; kind 10 media 2 and 276; kind 11 media 2.
int IsBaseMediaRestricted(DriverContext* context, ItemNumber base_media_item, int32_t kind);

// IsOutputFitToDefaultPaper of the context.
int IsFitToDefaultPaper(DriverContext* context);

// ---------------------------------------------------------------- finishers

// The finisher and punch-unit configurations; each is installed when one
// of its option-type items is non-zero.
enum class Finisher {
  kFin2000,
  kFin3000,
  kFin1000,
  kFinBF,
  kType14,
  kType15,
  kFamilyA,
  kFamilyB,
  kFamilyC,
  kFamilyD,
  kFamilyE,
  kFamilyF,
  kFin50,
  kDom,
};
int IsFinisherInstalled(DriverContext* context, Finisher finisher);
