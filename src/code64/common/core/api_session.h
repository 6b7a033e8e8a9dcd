// The per-handle state of the driver settings API that the shared code
// writes into: a handle opened through the constraint DLL's settings API owns
// one and hangs it on its context's state (ContextState::api_session); every
// other context has none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "code64/common/core/spooler_forms.h"
#include "code64/common/core/stored_field_view.h"
#include "platform/win32.h"

// One dependent item of one status before a set: whether the item's node
// was excluded (value 0) and whether it was greyed.
struct DependencyFlagEntry {
  int32_t excluded;
  int32_t greyed;
};
// Dependent items per status id in the dependency-flag matrix.
inline constexpr int32_t kDependencyFlagsPerStatus = 8;

// The load-share rows of one handle: which values of tdmLoadShare the rules
// left enabled when the handle was opened. Per handle, so that one printer's
// answer never reaches another's.
inline constexpr int32_t kLoadShareRowCount = 6;

// Stored-list capabilities whose last answered count a handle remembers.
inline constexpr int kListFillLimitSlots = 8;

struct ApiSessionBlock {
  // The status the settings API's last-error query reports (200, 201, 202
  // or 0 after a failed exchange with the bidirectional manager).
  int32_t last_error;
  // The chapter the chapter-deletion status works on.
  int32_t chapter_index;
  // The dependency-flag matrix: kDependencyFlagsPerStatus entries for each
  // status id 1..dependency_status_count (extended ids at their own number),
  // on the process heap. Sized for every status id there is, whatever
  // version the handle was opened at.
  DependencyFlagEntry* dependency_matrix = nullptr;
  int32_t dependency_status_count = 0;
  // The quality-data snapshot: a copy of the context's whole private DEVMODE
  // buffer (GetDevmodeBufferSize bytes) on the process heap. It holds job
  // passwords: wiped before it is freed.
  uint8_t* quality_snapshot = nullptr;
  // The records of the context's chapter table when the handle was opened:
  // copies of the table taken around a set hold exactly these.
  int32_t chapter_table_records = 0;
  // The length in bytes of the status-id bitmaps this handle hands out and
  // fills (32 below API version 6, else 64): fixed when the handle is opened
  // and by its own version negotiation, never by another handle's.
  int32_t bitmap_length = 0;
  // 1 for each load-share row whose value the rules allow (index order of
  // the load-share table); only ever set.
  int32_t load_share_available[kLoadShareRowCount] = {};
  // The printer the outermost running export of this handle opened, and
  // how many exports of the handle are running on it: a nested export reuses
  // it, and only the outermost one closes it.
  HANDLE open_printer = nullptr;
  int32_t printer_depth = 0;
  // The count each stored-list capability answered last without a buffer
  // (-1 before the first): a fill writes at most that many entries, since
  // the list may have grown in the shared ini since the caller sized its
  // buffer. The capability handlers own the slot order.
  int32_t list_fill_limits[kListFillLimitSlots] = {-1, -1, -1, -1, -1, -1, -1, -1};
  // What the handle's sets last found in the store for the printer-wide
  // fields: a set reads again only the fields its status touches and those
  // this view cannot vouch for.
  StoredFieldView stored_fields{};
  // The stored fields a set of each status touches (status id to fields),
  // found in the description `touched_fields_of`.
  std::unordered_map<int32_t, std::vector<uint16_t>> touched_fields{};
  const void* touched_fields_of = nullptr;
  // The spooler's built-in forms as the handle's sets first listed them:
  // they never change, so a set names a built-in paper's form from here.
  std::vector<QueryForm> built_in_forms{};
};

struct DriverContext;

// The session block of the context's state, or nullptr.
ApiSessionBlock* GetApiSession(DriverContext* context);
