// The document-properties command of the host: the printer's document
// settings as an application gets them (through DocumentPropertiesW, which
// reaches the driver's printer-interface DLL), with fields changed from the
// command line or a DEVMODE file, shown and optionally saved.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "code64/common/store/common_area.h"
#include "code64/common/devmode/devmode_layout.h"
#include "host.h"
#include "host_device.h"
#include "platform/base/file_lock.h"
#include "platform/kernel/kernel.h"
#include "platform/spooler/printer_interface.h"

namespace tqdx::host {
namespace {

// The smallest public part of a DEVMODE.
constexpr size_t kSmallestPublicPart = 188;
// The driver's answer to a request it carried out (IDOK).
constexpr LONG kDone = 1;

// Holds the printer handle for a scope, so that a HostError thrown later still closes it. It
// cannot be copied, because two owners would close the same handle twice.
class OpenedPrinter {
 public:
  // The name is taken by non-const reference because OpenPrinterW wants a mutable pointer. When
  // this throws, the destructor does not run, so ClosePrinter is not called for a handle that was
  // never opened.
  explicit OpenedPrinter(std::u16string& name) {
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
    if (!OpenPrinterW(name.data(), &handle_, &defaults)) {
      throw HostError("cannot open printer \"" + Narrow(name) + "\": " + ErrorText(GetLastError()));
    }
  }
  ~OpenedPrinter() { ClosePrinter(handle_); }
  OpenedPrinter(const OpenedPrinter&) = delete;
  OpenedPrinter& operator=(const OpenedPrinter&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_ = nullptr;
};

// A view of the bytes, not a copy: it holds only while the vector is neither resized nor
// destroyed. Nothing is checked here, neither the vector's length nor the sizes the DEVMODE
// claims.
DEVMODEW* AsDevmode(std::vector<uint8_t>& bytes) { return reinterpret_cast<DEVMODEW*>(bytes.data()); }

// Ties a command-line name to a DEVMODE member and to the dmFields bit that marks the member as
// set. The member pointer is to a SHORT, so only signed 16-bit members can have a row.
struct Field {
  const char* name;
  DWORD flag;
  SHORT DEVMODEW::*member;
};

// One table serves ApplySetting, its list of known names and Show, so a new row reaches all three.
// Its order is the order of display.
const Field kFields[] = {
    {"orientation", DM_ORIENTATION, &DEVMODEW::dmOrientation},
    {"papersize", DM_PAPERSIZE, &DEVMODEW::dmPaperSize},
    {"paperlength", DM_PAPERLENGTH, &DEVMODEW::dmPaperLength},
    {"paperwidth", DM_PAPERWIDTH, &DEVMODEW::dmPaperWidth},
    {"scale", DM_SCALE, &DEVMODEW::dmScale},
    {"copies", DM_COPIES, &DEVMODEW::dmCopies},
    {"defaultsource", DM_DEFAULTSOURCE, &DEVMODEW::dmDefaultSource},
    {"printquality", DM_PRINTQUALITY, &DEVMODEW::dmPrintQuality},
    {"color", DM_COLOR, &DEVMODEW::dmColor},
    {"duplex", DM_DUPLEX, &DEVMODEW::dmDuplex},
    {"collate", DM_COLLATE, &DEVMODEW::dmCollate},
};

// Splits at the first equals sign: "copies=3" stores 3 in dmCopies and sets DM_COPIES. Only the
// DEVMODE passed in changes; the driver sees the value when RunDocumentProperties hands that
// DEVMODE over.
void ApplySetting(DEVMODEW* devmode, const std::string& setting) {
  const size_t equals = setting.find('=');
  if (equals == std::string::npos) throw HostError("--set " + setting + ": expected FIELD=VALUE");
  const std::string name = setting.substr(0, equals);
  const std::string value = setting.substr(equals + 1);
  for (const Field& field : kFields) {
    if (name != field.name) continue;
    int number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    // The number must use up the whole value: "3x" stops at the x and is refused, as is an empty
    // value. 40000 parses as an int but fails the range test, which keeps the cast to SHORT from
    // changing the number.
    if (error != std::errc() || end != value.data() + value.size() || number < -32768 || number > 32767) {
      throw HostError("--set " + setting + ": the value must be a number from -32768 to 32767");
    }
    devmode->*field.member = static_cast<SHORT>(number);
    devmode->dmFields |= field.flag;
    return;
  }
  std::string known;
  for (const Field& field : kFields) known += std::string(known.empty() ? "" : ", ") + field.name;
  throw HostError("--set " + setting + ": unknown field (known: " + known + ")");
}

// The form name fills a fixed array that need not end in a zero, so the loop stops at CCHFORMNAME
// characters as well as at a terminator.
std::string FormName(const DEVMODEW* devmode) {
  std::u16string name;
  for (size_t i = 0; i < CCHFORMNAME && devmode->dmFormName[i] != 0; ++i) name.push_back(devmode->dmFormName[i]);
  return Narrow(name);
}

void Show(const std::string& printer, const DEVMODEW* devmode) {
  std::printf("document properties of \"%s\":\n", printer.c_str());
  std::printf("  size                %u + %u private bytes, driver version 0x%04X\n", devmode->dmSize,
              devmode->dmDriverExtra, devmode->dmDriverVersion);
  // Every row is printed, even when its dmFields bit is clear; "(not set)" then tells that the
  // number beside it is not in force.
  for (const Field& field : kFields) {
    std::printf("  %-19s %d%s\n", field.name, devmode->*field.member,
                (devmode->dmFields & field.flag) != 0 ? "" : " (not set)");
  }
  std::printf("  formname            \"%s\"\n", FormName(devmode).c_str());
}

// Asks the driver, through the common settings area of the DEVMODE, to ask
// the printer's device for its configuration; the settings become what the
// driver answers.
void AskDevice(const std::string& name, std::u16string& wide, HANDLE printer, std::vector<uint8_t>& settings) {
  constexpr size_t kMemberEnd = devmode_at::kQcomMember + kCommonBlockBytes;
  const DEVMODEW* devmode = AsDevmode(settings);
  // The DEVMODE's own two sizes must reach past the whole common block; with a shorter one the two
  // bytes written below would not belong to a common settings area.
  if (static_cast<size_t>(devmode->dmSize) + devmode->dmDriverExtra < kMemberEnd) {
    throw HostError("the DEVMODE of \"" + name + "\" has no common settings area");
  }
  // The request is marked in a copy, which leaves `settings` free to be the output buffer of the
  // same call.
  std::vector<uint8_t> request = settings;
  request[devmode_at::kQcomMember + common_member::kKind] = kCommonKindDeviceQuery;
  request[devmode_at::kQcomMember + common_member::kValid] = 1;
  if (DocumentPropertiesW(nullptr, printer, wide.data(), AsDevmode(settings), AsDevmode(request),
                          DM_IN_BUFFER | DM_OUT_BUFFER) != kDone) {
    throw HostError("the driver refused the device request of \"" + name + "\"");
  }
}

}  // namespace

// The settings pass through stages, each overwriting `settings` with the driver's answer: the
// printer's own or those merged from --in, then the --set changes, then the device request. What
// is shown and saved is the last answer, so the order of the stages decides which value wins.
int RunDocumentProperties(const std::vector<std::string>& words_in) {
  // --ask-device is a flag; the other options take values.
  std::vector<std::string> words;
  bool ask_device = false;
  for (const std::string& word : words_in) {
    if (word == "--ask-device") {
      ask_device = true;
    } else {
      words.push_back(word);
    }
  }
  Arguments args(words, {"set", "in", "out"});
  if (args.positional().size() != 1) throw HostError("document-properties needs the printer's name");
  const std::string name = args.positional()[0];
  std::u16string wide = Wide(name);
  OpenedPrinter printer(wide);

  // With mode 0 and no buffers the call only returns the bytes a DEVMODE needs. The comparison is
  // signed, so a negative failure code is refused together with sizes that are too small.
  const LONG size = DocumentPropertiesW(nullptr, printer.get(), wide.data(), nullptr, nullptr, 0);
  if (size < static_cast<LONG>(kSmallestPublicPart)) {
    throw HostError("the driver of \"" + name + "\" gave no DEVMODE size: " + ErrorText(GetLastError()));
  }
  std::vector<uint8_t> settings(static_cast<size_t>(size));
  std::vector<uint8_t> input;
  const std::string in_path = args.Option("in", "");
  if (!in_path.empty()) input = ReadDevmodeFile(in_path);
  DWORD mode = DM_OUT_BUFFER;
  // Without DM_IN_BUFFER the driver starts from the printer's current settings; with it, the
  // file's DEVMODE is merged into them.
  if (!input.empty()) mode |= DM_IN_BUFFER;
  if (DocumentPropertiesW(nullptr, printer.get(), wide.data(), AsDevmode(settings),
                          input.empty() ? nullptr : AsDevmode(input), mode) != kDone) {
    throw HostError("the driver refused the document properties of \"" + name + "\"");
  }
  const std::vector<std::string> changes = args.Options("set");
  if (!changes.empty()) {
    // All changes are made in order on one copy and sent in a single call, so the driver judges
    // them together and the last of several values for one field wins.
    std::vector<uint8_t> changed = settings;
    for (const std::string& change : changes) ApplySetting(AsDevmode(changed), change);
    // The driver checks the changed fields as it does an application's.
    if (DocumentPropertiesW(nullptr, printer.get(), wide.data(), AsDevmode(settings), AsDevmode(changed),
                            DM_IN_BUFFER | DM_OUT_BUFFER) != kDone) {
      throw HostError("the driver refused the changed document properties of \"" + name + "\"");
    }
  }
  if (ask_device) AskDevice(name, wide, printer.get(), settings);
  Show(name, AsDevmode(settings));
  if (ask_device) ShowDeviceQueryOutcome(name, printer.get());

  const std::string out_path = args.Option("out", "");
  if (!out_path.empty()) {
    const DEVMODEW* devmode = AsDevmode(settings);
    // The buffer can be longer than the DEVMODE the driver put in it, so the two size fields
    // decide, capped by the buffer: in 1000 bytes, 220 + 700 saves 920, while 220 + 900 saves
    // 1000.
    const size_t bytes = std::min<size_t>(settings.size(), static_cast<size_t>(devmode->dmSize) + devmode->dmDriverExtra);
    std::ofstream out(out_path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(settings.data()), static_cast<std::streamsize>(bytes));
    // A stream that failed to open stays failed through the write, so this one test covers both.
    if (!out) throw HostError("cannot write " + out_path);
    std::printf("  saved to %s\n", out_path.c_str());
  }
  return 0;
}

}  // namespace tqdx::host
