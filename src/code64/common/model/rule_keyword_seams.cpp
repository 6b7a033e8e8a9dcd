#include "code64/common/model/parse_state.h"

// Until the rule keyword handlers are built, their keywords are recognised but
// nothing is recorded ("not handled"). The handlers replace this file.

#define TQDX_UNHANDLED(name)                            \
  int name(ParseState* /*state*/, StatementTokens*) {   \
    return 0; /* completed by the keyword's handler */ \
  }
TQDX_UNHANDLED(HandleJudge)
TQDX_UNHANDLED(HandleItem)
TQDX_UNHANDLED(HandleAction)
TQDX_UNHANDLED(HandleTransact)
TQDX_UNHANDLED(HandleAlertAction)
TQDX_UNHANDLED(HandleAlert)
TQDX_UNHANDLED(HandleExclusive)
#undef TQDX_UNHANDLED

void ResetRuleNameTables() {}
void FreeRuleNameTables() {}
void FreeRuleParseLists(ParseState* /*state*/) {}
