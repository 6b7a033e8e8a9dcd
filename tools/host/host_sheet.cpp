// The sheet command of the host: a printer's document or device property
// sheet, opened as the spooler opens it (the printer-interface DLL's
// DrvDocumentPropertySheets or DrvDevicePropertySheets run through the
// common property-sheet host), driven by a script of user steps, and then
// the sheet's result, the calls it left behind (message boxes, help, shell)
// and the settings it changed, item by item (the device sheet's also value
// by value of the printer data and the settings ini). The document
// settings of an accepted document sheet become the printer's DEVMODE,
// which the next print starts from.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/store/admin_locks.h"
#include "host.h"
#include "host_document.h"
#include "host_stored.h"
#include "item_numbers.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/modules.h"
#include "platform/spooler/printer_interface.h"
#include "platform/user/property_sheets.h"
#include "platform/user/user.h"
#include "sheet_script.h"

namespace tqdx::host {
namespace {

constexpr size_t kSmallestPublicPart = 188;

// A printer handle with administer rights when the user has them (the
// device sheet saves with them), else for use only.
class SheetPrinter {
 public:
  explicit SheetPrinter(std::u16string& name) {
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (OpenPrinterW(name.data(), &handle_, &all)) {
      may_administer_ = true;
      return;
    }
    PRINTER_DEFAULTSW use{nullptr, nullptr, PRINTER_ACCESS_USE};
    if (!OpenPrinterW(name.data(), &handle_, &use)) {
      throw HostError("cannot open printer \"" + Narrow(name) + "\": " + ErrorText(GetLastError()));
    }
  }
  ~SheetPrinter() { ClosePrinter(handle_); }
  SheetPrinter(const SheetPrinter&) = delete;
  SheetPrinter& operator=(const SheetPrinter&) = delete;
  HANDLE get() const { return handle_; }
  bool may_administer() const { return may_administer_; }

 private:
  HANDLE handle_ = nullptr;
  bool may_administer_ = false;
};

// An information block of the spooler in a buffer of its own size.
std::vector<uint64_t> InfoBlock(bool (*get)(HANDLE, DWORD, LPBYTE, DWORD, LPDWORD), HANDLE printer, DWORD level) {
  DWORD needed = 0;
  get(printer, level, nullptr, 0, &needed);
  if (needed == 0) return {};
  std::vector<uint64_t> block((needed + sizeof(uint64_t) - 1) / sizeof(uint64_t));
  if (!get(printer, level, reinterpret_cast<LPBYTE>(block.data()), static_cast<DWORD>(block.size() * 8), &needed)) {
    return {};
  }
  return block;
}

bool GetPrinterBlock(HANDLE printer, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed) {
  return GetPrinterW(printer, level, buffer, size, needed) != FALSE;
}

bool GetDriverBlock(HANDLE printer, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed) {
  return GetPrinterDriverW(printer, nullptr, level, buffer, size, needed) != FALSE;
}

// The printer's configuration DLL, loaded for the sheet.
class ConfigDll {
 public:
  ConfigDll(HANDLE printer, const std::string& name) {
    const std::vector<uint64_t> block = InfoBlock(&GetDriverBlock, printer, 3);
    const auto* info = block.size() * 8 >= sizeof(DRIVER_INFO_3W) ? reinterpret_cast<const DRIVER_INFO_3W*>(block.data())
                                                                   : nullptr;
    if (info == nullptr || info->pConfigFile == nullptr || info->pConfigFile[0] == 0) {
      throw HostError("the driver of \"" + name + "\" names no configuration DLL");
    }
    module_ = LoadLibraryW(info->pConfigFile);
    if (module_ == nullptr) {
      throw HostError("cannot load the configuration DLL " + Narrow(info->pConfigFile) + " of \"" + name +
                      "\": " + ErrorText(GetLastError()));
    }
  }
  ~ConfigDll() { FreeLibrary(module_); }
  ConfigDll(const ConfigDll&) = delete;
  ConfigDll& operator=(const ConfigDll&) = delete;
  PFNPROPSHEETUI Entry(const char* entry) const {
    return reinterpret_cast<PFNPROPSHEETUI>(reinterpret_cast<void (*)()>(GetProcAddress(module_, entry)));
  }

 private:
  HMODULE module_ = nullptr;
};

// The driver's sheet entry, called through a forwarder that notes how its
// INIT ended: the host tells a sheet the driver would not start from one
// the user cancelled, which the sheet host's answer alone does not.
struct DriverEntry {
  PFNPROPSHEETUI entry = nullptr;
  bool init_called = false;
  LONG init_answer = 0;
  DWORD init_error = 0;
};
DriverEntry g_driver;

LONG CALLBACK ForwardToDriver(PPROPSHEETUI_INFO info, LPARAM lParam) {
  const bool init = info != nullptr && info->Reason == PROPSHEETUI_REASON_INIT;
  if (init) SetLastError(ERROR_SUCCESS);
  const LONG answer = g_driver.entry(info, lParam);
  if (init) {
    g_driver.init_called = true;
    g_driver.init_answer = answer;
    g_driver.init_error = GetLastError();
  }
  return answer;
}

std::string Quoted(std::u16string_view text) {
  std::string out = "\"";
  for (char16_t c : text) {
    if (c == u'"' || c == u'\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c == u'\n') {
      out += "\\n";
    } else if (c == u'\r') {
      out += "\\r";
    } else if (c < 0x20) {
      out += "\\x" + std::to_string(static_cast<unsigned>(c));
    } else {
      out += Narrow(std::u16string_view(&c, 1));
    }
  }
  return out + "\"";
}

std::string ResultName(LONG answer) {
  switch (answer) {
    case CPSUI_OK: return "OK";
    case CPSUI_CANCEL: return "Cancel";
    case CPSUI_RESTARTWINDOWS: return "OK, restart Windows";
    case CPSUI_REBOOTSYSTEM: return "OK, reboot the system";
    default: return "error " + std::to_string(answer);
  }
}

std::string ButtonName(int id) {
  static const char* const kNames[] = {"none", "OK",  "Cancel", "Abort",    "Retry",
                                       "Ignore", "Yes", "No",     "Close", "Help", "TryAgain", "Continue"};
  if (id >= 0 && id < static_cast<int>(sizeof kNames / sizeof kNames[0])) return kNames[id];
  return std::to_string(id);
}

// ------------------------------------------------------------ settings

// An item's value in one DEVMODE as text: a number (with the name of its
// enumerated value where the item has one), 0/1 for a bit, a text, or the
// field's bytes in hexadecimal.
std::string ValueText(const uint8_t* bytes, size_t size, const ItemDescriptor& item, bool* present) {
  const ItemValue value = ReadItemFieldFrom(bytes, size, &item, present);
  if (!*present) return {};
  const uint32_t type = TypeCodeOf(item.size_type);
  const uint32_t field_size = FieldSizeOf(item.size_type);
  if (IsBitType(type)) return value != 0 ? "1" : "0";
  switch (type) {
    case kTypeSigned8:
    case kTypeSigned16:
    case kTypeSigned32:
    case kTypeUnsigned8:
    case kTypeUnsigned16:
    case kTypeUnsigned32: {
      const bool is_signed = type == kTypeSigned8 || type == kTypeSigned16 || type == kTypeSigned32;
      std::string text = is_signed ? std::to_string(static_cast<int32_t>(value)) : std::to_string(static_cast<uint32_t>(value));
      const ValueMapRow* row = item.side != nullptr ? item.side->value_map : nullptr;
      for (; row != nullptr && row->ui != 0; ++row) {
        if (row->stored != static_cast<int32_t>(value) || row->ui == kValueNotOffered) continue;
        if (const EnumNameRow* name = FindEnumNameByValue(static_cast<int16_t>(item.item), static_cast<int16_t>(row->ui))) {
          if (name->name != nullptr) text += std::string(" (") + name->name + ")";
        }
        break;
      }
      return text;
    }
    default: break;
  }
  const auto* field = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(value));
  if (type == kTypeWideText || type == kTypeWideText2) {
    std::u16string text;
    for (uint32_t i = 0; i + 1 < field_size; i += 2) {
      const char16_t c = static_cast<char16_t>(field[i] | (field[i + 1] << 8));
      if (c == 0) break;
      text.push_back(c);
    }
    return Quoted(text);
  }
  if (type == kTypeAnsiText || type == kTypeAnsiText2) {
    std::u16string text;
    for (uint32_t i = 0; i < field_size && field[i] != 0; ++i) text.push_back(field[i]);
    return Quoted(text);
  }
  static const char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (uint32_t i = 0; i < field_size; ++i) {
    text.push_back(kHex[field[i] >> 4]);
    text.push_back(kHex[field[i] & 15]);
  }
  return text;
}

// The items whose values differ between two DEVMODEs, by the item
// dictionary, in item order; an item whose field lies beyond either
// DEVMODE is not compared, nor the note of who opened the settings
// (tdmCallSrc), which tells the caller apart and is no setting of the user.
std::vector<std::string> ChangedSettings(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after) {
  std::vector<std::string> lines;
  const ItemTable* table = GetTemplateItemTable();
  if (table == nullptr || table->rows == nullptr) return lines;
  for (int16_t i = 0; i < table->count; ++i) {
    const ItemDescriptor& item = table->rows[i];
    if (item.item == items::tdmCallSrc) continue;
    bool in_before = false;
    bool in_after = false;
    const std::string old_value = ValueText(before.data(), before.size(), item, &in_before);
    const std::string new_value = ValueText(after.data(), after.size(), item, &in_after);
    if (!in_before || !in_after || old_value == new_value) continue;
    const char16_t* name = GetItemName(nullptr, static_cast<ItemNumber>(item.item));
    const std::string label = name != nullptr ? Narrow(name) : "item " + std::to_string(item.item);
    lines.push_back(label + ": " + old_value + " -> " + new_value);
  }
  return lines;
}

// The whole DEVMODE in a block (public part and private bytes), or empty
// when its sizes do not fit the bytes it came in.
std::vector<uint8_t> DevmodeBytes(const DEVMODEW* devmode, size_t available) {
  if (devmode == nullptr || available < kSmallestPublicPart) return {};
  const size_t size = static_cast<size_t>(devmode->dmSize) + devmode->dmDriverExtra;
  if (devmode->dmSize < kSmallestPublicPart || size > available) return {};
  const auto* bytes = reinterpret_cast<const uint8_t*>(devmode);
  return std::vector<uint8_t>(bytes, bytes + size);
}

// The printer's own DEVMODE (its device defaults), or empty.
std::vector<uint8_t> PrinterDevmode(HANDLE printer) {
  const std::vector<uint64_t> block = InfoBlock(&GetPrinterBlock, printer, 2);
  if (block.size() * 8 < sizeof(PRINTER_INFO_2W)) return {};
  const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(block.data());
  if (info->pDevMode == nullptr) return {};
  const auto* start = reinterpret_cast<const uint8_t*>(block.data());
  const auto* at = reinterpret_cast<const uint8_t*>(info->pDevMode);
  if (at < start || at >= start + block.size() * 8) return {};
  return DevmodeBytes(info->pDevMode, static_cast<size_t>(start + block.size() * 8 - at));
}

// Stores the DEVMODE as the printer's own (PRINTER_INFO_2's), as the
// spooler keeps the settings of the printing preferences; the printer's
// other fields are written back as they are.
void StorePrinterDevmode(HANDLE printer, std::vector<uint8_t>& devmode, const std::string& name) {
  std::vector<uint64_t> block = InfoBlock(&GetPrinterBlock, printer, 2);
  if (block.size() * 8 < sizeof(PRINTER_INFO_2W)) {
    throw HostError("cannot read printer \"" + name + "\": " + ErrorText(GetLastError()));
  }
  auto* info = reinterpret_cast<PRINTER_INFO_2W*>(block.data());
  info->pDevMode = reinterpret_cast<DEVMODEW*>(devmode.data());
  if (!SetPrinterW(printer, 2, reinterpret_cast<LPBYTE>(info), 0)) {
    throw HostError("cannot store the accepted settings as those of \"" + name + "\": " + ErrorText(GetLastError()));
  }
}

std::vector<uint8_t> DocumentDevmode(HANDLE printer, std::u16string& name) {
  const LONG size = DocumentPropertiesW(nullptr, printer, name.data(), nullptr, nullptr, 0);
  if (size < static_cast<LONG>(kSmallestPublicPart)) {
    throw HostError("the driver of \"" + Narrow(name) + "\" gave no DEVMODE size: " + ErrorText(GetLastError()));
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (DocumentPropertiesW(nullptr, printer, name.data(), reinterpret_cast<DEVMODEW*>(bytes.data()), nullptr,
                          DM_OUT_BUFFER) != IDOK) {
    throw HostError("the driver refused the document properties of \"" + Narrow(name) + "\"");
  }
  return bytes;
}

void PrintRecordedCalls() {
  namespace ui = standin::ui;
  for (const ui::MessageBoxRecord& box : ui::MessageBoxes()) {
    std::printf("  message box %s: %s -> %s%s\n", Quoted(box.caption).c_str(), Quoted(box.text).c_str(),
                ButtonName(box.answer).c_str(), box.by_default ? " (by default)" : "");
  }
  // A help call names the topic it opens: the HTML Help control's the
  // path it was given, a WinHelp context call the path its context id
  // resolves to in the help-topic table.
  constexpr UINT kHelpContext = 0x0001;  // HELP_CONTEXT
  for (const ui::HelpCall& help : ui::HelpCalls()) {
    if (help.html) {
      std::printf("  html help %s command %u%s\n", Quoted(help.file).c_str(), help.command,
                  help.topic.empty() ? "" : (" topic " + Quoted(help.topic)).c_str());
      continue;
    }
    const char16_t* topic =
        help.command == kHelpContext && help.data <= 0x7FFFFFFF ? GetHelpTopicPath(static_cast<int32_t>(help.data))
                                                                : nullptr;
    std::printf("  help %s command %u data %llu%s\n", Quoted(help.file).c_str(), help.command,
                static_cast<unsigned long long>(help.data), topic != nullptr ? (" topic " + Quoted(topic)).c_str() : "");
  }
  for (const ui::RecordedCall& call : ui::RecordedCalls()) {
    if (call.function != "ShellExecuteW") continue;
    std::string texts;
    for (const std::u16string& text : call.texts) texts += " " + Quoted(text);
    std::printf("  shell%s\n", texts.c_str());
  }
}

}  // namespace

int RunSheet(const std::vector<std::string>& words) {
  // --document and --printer are flags; the other options take values.
  std::vector<std::string> rest;
  bool document = false;
  bool device = false;
  for (const std::string& word : words) {
    if (word == "--document") document = true;
    else if (word == "--printer") device = true;
    else rest.push_back(word);
  }
  Arguments args(rest, {"script", "snapshot"});
  if (args.positional().size() != 1) throw HostError("sheet needs the printer's name");
  if (document == device) throw HostError("sheet needs one of --document and --printer");
  const std::string name = args.positional()[0];

  // The script is read whole before any sheet opens.
  std::vector<SheetStep> steps;
  const std::string script_path = args.Option("script", "");
  if (!script_path.empty()) {
    const std::string text = ReadInputFile(script_path, "script");
    SheetScriptError error;
    if (!ParseSheetScript(text, &steps, &error)) {
      throw HostError(script_path + " line " + std::to_string(error.line) + ": " + error.reason);
    }
  }

  // Pictures go into a folder of the computer the host runs on (made when
  // it is missing); snapshot steps need one.
  const std::string snapshot_folder = args.Option("snapshot", "");
  if (snapshot_folder.empty() && HasSnapshotSteps(steps)) {
    throw HostError(script_path + " takes snapshots: give the folder for them with --snapshot DIR");
  }
  if (!snapshot_folder.empty()) {
    std::error_code error;
    std::filesystem::create_directories(snapshot_folder, error);
    if (!std::filesystem::is_directory(snapshot_folder, error)) {
      throw HostError("cannot make the snapshot folder " + snapshot_folder +
                      (error ? " (" + error.message() + ")" : std::string(" (a file has that name)")));
    }
  }

  std::u16string wide = Wide(name);
  SheetPrinter printer(wide);
  ConfigDll dll(printer.get(), name);
  const char* entry_name = document ? "DrvDocumentPropertySheets" : "DrvDevicePropertySheets";
  g_driver = DriverEntry{};
  g_driver.entry = dll.Entry(entry_name);
  if (g_driver.entry == nullptr) throw HostError("the configuration DLL of \"" + name + "\" has no " + entry_name);

  std::vector<uint8_t> before;
  std::vector<uint8_t> out;
  DOCUMENTPROPERTYHEADER document_header{};
  DEVICEPROPERTYHEADER device_header{};
  LPARAM request = 0;
  if (document) {
    before = DocumentDevmode(printer.get(), wide);
    out = before;
    document_header.cbSize = sizeof document_header;
    document_header.hPrinter = printer.get();
    document_header.pszPrinterName = wide.data();
    document_header.pdmIn = reinterpret_cast<DEVMODEW*>(before.data());
    document_header.pdmOut = reinterpret_cast<DEVMODEW*>(out.data());
    document_header.cbOut = static_cast<DWORD>(out.size());
    // The printing preferences edit the user's default settings: the
    // spooler opens them with DM_USER_DEFAULT beside the buffers and the
    // prompt, which also lets the driver run its one-time preset refresh.
    document_header.fMode = DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER | DM_USER_DEFAULT;
    request = reinterpret_cast<LPARAM>(&document_header);
  } else {
    before = PrinterDevmode(printer.get());
    device_header.cbSize = sizeof device_header;
    device_header.Flags = printer.may_administer() ? 0 : DPS_NOPERMISSION;
    device_header.hPrinter = printer.get();
    device_header.pszPrinterName = wide.data();
    request = reinterpret_cast<LPARAM>(&device_header);
  }
  // Input for the document sheet is a copy, so that the settings before
  // stay as they were whatever the driver writes.
  const std::vector<uint8_t> original = before;
  // The device sheet's settings go to the printer data and the settings
  // ini rather than to a DEVMODE, and both sheets keep stored lists there
  // (presets, stamps, custom sizes, quality sets): what they hold is
  // compared too.
  const StoredValues stored_before = ReadStoredValues(printer.get(), wide.c_str());

  QueueSheetSteps(steps, snapshot_folder);
  DWORD result_word = 0;
  const LONG answer = CommonPropertySheetUIW(nullptr, &ForwardToDriver, request, &result_word);
  const std::string what = document ? "document sheet" : "device sheet";
  if (!g_driver.init_called || g_driver.init_answer <= 0) {
    throw HostError("the driver of \"" + name + "\" did not open its " + what + ": " + entry_name + " answered " +
                    std::to_string(g_driver.init_answer) + " (" + ErrorText(g_driver.init_error) + ")");
  }
  if (answer == ERR_CPSUI_NO_PROPSHEETPAGE) throw HostError("the driver of \"" + name + "\" added no page to its " + what);

  std::printf("%s of \"%s\": %s\n", what.c_str(), name.c_str(), ResultName(answer).c_str());
  std::printf("  result word %lu\n", static_cast<unsigned long>(result_word));
  PrintRecordedCalls();

  std::vector<uint8_t> after;
  if (document) after = DevmodeBytes(reinterpret_cast<const DEVMODEW*>(out.data()), out.size());
  else after = PrinterDevmode(printer.get());

  const std::vector<uint8_t> compared_before = DevmodeBytes(reinterpret_cast<const DEVMODEW*>(original.data()),
                                                            original.size());
  const bool devmode_compared = !compared_before.empty() && !after.empty();
  std::vector<std::string> changes;
  if (devmode_compared) changes = ChangedSettings(compared_before, after);
  // The device sheet's stored values are its settings; the document
  // sheet's are the stored lists and marks it keeps beside its DEVMODE,
  // listed after its settings.
  const std::vector<std::string> stored = ChangedStoredValues(stored_before, ReadStoredValues(printer.get(), wide.c_str()));
  if (!document) changes.insert(changes.end(), stored.begin(), stored.end());
  if (!devmode_compared && changes.empty()) {
    std::printf("settings changed: not known (no DEVMODE to compare)\n");
  } else {
    std::printf("settings changed:%s\n", changes.empty() ? " none" : "");
    for (const std::string& change : changes) std::printf("  %s\n", change.c_str());
  }
  if (document && !stored.empty()) {
    std::printf("stored values changed:\n");
    for (const std::string& change : stored) std::printf("  %s\n", change.c_str());
  }
  if (document && answer == CPSUI_OK && !after.empty()) {
    StorePrinterDevmode(printer.get(), after, name);
    std::printf("stored as the printer's settings\n");
  }

  // The final picture is written once what the sheet stored is safe.
  if (!snapshot_folder.empty()) {
    std::string error;
    if (!WriteFinalSnapshot(&error)) throw HostError("the final snapshot: " + error);
  }

  // A step that could not apply ends the run: the script's line says which.
  std::string failure = SheetScriptFailure();
  if (failure.empty()) failure = standin::ui::Failure();
  if (!failure.empty()) {
    const int line = CurrentSheetStepLine();
    throw HostError((line > 0 ? script_path + " line " + std::to_string(line) + ": " : std::string()) + failure);
  }
  if (answer < 0) throw HostError("the " + what + " failed to run: " + ErrorText(GetLastError()));
  return 0;
}

}  // namespace tqdx::host
