// The settings summary: the read-only text, one line per setting, that the
// maintenance, status, version and limitation dialogs show. A static
// summary list (the control's kind-7 extra record) names each line's label
// and the settings it shows; the visibility tables leave out the lines that
// do not apply to the current settings. The composer only reads the
// settings and the resource strings; putting the text into a control is
// the page's business.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "code64/common/core/dialog_pages.h"
#include "code64/common/core/driver_context.h"

// The text buffer of a control with a summary list, in characters with the
// terminating NUL.
inline constexpr size_t kSummaryTextChars = 10240;
// When less room than this is left after a line, the text ends with
// kSummaryEtcText.
inline constexpr size_t kSummaryCutRoom = 256;
inline constexpr char16_t kSummaryEtcText[] = u"・・・・・etc";

// Strings and labels with a meaning of their own in the summary.
inline constexpr uint16_t kSummaryInstalledOptionsLabel = 13442;
inline constexpr uint16_t kSummaryInputTraysLabel = 13444;
inline constexpr uint16_t kSummaryTrayPaperLabel = 13446;
inline constexpr uint16_t kSummaryTrayMediaLabel = 13447;
inline constexpr uint16_t kSummaryTrayLockLabel = 13448;
inline constexpr uint16_t kSummaryMetricPaperLabel = 13440;
inline constexpr uint16_t kSummaryInchPaperLabel = 13628;
inline constexpr uint16_t kSummaryOnText = 370;
inline constexpr uint16_t kSummaryOffText = 371;
// The input-tray list whose values the tray lines walk.
inline constexpr uint16_t kSummaryTrayListPage = 1011;
inline constexpr uint16_t kSummaryTrayListControl = 2166;

// Composes the summary of the list's entries as the current settings of
// the context show it, within `capacity` characters (terminator included):
// no piece overruns, lines are CR LF separated, the last line has no line
// break, and a text that leaves less than kSummaryCutRoom characters after
// a line ends there with kSummaryEtcText. Empty without a context.
std::u16string ComposeSettingsSummary(DriverContext* context, std::span<const SummaryEntry> entries,
                                      size_t capacity = kSummaryTextChars);

// The entries of a control's summary list record; empty for none.
inline std::span<const SummaryEntry> SummaryEntriesOf(const ExtraRecordKind7* record) {
  if (record == nullptr || record->entries == nullptr) return {};
  return {record->entries, record->entry_count};
}
