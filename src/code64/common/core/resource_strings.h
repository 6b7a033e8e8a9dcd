// Strings of the resource modules by id, and the label decoration that
// shows live values (tray names, custom sizes, the unit, custom media
// names) in certain option labels as they are loaded.
#pragma once

#include <cstddef>
#include <cstdint>

#include "code64/common/core/driver_context.h"

// Decoration kinds of a label.
enum LabelDecorationKind : int32_t {
  kDecorateItemText = 1,      // append ":" and the item's text
  kDecorateSize = 2,          // a custom-size slot's name and size, or two items' size
  kDecorateUnitName = 3,      // the name of the current unit
  kDecorateByModules = 4,     // offered to the extension modules (event 16)
  kDecorateSizeLimits = 5,    // a format filled with a custom size's limits
  kDecorateCustomMedia = 6,   // the custom media name
  kDecorateSizeName = 7,      // a custom-size slot's name as registered
};

struct LabelDecorationRow {
  int32_t string_id;  // 0 ends the table
  int32_t item;       // 0 where the row has no item
  int32_t kind;       // LabelDecorationKind
};

// The static table (89 rows, ended by string id 0); `count`, when given,
// receives the number of rows before the end row. The first row whose
// string id is the loaded id decides.
const LabelDecorationRow* GetLabelDecorationTable(int* count = nullptr);

// The record of extension event 16, which offers a kind-4 label to the
// modules; a module may rewrite the text within the buffer's capacity (in
// characters, the terminator included).
struct LabelDecorationEventRecord {
  uint64_t string_id;
  WCHAR* text;
  uint64_t capacity;
};
inline constexpr uint32_t kLabelDecorationEvent = 16;

// Unit names: string 153 (0.1 mm) and 154 (0.01 inch), at most 15
// characters.
inline constexpr UINT kMetricUnitNameId = 153;
inline constexpr UINT kInchUnitNameId = 154;

// Empties the buffer, then fills it with the string of that id from the
// context's language resource module (at most capacity - 1 characters);
// with `decorate` the text then passes the label decoration, whether or not
// the module has the id, and the decorated text is cut to the capacity too.
// Without the language module the buffer stays empty and nothing is
// decorated. In the constraint DLL a decorated label is cut in its ANSI
// form instead: at most 256 bytes, then at most capacity - 1 bytes that
// never end inside a double-byte character (CutAnsiTextLength).
void LoadResourceString(DriverContext* context, UINT string_id, WCHAR* buffer, int capacity, int decorate);

// How many leading bytes of an ANSI text are kept when it is cut to at most
// `limit` bytes without splitting a double-byte character: a lead byte of
// the active ANSI code page (0x81-0x9F and 0xE0-0xFC under 932, none under
// 1252) goes only with its trail byte, so a lead byte without room for it
// is dropped, and one followed by the text's NUL (a broken character) ends
// the text there. The count never passes the NUL.
size_t CutAnsiTextLength(const char* text, size_t limit);
