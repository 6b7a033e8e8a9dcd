#include "code64/ui64/pages/font_lists.h"

// Placeholders until the font lists are built.
int CALLBACK EnumTrueTypeFontProc(const LOGFONTW* /*font*/, const TEXTMETRICW* /*metrics*/, DWORD /*font_type*/,
                                  LPARAM /*lparam*/) {
  return 1;
}
void FillFontNameList(DriverContext* /*context*/, PageDescriptor* /*page*/, DialogItem* /*combo*/,
                      ItemNumber /*name_item*/) {}
void TakeSelectedFontName(DriverContext* /*context*/, PageDescriptor* /*page*/, DialogItem* /*combo*/,
                          ItemNumber /*name_item*/) {}
void SelectDefaultFontName(DriverContext* /*context*/, PageDescriptor* /*page*/, ItemNumber /*name_item*/,
                           uint16_t /*combo_id*/) {}
