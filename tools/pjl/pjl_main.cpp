// tqdxpjl: a client of the constraint API, written as any program outside
// the driver would be. It finds the constraint DLL among the driver files
// of an installed printer, loads it, and runs the steps of its command line
// in order: a base command text, updates of single "@PJL SET" lines, value
// lists, installed-option values, watermark commands, the settings ini's
// path and the default DEVMODE. Every answer is printed with its result.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "client/ansi_text.h"
#include "client/client_main.h"
#include "client/constraint_dll.h"
#include "code64/exclude/pjl/pjl_line.h"

namespace {

constexpr const char* kUsage =
    "usage: tqdxpjl PRINTER [STEP]...\n"
    "  --base FILE          hand the command text of FILE over as the base (ExcSetCommandBase)\n"
    "  --update LINE        apply one \"@PJL SET\" line (ExcUpdateCommand)\n"
    "  --values KEY         the values KEY may take (ExcGetCommandValue); with --tested after it\n"
    "                       only those that change nothing else in the base\n"
    "  --options KEY        the installed options of KEY (ExcGetPrinterOption)\n"
    "  --value KEY          the printer's value of KEY (ExcGetPrinterValue)\n"
    "  --watermarks KIND    the watermark commands of the stored stamps of KIND, text or image\n"
    "  --ini                the path of the printer's settings ini\n"
    "  --devmode            the printer's default DEVMODE in its 8-bit form\n"
    "Steps run in order on one handle. Line ends of the texts handed over become CR LF; a\n"
    "last line without one gets it. A refused text names its first malformed line and why;\n"
    "lines the DLL ignored are listed as ignored. A step the DLL refuses prints its answer\n"
    "and the run exits 1 after the remaining steps; a mistyped command line runs no step and\n"
    "exits 2.\n"
    "The machine root is $TQDX_MACHINE_ROOT, else $HOME/.tqdx-machine.\n";

// Texts and lists larger than this are not believed.
constexpr int32_t kLargestAnswer = 16 * 1024 * 1024 + 1;
// The largest command text a constraint handle keeps, its NUL included.
constexpr size_t kLargestCommandText = size_t{16} * 1024 * 1024;
// Ignored lines of a base listed one by one; the rest are counted.
constexpr int kIgnoredLinesShown = 20;
// The four keys a base must set.
constexpr const char* kRequiredKeys[] = {"APLPAGESIZE", "APLPAGELAYOUT", "PAPER", "TRAY"};
// The 8-bit DEVMODE: its public part and the fields the client prints.
constexpr size_t kDevmodeNameBytes = 32;
constexpr size_t kDevmodeSizeOffset = 36;
constexpr size_t kDevmodeExtraOffset = 38;
constexpr size_t kDevmodeOrientationOffset = 44;
constexpr size_t kDevmodePaperOffset = 46;
constexpr size_t kDevmodeCopiesOffset = 54;
constexpr size_t kDevmodeFormOffset = 70;
constexpr size_t kDevmodePublicBytes = 156;

using tqdxclient::LoaderError;

// The exports the client calls.
using GetExclusiveFn = void* (*)(const char*);
using FreeExclusiveFn = void (*)(void*);
using GetIniFileNameFn = int (*)(const char*, int, char*, int*);
using GetDriverDevmodeFn = int (*)(const char*, int, int, void*, int*);
using KeyAnswerFn = int (*)(void*, const char*, int, char*, int*);
using GetWaterMarkListFn = int (*)(void*, int, int, char*, int*);
using ApplyTextFn = int (*)(void*, const char*, int*);
using GetTextFn = int (*)(void*, int, char*, int*);
using GetCommandValueFn = int (*)(void*, const char*, int, int, char*, int*);

enum class StepKind { kBase, kUpdate, kValues, kOptions, kValue, kWatermarks, kIni, kDevmode };

struct Step {
  StepKind kind;
  std::string argument;  // file, line, key or kind as given
  std::string text;      // the command text handed over (base and update)
  bool tested = false;   // values only
  int kind_code = 0;     // watermarks only: 0 text, 1 image
};

bool NeedsHandle(StepKind kind) { return kind != StepKind::kIni && kind != StepKind::kDevmode; }

// Every line end (CR LF, LF alone, CR alone) becomes CR LF, and a last
// line without one gets it. Blanks after the last line end stay as they
// are (a text may end after blanks), and an empty text stays empty.
std::string WithCrLf(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 2);
  bool open_line = false;  // the last line holds more than blanks
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      out += "\r\n";
      open_line = false;
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += c;
      open_line = open_line || (c != ' ' && c != '\t');
    }
  }
  if (open_line) out += "\r\n";
  return out;
}

// One line of a command text as the engine reads it.
struct TextLine {
  int number = 0;            // 1 for the first line
  std::string_view text;     // the line without its line end
  PjlLineScan scan;          // its key and value, or why it is malformed
};

// The lines of a command text up to its end or its first malformed line,
// which is the last one handed to `visit`; `visit` answers false to stop.
template <typename Visit>
void WalkLines(const std::string& text, Visit visit) {
  size_t at = 0;
  for (int number = 1;; ++number) {
    TextLine line;
    line.number = number;
    line.scan = ScanPjlSetLine(text.c_str() + at);
    if (line.scan.consumed == 0) return;
    const size_t end = text.find_first_of("\r\n", at);
    line.text = std::string_view(text).substr(at, (end == std::string::npos ? text.size() : end) - at);
    if (!visit(line) || line.scan.consumed < 0) return;
    at += static_cast<size_t>(line.scan.consumed);
  }
}

std::string KeyOf(const PjlLineScan& scan) { return std::string(scan.key, scan.key_length); }
std::string ValueOf(const PjlLineScan& scan) { return std::string(scan.value, scan.value_length); }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw LoaderError("cannot read the base file \"" + path + "\"");
  std::ostringstream bytes;
  bytes << in.rdbuf();
  const std::string text = bytes.str();
  if (text.find('\0') != std::string::npos) throw LoaderError("the base file \"" + path + "\" holds a NUL");
  return text;
}

// A byte as the output shows it: printable ASCII as it is, others escaped.
std::string Readable(const std::string& text) {
  std::string out;
  for (const unsigned char c : text) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      out += escaped;
    }
  }
  return out;
}

// A text of the DLL (ANSI code page) as UTF-8, with control bytes escaped.
std::string ReadableAnsi(const std::string& text) {
  std::string out;
  for (const char byte : tqdxclient::AnsiToUtf8(text)) {
    const auto c = static_cast<unsigned char>(byte);
    if (c >= 0x20 && c != 0x7F) {
      out += byte;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      out += escaped;
    }
  }
  return out;
}

// The lines of a command text, one per output line, indented; a text that
// does not end in CR LF shows its last piece as it is.
void PrintLines(const std::string& text) {
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      std::printf("  %s (no line end)\n", Readable(text.substr(at)).c_str());
      return;
    }
    std::printf("  %s\n", Readable(text.substr(at, end - at)).c_str());
    at = end + 2;
  }
}

// The strings of a multi-string (each NUL-ended, one more NUL at the end).
std::vector<std::string> SplitMultiString(const std::vector<char>& bytes) {
  std::vector<std::string> strings;
  size_t at = 0;
  while (at < bytes.size() && bytes[at] != 0) {
    size_t end = at;
    while (end < bytes.size() && bytes[end] != 0) ++end;
    strings.emplace_back(bytes.data() + at, end - at);
    at = end + 1;
  }
  return strings;
}

// A text the DLL answers as a NUL-ended string of `size` bytes.
std::string AsText(const std::vector<char>& bytes) {
  if (bytes.empty()) return {};
  return std::string(bytes.data(), strnlen(bytes.data(), bytes.size()));
}

const char* ResultMeaning(int result) {
  switch (result) {
    case 0: return "done";
    case 1: return "a change text is pending";
    case -1: return "refused: an error (a malformed line, a failed allocation or printer call)";
    case -2: return "refused: the base lacks one of APLPAGESIZE, APLPAGELAYOUT, PAPER and TRAY";
    default: return "an answer the constraint API does not give";
  }
}

class Session {
 public:
  // `printer_name` as the command line gives it (UTF-8); the DLL gets it
  // in the ANSI code page.
  Session(const tqdxclient::ConstraintDll& dll, const std::string& printer_name, bool open_handle)
      : printer_name_(tqdxclient::Utf8ToAnsi(printer_name, "the printer name")),
        get_exclusive_(dll.Entry<GetExclusiveFn>("ExcGetExclusive")),
        free_exclusive_(dll.Entry<FreeExclusiveFn>("ExcFreeExclusive")),
        get_ini_file_name_(dll.Entry<GetIniFileNameFn>("ExcGetIniFileName")),
        get_driver_devmode_(dll.Entry<GetDriverDevmodeFn>("ExcGetDriverDevmode")),
        get_printer_option_(dll.Entry<KeyAnswerFn>("ExcGetPrinterOption")),
        get_printer_value_(dll.Entry<KeyAnswerFn>("ExcGetPrinterValue")),
        get_water_mark_list_(dll.Entry<GetWaterMarkListFn>("ExcGetWaterMarkList")),
        set_command_base_(dll.Entry<ApplyTextFn>("ExcSetCommandBase")),
        get_command_base_(dll.Entry<GetTextFn>("ExcGetCommandBase")),
        update_command_(dll.Entry<ApplyTextFn>("ExcUpdateCommand")),
        get_command_change_(dll.Entry<GetTextFn>("ExcGetCommandChange")),
        get_command_value_(dll.Entry<GetCommandValueFn>("ExcGetCommandValue")) {
    if (!open_handle) return;
    handle_ = get_exclusive_(printer_name_.c_str());
    if (handle_ == nullptr) throw LoaderError("ExcGetExclusive refused the printer \"" + printer_name + "\"");
  }
  ~Session() {
    if (handle_ != nullptr) free_exclusive_(handle_);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Each step answers whether the DLL accepted it.
  bool Run(const Step& step) {
    switch (step.kind) {
      case StepKind::kBase: return Base(step);
      case StepKind::kUpdate: return Update(step);
      case StepKind::kValues: return Values(step);
      case StepKind::kOptions: return KeyList("options", get_printer_option_, step.argument);
      case StepKind::kValue: return KeyValue(step.argument);
      case StepKind::kWatermarks: return Watermarks(step);
      case StepKind::kIni: return Ini();
      case StepKind::kDevmode: return Devmode();
    }
    return false;
  }

 private:
  // The two-call protocol: the size first, then the answer into a buffer of
  // that size. `call` takes the size and buffer and sets the needed size.
  template <typename Call>
  int Fetch(const char* what, Call call, std::vector<char>* bytes) {
    int needed = 0;
    int result = call(0, nullptr, &needed);
    bytes->clear();
    if (result != 1) return result;
    if (needed <= 0 || needed > kLargestAnswer) {
      std::printf("%s: the DLL answered an implausible size %d\n", what, needed);
      return -1;
    }
    bytes->assign(static_cast<size_t>(needed) + 1, 0);
    int again = 0;
    result = call(needed, bytes->data(), &again);
    bytes->resize(static_cast<size_t>(needed));
    if (result == 1) {
      // The answer grew between the two calls.
      std::printf("%s: the DLL asked for %d bytes after %d\n", what, again, needed);
      return -1;
    }
    return result;
  }

  // The answer of a base or update: its result and, when one is pending,
  // the change text (fetched, so delivered).
  bool ReportApplied(const std::string& what, int result, int change_length) {
    if (result != 1) {
      std::printf("%s: %d, %s\n", what.c_str(), result, ResultMeaning(result));
      return result == 0;
    }
    std::printf("%s: 1, change text of %d bytes:\n", what.c_str(), change_length);
    std::vector<char> change;
    const int fetched = Fetch(
        "change", [&](int size, char* buffer, int* needed) { return get_command_change_(handle_, size, buffer, needed); },
        &change);
    if (fetched != 0) {
      std::printf("  (the change text could not be fetched: %d)\n", fetched);
      return false;
    }
    PrintLines(AsText(change));
    return true;
  }

  bool Base(const Step& step) {
    int change_length = 0;
    const int result = set_command_base_(handle_, step.text.c_str(), &change_length);
    const bool accepted = ReportApplied("base " + step.argument, result, change_length);
    if (result == -1) ExplainRefusal(step.text, false);
    if (result == -2) ExplainMissingKeys(step.text);
    const std::string text = StoredBase();
    if (text.empty()) {
      std::printf("stored base: none\n");
    } else {
      std::printf("stored base:\n");
      PrintLines(text);
    }
    if (result == 0 || result == 1) ReportIgnoredBaseLines(step.text, text);
    return accepted;
  }

  bool Update(const Step& step) {
    int change_length = 0;
    const int result = update_command_(handle_, step.text.c_str(), &change_length);
    const std::string what = "update \"" + Readable(step.argument) + "\"";
    if (result == 0) {
      std::printf("%s: 0, %s\n", what.c_str(), UpdateOutcome(step.text).c_str());
      return true;
    }
    const bool accepted = ReportApplied(what, result, change_length);
    if (result == -1) ExplainRefusal(step.text, true);
    return accepted;
  }

  // The base the handle stores now; empty when there is none.
  std::string StoredBase() {
    std::vector<char> base;
    const int fetched = Fetch(
        "base", [&](int size, char* buffer, int* needed) { return get_command_base_(handle_, size, buffer, needed); },
        &base);
    return fetched == 0 ? AsText(base) : std::string();
  }

  // Whether the DLL lists values for the key: untested, whether the key is
  // a command an update takes at all; tested, also whether it applies to
  // what the handle holds.
  bool ListsValues(const std::string& key, bool tested) {
    int needed = 0;
    const int result = get_command_value_(handle_, key.c_str(), tested ? 1 : 0, 0, nullptr, &needed);
    return result == 1 || (result == 0 && needed > 0);
  }

  // What an update the DLL answered 0 did: the DLL ignores a line whose key
  // no command has or whose key the base does not set, and says 0 for it as
  // for a line it applied.
  std::string UpdateOutcome(const std::string& text) {
    const PjlLineScan scan = ScanPjlSetLine(text.c_str());
    if (scan.consumed <= 0) return "no line to apply";
    const std::string key = KeyOf(scan);
    if (!ListsValues(key, false)) return "ignored: the printer has no command that sets " + Readable(key);
    const std::string base = StoredBase();
    if (base.empty()) return "ignored: no base is stored";
    bool in_base = false;
    WalkLines(base, [&](const TextLine& line) {
      in_base = line.scan.consumed > 0 && KeyOf(line.scan) == key;
      return !in_base;
    });
    if (!in_base && !ListsValues(key, true)) return "ignored: the base does not set " + Readable(key);
    return "done";
  }

  // Names the first line of a refused text that is malformed and why (an
  // update's first line is the only one the DLL reads); without one, what
  // else the DLL refuses.
  static void ExplainRefusal(const std::string& text, bool first_line_only) {
    bool found = false;
    WalkLines(text, [&](const TextLine& line) {
      if (line.scan.consumed < 0) {
        std::printf("  line %d refused: %s: \"%s\"\n", line.number, PjlLineFaultText(line.scan.fault),
                    Readable(std::string(line.text)).c_str());
        found = true;
      }
      return !first_line_only;
    });
    if (found) return;
    if (text.size() + 1 > kLargestCommandText) {
      std::printf("  the text is larger than the 16 MiB a handle keeps\n");
    } else {
      std::printf("  no line is malformed: the DLL failed (memory or the printer)\n");
    }
  }

  // Names the keys a base must set that no line of the text sets, or, when
  // each has a line, those whose last line's value is not one the key takes.
  void ExplainMissingKeys(const std::string& text) {
    std::vector<std::string> values(std::size(kRequiredKeys));
    WalkLines(text, [&](const TextLine& line) {
      for (size_t i = 0; i < std::size(kRequiredKeys); ++i) {
        if (line.scan.consumed > 0 && KeyOf(line.scan) == kRequiredKeys[i]) values[i] = ValueOf(line.scan);
      }
      return true;
    });
    bool missing = false;
    for (size_t i = 0; i < values.size(); ++i) {
      if (!values[i].empty()) continue;
      std::printf("  no line sets %s\n", kRequiredKeys[i]);
      missing = true;
    }
    if (missing) return;
    for (size_t i = 0; i < values.size(); ++i) {
      if (TakesValue(kRequiredKeys[i], values[i])) continue;
      std::printf("  %s does not take the value %s\n", kRequiredKeys[i], Readable(values[i]).c_str());
    }
  }

  // Whether the key's untested value list has the value.
  bool TakesValue(const std::string& key, const std::string& value) {
    std::vector<char> list;
    const int result = Fetch(
        "values",
        [&](int size, char* buffer, int* needed) {
          return get_command_value_(handle_, key.c_str(), 0, size, buffer, needed);
        },
        &list);
    if (result != 0) return true;  // nothing to tell
    for (const std::string& name : SplitMultiString(list)) {
      if (name == value) return true;
    }
    return false;
  }

  // The lines of a base the DLL dropped: their key is not in the base it
  // stored. Each key is named once.
  void ReportIgnoredBaseLines(const std::string& text, const std::string& stored) {
    std::unordered_set<std::string> kept;
    WalkLines(stored, [&](const TextLine& line) {
      if (line.scan.consumed > 0) kept.insert(KeyOf(line.scan));
      return true;
    });
    std::unordered_set<std::string> named;
    int shown = 0;
    int more = 0;
    WalkLines(text, [&](const TextLine& line) {
      if (line.scan.consumed <= 0) return false;
      std::string key = KeyOf(line.scan);
      if (kept.count(key) != 0 || named.count(key) != 0) return true;
      if (shown == kIgnoredLinesShown) {
        ++more;
        return true;
      }
      if (shown++ == 0) std::printf("ignored lines:\n");
      // A listed value whose line went anyway names no setting a handle
      // holds (a value the printer reports, a binding edge while printing
      // one-sided, the force-feed names).
      const std::string value = ValueOf(line.scan);
      const std::string why = !ListsValues(key, false) ? "the printer has no command that sets " + key
                              : TakesValue(key, value)
                                  ? key + " lists " + value + ", but no setting the base holds sends it"
                                  : key + " does not take the value " + value;
      std::printf("  line %d \"%s\": %s\n", line.number, Readable(std::string(line.text)).c_str(),
                  Readable(why).c_str());
      named.insert(std::move(key));
      return true;
    });
    if (more > 0) std::printf("  and %d more lines\n", more);
  }

  bool Values(const Step& step) {
    const std::string what = std::string("values ") + step.argument + (step.tested ? " tested" : "");
    std::vector<char> list;
    const int result = Fetch(
        what.c_str(),
        [&](int size, char* buffer, int* needed) {
          return get_command_value_(handle_, step.argument.c_str(), step.tested ? 1 : 0, size, buffer, needed);
        },
        &list);
    return PrintList(what, result, list);
  }

  bool KeyList(const char* name, KeyAnswerFn call, const std::string& key) {
    const std::string what = std::string(name) + " " + key;
    std::vector<char> list;
    const int result = Fetch(
        what.c_str(),
        [&](int size, char* buffer, int* needed) { return call(handle_, key.c_str(), size, buffer, needed); }, &list);
    return PrintList(what, result, list);
  }

  bool KeyValue(const std::string& key) {
    const std::string what = "value " + key;
    std::vector<char> text;
    const int result = Fetch(
        what.c_str(),
        [&](int size, char* buffer, int* needed) {
          return get_printer_value_(handle_, key.c_str(), size, buffer, needed);
        },
        &text);
    if (result != 0) {
      std::printf("%s: %d, %s\n", what.c_str(), result, ResultMeaning(result));
      return false;
    }
    const std::string value = AsText(text);
    std::printf("%s: %s\n", what.c_str(), value.empty() ? "(none)" : Readable(value).c_str());
    return true;
  }

  bool PrintList(const std::string& what, int result, const std::vector<char>& list) {
    if (result != 0) {
      std::printf("%s: %d, %s\n", what.c_str(), result, ResultMeaning(result));
      return false;
    }
    const std::vector<std::string> names = SplitMultiString(list);
    std::string line;
    for (const std::string& name : names) line += (line.empty() ? "" : ", ") + Readable(name);
    std::printf("%s: %s\n", what.c_str(), names.empty() ? "(none)" : line.c_str());
    return true;
  }

  bool Watermarks(const Step& step) {
    const std::string what = "watermarks " + step.argument;
    std::vector<char> list;
    const int result = Fetch(
        what.c_str(),
        [&](int size, char* buffer, int* needed) {
          return get_water_mark_list_(handle_, step.kind_code, size, buffer, needed);
        },
        &list);
    if (result != 0) {
      std::printf("%s: %d, %s\n", what.c_str(), result, ResultMeaning(result));
      return false;
    }
    const std::vector<std::string> stamps = SplitMultiString(list);
    std::printf("%s: %zu stamp%s\n", what.c_str(), stamps.size(), stamps.size() == 1 ? "" : "s");
    for (size_t i = 0; i < stamps.size(); ++i) {
      std::printf(" stamp %zu:\n", i + 1);
      PrintLines(stamps[i]);
    }
    return true;
  }

  bool Ini() {
    std::vector<char> path;
    const int result = Fetch(
        "ini",
        [&](int size, char* buffer, int* needed) {
          return get_ini_file_name_(printer_name_.c_str(), size, buffer, needed);
        },
        &path);
    if (result != 0) {
      std::printf("ini: %d, %s\n", result, ResultMeaning(result));
      return false;
    }
    std::printf("ini: %s\n", ReadableAnsi(AsText(path)).c_str());
    return true;
  }

  bool Devmode() {
    int needed = 0;
    get_driver_devmode_(printer_name_.c_str(), 1, 0, nullptr, &needed);
    if (needed < static_cast<int>(kDevmodePublicBytes) || needed > kLargestAnswer) {
      std::printf("devmode: the DLL answered an implausible size %d\n", needed);
      return false;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(needed), 0);
    const int result = get_driver_devmode_(printer_name_.c_str(), 1, needed, bytes.data(), &needed);
    if (result != 0) {
      std::printf("devmode: %d, %s\n", result, ResultMeaning(result));
      return false;
    }
    const auto word = [&](size_t offset) {
      return static_cast<int>(static_cast<int16_t>(bytes[offset] | (bytes[offset + 1] << 8)));
    };
    const auto name = [&](size_t offset) {
      const auto* start = reinterpret_cast<const char*>(bytes.data() + offset);
      return ReadableAnsi(std::string(start, strnlen(start, kDevmodeNameBytes)));
    };
    std::printf("devmode: %d bytes (public %d, private %d), device \"%s\", form \"%s\", copies %d, paper %d, "
                "orientation %d\n",
                needed, word(kDevmodeSizeOffset), word(kDevmodeExtraOffset), name(0).c_str(),
                name(kDevmodeFormOffset).c_str(), word(kDevmodeCopiesOffset), word(kDevmodePaperOffset),
                word(kDevmodeOrientationOffset));
    return true;
  }

  std::string printer_name_;
  GetExclusiveFn get_exclusive_;
  FreeExclusiveFn free_exclusive_;
  GetIniFileNameFn get_ini_file_name_;
  GetDriverDevmodeFn get_driver_devmode_;
  KeyAnswerFn get_printer_option_;
  KeyAnswerFn get_printer_value_;
  GetWaterMarkListFn get_water_mark_list_;
  ApplyTextFn set_command_base_;
  GetTextFn get_command_base_;
  ApplyTextFn update_command_;
  GetTextFn get_command_change_;
  GetCommandValueFn get_command_value_;
  void* handle_ = nullptr;
};

// The steps of the command line, checked (and the base files read) before
// the DLL is loaded: a mistyped command line changes nothing.
std::vector<Step> ParseSteps(const std::vector<std::string>& words) {
  std::vector<Step> steps;
  for (size_t i = 1; i < words.size(); ++i) {
    const std::string& word = words[i];
    const auto argument = [&]() -> const std::string& {
      if (i + 1 >= words.size()) throw LoaderError(word + " needs an argument");
      return words[++i];
    };
    if (word == "--base") {
      Step step{StepKind::kBase, argument(), {}};
      step.text = WithCrLf(ReadFile(step.argument));
      steps.push_back(step);
    } else if (word == "--update") {
      Step step{StepKind::kUpdate, argument(), {}};
      step.text = WithCrLf(step.argument);
      steps.push_back(step);
    } else if (word == "--values") {
      steps.push_back({StepKind::kValues, argument(), {}});
    } else if (word == "--tested") {
      if (steps.empty() || steps.back().kind != StepKind::kValues) throw LoaderError("--tested follows --values KEY");
      steps.back().tested = true;
    } else if (word == "--options") {
      steps.push_back({StepKind::kOptions, argument(), {}});
    } else if (word == "--value") {
      steps.push_back({StepKind::kValue, argument(), {}});
    } else if (word == "--watermarks") {
      Step step{StepKind::kWatermarks, argument(), {}};
      if (step.argument == "text" || step.argument == "0") {
        step.kind_code = 0;
      } else if (step.argument == "image" || step.argument == "1") {
        step.kind_code = 1;
      } else {
        throw LoaderError("--watermarks takes text or image, not \"" + step.argument + "\"");
      }
      steps.push_back(step);
    } else if (word == "--ini") {
      steps.push_back({StepKind::kIni, {}, {}});
    } else if (word == "--devmode") {
      steps.push_back({StepKind::kDevmode, {}, {}});
    } else {
      throw LoaderError("unknown step \"" + word + "\"");
    }
  }
  return steps;
}

int Run(const std::vector<std::string>& words) {
  const std::vector<Step> steps = ParseSteps(words);
  // A name the DLL's code page cannot hold is refused before anything runs.
  tqdxclient::Utf8ToAnsi(words[0], "the printer name");
  bool open_handle = false;
  for (const Step& step : steps) open_handle = open_handle || NeedsHandle(step.kind);
  const tqdxclient::ConstraintDll dll(tqdxclient::FindConstraintDll(words[0]));
  Session session(dll, words[0], open_handle);
  bool all_done = true;
  for (const Step& step : steps) all_done = session.Run(step) && all_done;
  return all_done ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) { return tqdxclient::RunClientMain(argc, argv, "tqdxpjl", kUsage, Run); }
