// Dialog templates as bytes: the reader the dialog manager uses (for both
// the extended and the classic layout), and a writer for tests and for
// resources built in memory.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/types.h"
#include "platform/user/ui_types.h"

namespace standin::ui {

// A string or an ordinal field of a template (menu, class, title).
struct NameOrOrdinal {
  bool present = false;  // false: the field was 0x0000 (none)
  bool is_ordinal = false;
  WORD ordinal = 0;
  std::u16string name;
};

struct DialogItemTemplate {
  DWORD help_id = 0;
  DWORD ex_style = 0;
  DWORD style = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  DWORD id = 0;
  NameOrOrdinal window_class;
  NameOrOrdinal title;
  std::vector<BYTE> creation_data;
};

struct DialogTemplate {
  bool extended = false;
  DWORD help_id = 0;
  DWORD ex_style = 0;
  DWORD style = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  NameOrOrdinal menu;
  NameOrOrdinal window_class;
  std::u16string title;
  bool has_font = false;
  WORD point_size = 0;
  WORD weight = 0;
  BYTE italic = 0;
  BYTE charset = 0;
  std::u16string typeface;
  std::vector<DialogItemTemplate> items;
};

// Reads a template of exactly these bytes. Every count, string, terminator
// and item is checked against the size; a template that runs past its end,
// has an unterminated string, an extended header other than version 1 or
// more than 0xFFF items is refused with a reason.
TQDX_PLATFORM_API bool ParseDialogTemplate(std::span<const BYTE> bytes, DialogTemplate* dialog, std::string* reason);

// The predefined class of an ordinal (0x80 "Button" ... 0x85 "ComboBox");
// empty for another ordinal.
TQDX_PLATFORM_API std::u16string_view PredefinedClassName(WORD ordinal);

// Writes templates; styles are written as given (add WS_CHILD | WS_VISIBLE
// to a control that should show).
class TQDX_PLATFORM_API DialogTemplateBuilder {
 public:
  DialogTemplateBuilder(DWORD style, short x, short y, short cx, short cy, std::u16string_view title = u"");

  // Sets DS_SETFONT and the font of the dialog.
  DialogTemplateBuilder& Font(WORD point_size, std::u16string_view typeface, WORD weight = 400, bool italic = false);
  DialogTemplateBuilder& ClassName(std::u16string_view class_name);
  DialogTemplateBuilder& ExStyle(DWORD ex_style);
  DialogTemplateBuilder& HelpId(DWORD help_id);
  // A control of a registered class by name.
  DialogTemplateBuilder& Control(std::u16string_view class_name, std::u16string_view text, DWORD id, DWORD style,
                                 short x, short y, short cx, short cy, DWORD ex_style = 0);
  // A control of a predefined class by ordinal (0x80 ... 0x85).
  DialogTemplateBuilder& Control(WORD class_ordinal, std::u16string_view text, DWORD id, DWORD style, short x,
                                 short y, short cx, short cy, DWORD ex_style = 0);
  // Creation data of the last control (handed to its WM_CREATE).
  DialogTemplateBuilder& CreationData(std::span<const BYTE> data);

  std::vector<BYTE> Extended() const;
  // The classic layout (16-bit ids; help ids are not written).
  std::vector<BYTE> Classic() const;

 private:
  DialogTemplate dialog_;
};

}  // namespace standin::ui
