// Command texts from an outside program: the input is split at NUL bytes
// into a base text and the update lines that follow it. The base is read
// into a constraint handle, then each update is applied; every text the
// handle keeps (base and change) must parse line by line to its end, and
// the raw pieces go through the line parser, the change and the merge on
// their own.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "code64/common/core/module_state.h"
#include "code64/common/core/paths.h"
#include "code64/exclude/exc/exc_commands.h"
#include "code64/exclude/exc/exc_handle.h"
#include "code64/exclude/pjl/pjl_engine.h"
#include "model_printer.h"
#include "platform/win32.h"

namespace {

constexpr char kPrinter[] = "Fuzz Printer";
constexpr size_t kMostUpdates = 6;

ExcHandle* OpenHandle() {
  SetDriverDllKind(DriverDllKind::kConstraint);
  HANDLE printer = tqdx::testkit::InstallModelPrinterInTemporaryRoot("pjl_command", u"Fuzz Printer");
  if (printer == nullptr) return nullptr;
  WCHAR root[MAX_PATH] = {};
  if (GetDataRootFolderByHandle(root, MAX_PATH, printer) == 0) return nullptr;
  CreateDirectoryW(root, nullptr);
  return OpenExcHandle(kPrinter);
}

// Walks a kept text: every line must be well-formed up to the NUL.
void CheckKeptText(const char* text, int32_t length) {
  if (length == 0) return;
  if (text == nullptr || length < 1 || text[length - 1] != '\0') std::abort();
  if (std::strlen(text) + 1 != static_cast<size_t>(length)) std::abort();
  if (IsWellFormedCommandText(text) == 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ExcHandle* handle = OpenHandle();
  if (handle == nullptr) std::abort();

  std::vector<std::string> pieces(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\0') {
      if (pieces.size() > kMostUpdates) break;
      pieces.emplace_back();
    } else {
      pieces.back().push_back(static_cast<char>(data[i]));
    }
  }

  // The parser on the raw base: bytes consumed never pass the text's end.
  const std::string& base = pieces[0];
  char key[kPjlTokenBuffer];
  char value[kPjlTokenBuffer];
  size_t at = 0;
  for (;;) {
    const int32_t consumed = ParsePjlSetLine(base.c_str() + at, key, value);
    if (consumed <= 0) break;
    at += static_cast<size_t>(consumed);
    if (at > base.size() || std::strlen(key) > kPjlTokenMax || std::strlen(value) > kPjlTokenMax) std::abort();
  }

  int32_t change = 0;
  SetExcCommandBase(handle, base.c_str(), &change);
  CheckKeptText(handle->base_text, handle->base_length);
  CheckKeptText(handle->change_text, handle->change_length);
  for (size_t i = 1; i < pieces.size(); ++i) {
    UpdateExcCommand(handle, pieces[i].c_str(), &change);
    CheckKeptText(handle->base_text, handle->base_length);
    CheckKeptText(handle->change_text, handle->change_length);
  }

  // Change and merge of the raw pieces as base, composed and applied text.
  const char* composed = pieces.size() > 1 ? pieces[1].c_str() : "";
  const char* applied = pieces.size() > 2 ? pieces[2].c_str() : nullptr;
  CommandTextBuffer diff;
  DiffCommandTexts(&diff, base.c_str(), composed, applied);
  if (!diff.failed() && IsWellFormedCommandText(diff.data()) == 0) std::abort();
  CommandTextBuffer merged;
  MergeCommandTexts(&merged, handle, base.c_str(), composed, applied);
  if (!merged.failed() && IsWellFormedCommandText(merged.data()) == 0) std::abort();
  return 0;
}
