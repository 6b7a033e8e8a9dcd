// Sheet scripts come from the command line's files. Any bytes as a script:
// the reader never crashes or loops; a refusal names a line the script has
// (or the one after its last) with a reason and leaves no step; an accepted
// script's steps stand on increasing lines within the script, within the
// limits, and read back the same from the lines they describe.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "sheet_script.h"
#include "sheet_snapshot.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using tqdx::host::SheetStep;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  int lines = 1;
  for (char c : text) lines += c == '\n' ? 1 : 0;

  std::vector<SheetStep> steps;
  tqdx::host::SheetScriptError error;
  if (!tqdx::host::ParseSheetScript(text, &steps, &error)) {
    Check(steps.empty());
    Check(error.line >= 1 && error.line <= lines);
    Check(!error.reason.empty());
    return 0;
  }
  Check(steps.size() <= tqdx::host::kMaxScriptSteps);
  int previous = 0;
  for (const SheetStep& step : steps) {
    Check(step.line > previous && step.line <= lines);
    previous = step.line;
    switch (step.kind) {
      case SheetStep::Kind::kClick:
      case SheetStep::Kind::kSelect: Check(step.id >= 1 && step.id <= 65535); break;
      case SheetStep::Kind::kType:
      case SheetStep::Kind::kFile: Check(!step.text.empty()); break;
      case SheetStep::Kind::kKey: Check(step.virtual_key != 0); break;
      case SheetStep::Kind::kWait: Check(step.milliseconds <= tqdx::host::kMaxScriptWaitMs); break;
      case SheetStep::Kind::kSnapshot: {
        // A picture's name never leaves the snapshot folder.
        std::string reason;
        Check(tqdx::host::CheckSnapshotName(step.name, &reason));
        Check(step.name.find_first_of("/\\:") == std::string::npos && step.name.find("..") == std::string::npos);
        break;
      }
      default: break;
    }
    // A select by text has no index (-1) and a text that is not empty.
    const bool by_text = step.kind == SheetStep::Kind::kSelect && step.index == -1;
    Check(by_text ? !step.text.empty() : step.index >= 0 && step.index <= tqdx::host::kMaxScriptIndex);
    // Steps without texts, and a select by text, read back the same from
    // their description.
    if (step.kind == SheetStep::Kind::kClick || step.kind == SheetStep::Kind::kSelect ||
        step.kind == SheetStep::Kind::kWait || step.kind == SheetStep::Kind::kAnswer ||
        step.kind == SheetStep::Kind::kOk || step.kind == SheetStep::Kind::kCancel) {
      std::vector<SheetStep> again;
      tqdx::host::SheetScriptError ignored;
      Check(tqdx::host::ParseSheetScript(tqdx::host::DescribeSheetStep(step), &again, &ignored));
      Check(again.size() == 1 && again[0].kind == step.kind && again[0].id == step.id &&
            again[0].index == step.index && again[0].milliseconds == step.milliseconds &&
            (!by_text || again[0].text == step.text));
    }
  }
  return 0;
}
