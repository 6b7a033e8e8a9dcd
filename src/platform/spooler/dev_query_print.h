// The record the spooler hands a printer-interface DLL's DevQueryPrintEx
// before it prints a job.
#pragma once

#include "platform/base/types.h"

extern "C" {

struct DEVQUERYPRINT_INFO {
  WORD cbSize;
  WORD Level;
  HANDLE hPrinter;
  DEVMODEW* pDevMode;
  LPWSTR pszErrorStr;  // the error text when the job cannot print
  DWORD cchErrorStr;   // its capacity in characters
  DWORD cchNeeded;     // out: characters of the whole text, terminator included
};
using PDEVQUERYPRINT_INFO = DEVQUERYPRINT_INFO*;

static_assert(sizeof(DEVQUERYPRINT_INFO) == 40);
static_assert(offsetof(DEVQUERYPRINT_INFO, pszErrorStr) == 24);

using DevQueryPrintExFunction = BOOL (*)(PDEVQUERYPRINT_INFO);

}  // extern "C"
