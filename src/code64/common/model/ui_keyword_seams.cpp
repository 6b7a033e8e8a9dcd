#include "code64/common/model/parse_state.h"

// Until the UI keyword handlers are built, their keywords are recognised but
// nothing is recorded ("not handled"). The handlers replace this file.

#define TQDX_UNHANDLED(name)                            \
  int name(ParseState* /*state*/, StatementTokens*) {   \
    return 0; /* completed by the keyword's handler */ \
  }
TQDX_UNHANDLED(HandleFileVersion)
TQDX_UNHANDLED(HandleOpenUI)
TQDX_UNHANDLED(HandleCloseUI)
TQDX_UNHANDLED(HandleNumericValue)
TQDX_UNHANDLED(HandleStringValue)
TQDX_UNHANDLED(HandlePageValue)
TQDX_UNHANDLED(HandlePageMMValue)
TQDX_UNHANDLED(HandleSlotPaper)
TQDX_UNHANDLED(HandleOptionCommand)
TQDX_UNHANDLED(HandleCommandGroup)
TQDX_UNHANDLED(HandleDeviceFonts)
TQDX_UNHANDLED(HandleFontCartridge)
TQDX_UNHANDLED(HandleTTFS)
TQDX_UNHANDLED(HandleCommandString)
TQDX_UNHANDLED(HandleUIResDLLName)
TQDX_UNHANDLED(HandleExcDepDLLName)
TQDX_UNHANDLED(HandleOptionLine)
TQDX_UNHANDLED(HandleDefaultLine)
#undef TQDX_UNHANDLED

void FreeUiParseLists(ParseState* /*state*/) {}
