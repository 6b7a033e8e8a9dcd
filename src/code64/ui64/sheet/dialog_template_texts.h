// The texts a user reads on a page or dialog, taken from its template in
// the language module: the caption and each visible control's text, in
// the template's order. They name a page and its settings where no window
// of the page is open (the settings overview lists every page).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "code64/common/core/driver_context.h"

struct TemplateControl {
  uint16_t id = 0;
  uint16_t class_ordinal = 0;  // 0x80 button ... 0x85 combo box; 0 for a class given by name
  uint32_t style = 0;
  int16_t x = 0, y = 0, cx = 0, cy = 0;  // dialog units
  std::u16string text;
};

struct TemplateTexts {
  std::u16string caption;
  std::vector<TemplateControl> controls;  // visible controls with a size, in template order
};

// Reads the template of dialog `page_id` from the context's language
// module. False when there is none or it is cut short or malformed (its
// counts, strings or alignment overrun the resource).
bool ReadTemplateTexts(DriverContext* context, uint16_t page_id, TemplateTexts* texts);

// The name a user reads for control `id` of the template: a check box's
// own caption; for any other control the static text that names it, the
// nearest one on its left on the same line or right above it, else the
// caption of the group box around it. Accelerator marks, a trailing colon
// and a trailing ellipsis are dropped. Empty when nothing names it.
std::u16string ControlUserName(const TemplateTexts& texts, uint16_t id);

// The caption of control `id` as ControlUserName reads a check box's
// ("&Landscape" reads "Landscape"); empty when the template shows none.
std::u16string ControlCaptionName(const TemplateTexts& texts, uint16_t id);

// A label's text as a name, as ControlUserName gives it ("&Duplex:" reads
// "Duplex").
std::u16string LabelUserName(const std::u16string& label);

// A setting's name and value joined as the language writes such a row
// ("Paper size: A4"), by the language module's row format.
std::u16string NamedValueText(DriverContext* context, const std::u16string& name, const std::u16string& value);
