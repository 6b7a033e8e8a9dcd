// The installable options and input trays of page 1011 without the page:
// the option rows (which setting items a row switches, which rows it needs)
// and the tray table that maps the model's tray values to tray indexes.
// The settings summary lists the installed options and trays through them.
#pragma once

#include <cstdint>
#include <vector>

#include "code64/common/core/driver_context.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/model_tables.h"

// ---------------------------------------------------------------- tray table

// A row of the tray table: the tray value of the input-tray list, the
// tray's index 0-31 into the per-tray items and the label string shown.
struct TrayRow {
  uint32_t tray_index;
  uint16_t tray_value;  // 0 ends the table
  uint16_t label;
};

// Rows of the tray table before its end row.
inline constexpr int32_t kTrayRowCount = 33;
// Trays of the per-tray items (index 0-31).
inline constexpr uint32_t kTrayIndexCount = 32;

// The static tray table (33 rows and the end row).
const TrayRow* GetTrayTable(int32_t* count = nullptr);
// The index of the first row with the value, 0 when none.
uint32_t GetTrayIndex(uint16_t tray_value);
// The first row with the value; the end row (label 0) when none.
const TrayRow* FindTrayRow(uint16_t tray_value);

// The per-tray items of tray t: installed bit, orientation bit, paper size,
// media type and lock bit.
enum class TrayField { kInstalled, kOrientation, kPaper, kMedia, kLock };
// The item of that field for tray t; 0 for an index outside 0-31.
ItemNumber GetTrayItem(TrayField field, uint32_t tray_index);

// The lists of the tray table and of the selected tray's paper size and
// media type: the model's input trays (the node of the table's work item),
// paper sizes and media types (the nodes of those items; the tray items
// share their value maps). Null without a description.
const ItemNode* GetTrayListNode(DriverContext* context);
// A value of the tray list is the name of a tray (the string id its paper
// source shows); the table's item maps it to the tray value of the tray
// table, whose row gives the index of the tray's own items. The tray value
// (0 when it has none) and that index.
uint16_t GetListedTrayValue(DriverContext* context, ItemValue listed_value);
uint32_t GetListedTrayIndex(DriverContext* context, ItemValue listed_value);
const ItemNode* GetTrayPaperListNode(DriverContext* context);
const ItemNode* GetTrayMediaListNode(DriverContext* context);

// Decides which trays of the tray list are installed and writes their
// installed bits (only where a bit differs): a tray value the rules exclude
// counts as installed when the other value of its alternate-value pair is
// allowed; several tray values of one index install that tray when any of
// them does. Answers the allowed tray values in list order.
std::vector<uint16_t> UpdateInstalledTrays(DriverContext* context, const ItemNode* tray_list);

// ---------------------------------------------------------------- option rows

// Model feature 26 selects the conditional (second) option-row table for
// the option list.
inline constexpr int32_t kFeatureConditionalOptionRows = 26;
// Flags of a toggle: build the tray table again, repaint the option list.
inline constexpr int kOptionRebuildTrays = 1;
inline constexpr int kOptionRepaintList = 2;

// Whether the option list uses the conditional table, and that table.
bool UsesConditionalOptionRows();
const OptionRow* GetListedOptionRowTable();
// The row of the first or the second table with that key, or null.
const OptionRow* FindOptionRow(uint32_t key, int32_t model);
const OptionRow* FindConditionalOptionRow(uint32_t key, int32_t model);
// The row with that key in the table the option list uses, or null.
const OptionRow* FindListedOptionRow(uint32_t key);
// The row of a table (ended by key 0) with that key, or null.
const OptionRow* FindOptionRowIn(const OptionRow* table, uint32_t key);
// Whether the option list offers the row: the model describes its option
// item (a model without the option, e.g. without a large-capacity tray,
// neither lists nor toggles it); without a description every row.
bool IsOptionRowListed(DriverContext* context, const OptionRow* row);

// Whether the option row is on: item = value and, when item2 is set,
// item2 = value2.
bool IsOptionRowOn(DriverContext* context, const OptionRow* row);
// Whether the row is greyed: its greyedIf item has the greyedIf value and,
// for a conditional row, the condition list is absent or holds.
bool IsOptionRowGreyed(DriverContext* context, const OptionRow* row, bool conditional);

// Turns on, for every row of the table that is on and needs another row,
// one of the rows it needs when none is on; answers the flags of the rows
// turned on. The toggled row is not chosen first.
int ResolveOptionRequirements(DriverContext* context, const OptionRow* toggled);
int ResolveConditionalOptionRequirements(DriverContext* context, const OptionRow* toggled);
int ResolveOptionRequirementsIn(DriverContext* context, const OptionRow* table, const OptionRow* toggled,
                                bool conditional);

// Toggles the row of the table: on sets item and item2 and applies the
// on-list; off sets item to 1 - value and applies the off-list; then the
// table's requirements are resolved. Answers the flags the page acts on
// (the row's own and the resolution's), or -1 when the row is missing or
// greyed and nothing changed.
int ToggleOptionRowIn(DriverContext* context, const OptionRow* table, const OptionRow* row, bool conditional);
// The same for the row with that key of the table the option list uses.
int ToggleListedOption(DriverContext* context, uint32_t key);
