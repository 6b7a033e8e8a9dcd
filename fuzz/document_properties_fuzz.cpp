// An application may hand document properties any bytes as its input
// DEVMODE: the request without a window never crashes, never reads past
// the DEVMODE's own sizes, and either fails without touching the caller's
// output or hands back a DEVMODE that reads back: the driver's current one,
// or an older application's smaller layout of it. A job may carry the same
// bytes to the print-time check, which accepts it and writes no text. With
// the first byte's top bit the same bytes also open the printing
// preferences (headless, cancelled by the script): the sheet opens or is
// refused, and the caller's output stays as it was either way.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "code64/common/core/context_cache.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/store/devmode_setup.h"
#include "code64/ui64/entry/document_properties.h"
#include "code64/ui64/entry/print_check.h"
#include "fuzz_input.h"
#include "fuzz_printer.h"
#include "model_printer.h"
#include "platform/user/ui_script.h"
#include "platform/win32.h"

namespace {

HANDLE FuzzPrinter() {
  static HANDLE printer = [] {
    InitDriverLocks();
    HANDLE installed =
        tqdx::testkit::InstallModelPrinterInTemporaryRoot("tqdx-document-properties-fuzz-", u"Fuzz Printer");
    if (installed == nullptr || !tqdx::fuzz::HoldModelResourceModules(installed)) std::abort();
    return installed;
  }();
  return printer;
}

// The fMode bits of a request without a window; the first input byte picks
// a combination (DM_IN_PROMPT is left out: it opens the sheet, which its top
// bit asks for separately).
constexpr DWORD kModes[] = {DM_IN_BUFFER | DM_OUT_BUFFER, DM_IN_BUFFER | DM_OUT_BUFFER | DM_NOPERMISSION,
                            DM_IN_BUFFER | DM_OUT_DEFAULT, DM_OUT_BUFFER, DM_IN_BUFFER,
                            DM_IN_BUFFER | DM_OUT_BUFFER | DM_USER_DEFAULT | DM_ADVANCED};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  HANDLE printer = FuzzPrinter();
  const bool open_sheet = (data[0] & 0x80) != 0;
  const DWORD mode = kModes[(data[0] & 0x7F) % std::size(kModes)];
  ++data;
  --size;
  // An application's DEVMODE; no bytes give a zeroed header.
  std::vector<uint8_t> input = tqdx::fuzz::ApplicationDevmode(data, size);
  if (input.empty()) input.assign(tqdx::fuzz::kDevmodeHeaderBytes, 0);

  std::vector<uint8_t> output(GetDevmodeSize(), 0xA5);
  WCHAR name[] = u"Fuzz Printer";
  const LONG answer = DrvDocumentPropertiesBody(nullptr, printer, name, reinterpret_cast<DEVMODEW*>(output.data()),
                                                reinterpret_cast<DEVMODEW*>(input.data()), mode);
  const bool untouched = std::all_of(output.begin(), output.end(), [](uint8_t b) { return b == 0xA5; });
  if (answer != 1 && !untouched) std::abort();
  if (answer == 1 && (mode & DM_OUT_BUFFER) != 0) {
    // The output is the driver's DEVMODE, or an older application's
    // smaller layout of it: always one that reads back.
    const auto* result = reinterpret_cast<const DEVMODEW*>(output.data());
    if (IsIncomingDevmodeSound(result, output.size()) == 0) std::abort();
    if (static_cast<size_t>(result->dmSize) + result->dmDriverExtra == GetDevmodeSize() &&
        IsDevmodeCurrent(result) == 0)
      std::abort();
  }

  if (open_sheet) {
    // The printing preferences over the same input, cancelled: nothing of
    // the sheet reaches the caller.
    std::vector<uint8_t> sheet_output(GetDevmodeSize(), 0xA5);
    standin::ui::ClearSteps();
    standin::ui::ClearFailure();
    standin::ui::Click(standin::ui::Control(IDCANCEL));
    const LONG shown =
        DrvDocumentPropertiesBody(nullptr, printer, name, reinterpret_cast<DEVMODEW*>(sheet_output.data()),
                                  reinterpret_cast<DEVMODEW*>(input.data()), DM_IN_PROMPT | DM_IN_BUFFER | DM_OUT_BUFFER);
    standin::ui::ClearSteps();
    if (shown == IDOK) std::abort();
    if (!std::all_of(sheet_output.begin(), sheet_output.end(), [](uint8_t b) { return b == 0xA5; })) std::abort();
  }

  // The same bytes as a job's DEVMODE at print time: the printer accepts
  // every job whose DEVMODE merges, and no error text is written.
  WCHAR error_text[8] = {u'#'};
  DEVQUERYPRINT_INFO query{};
  query.cbSize = sizeof query;
  query.Level = 1;
  query.hPrinter = printer;
  query.pDevMode = reinterpret_cast<DEVMODEW*>(input.data());
  query.pszErrorStr = error_text;
  query.cchErrorStr = static_cast<DWORD>(std::size(error_text));
  if (DevQueryPrintExBody(&query) != TRUE || error_text[0] != u'#') std::abort();
  return 0;
}
