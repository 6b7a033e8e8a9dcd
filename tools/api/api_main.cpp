// tqdxapi: a client of the driver settings API. It finds the constraint DLL
// among the driver files of an installed printer, loads it, opens a handle
// on the printer and runs the steps of its command line in order: reads and
// sets of status records, DEVMODE exports and capability answers. Records
// print by field, refusals with the driver's error code and its meaning.
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "caps_print.h"
#include "client/client_main.h"
#include "client/constraint_dll.h"
#include "code64/exclude/records/status_records.h"
#include "record_print.h"
#include "platform/base/text.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/modules.h"
#include "platform/spooler/spooler.h"

namespace {

constexpr const char* kUsage =
    "usage: tqdxapi PRINTER STEP...\n"
    "  get NAME                       read status NAME (newest record version) and print its fields\n"
    "  set NAME FIELD=VALUE...        set status NAME; FIELD is a field of its record or\n"
    "                                 \"version\" (the record version, default 1)\n"
    "  devmode FLAGS                  the DEVMODE export with FLAGS (1 defaults, 2 stored, 4 current)\n"
    "  caps ID|NAME|all               ask capability ID (or CAP_NAME) and print its answer: lists\n"
    "                                 entry by entry, with the names of their name list; \"all\"\n"
    "                                 prints the aggregate record (CAP_ALL) by field\n"
    "The steps run in order against one handle opened at API version 21. A refused step prints\n"
    "the driver's error code and its meaning and the run exits 1 after the remaining steps.\n"
    "The machine root is $TQDX_MACHINE_ROOT, else $HOME/.tqdx-machine.\n";

constexpr int32_t kClientApiVersion = 21;
// Every status record fits in this buffer (the largest is 824 bytes).
constexpr size_t kRecordBufferSize = 1024;
// The changed-status bitmap: one bit per id up to the widest id range.
constexpr size_t kChangedBitmapSize = 64;
// A capability list longer than this is not believed.
constexpr int kLargestCapsList = 0x10000;
// A DEVMODE export larger than this is not believed.
constexpr int32_t kLargestDevmode = 0xFFFF + 0xFFFF;

class ClientError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The exports the client calls.
using EnableFn = DWORD (*)(const char*);
using DisableFn = int (*)(DWORD);
using InitFn = int (*)(DWORD, void*);
using SetStatusFn = int (*)(DWORD, int, void*, BYTE*, int);
using GetStatusFn = int (*)(DWORD, int, void*, DWORD);
using GetDevmodeFn = int (*)(DWORD, DWORD, void*);
using GetLastErrorFn = int (*)(DWORD);
using GetCapsFn = int (*)(DWORD, DWORD, void*);

// The meaning of the driver's error codes (TQDXDrvGetLastError).
const char* ErrorMeaning(int code) {
  switch (code) {
    case 0: return "no error";
    case 1: return "no DEVMODE flag the driver knows";
    case 2: return "status not supported at this API version or not usable on this printer";
    case 3: return "refused by a capability handler";
    case 5: return "a record or source DEVMODE is missing or unsound";
    case 6: return "record version newer than the driver's";
    case 7: return "refused: the setting is excluded or greyed by the rules, or the value was not accepted";
    case 8: return "a font named in the record is not installed";
    case 9: return "the current stamp is not stored";
    case 10: return "a file named in the record is not usable";
    case 11: return "a text field holds characters that are not allowed";
    case 12: return "a read-only command was set";
    case 13: return "refused by the extended-command read";
    case 14: return "the caller is not an administrator";
    case 15: return "the value is not possible with the other current settings";
    case 100: return "general failure";
    case 1000: return "the user quality set governs this setting";
    case 1001: return "the settings file's version does not match the driver's";
    case 1002: return "refused in a shared (terminal-server) environment";
    default: return "unknown error";
  }
}

// One named 32-bit field of a record layout.
struct Field {
  const char* name;
  size_t offset;
  size_t width;  // 2 or 4 bytes, signed
};

// The record layouts the client prints and fills by field.
constexpr Field kValueFields[] = {{"value", offsetof(tqdxdrv::ValueRecord, value), 4}};
constexpr Field kSwitchValueFields[] = {{"value", offsetof(tqdxdrv::SwitchValueRecord, value), 4},
                                        {"function_switch", offsetof(tqdxdrv::SwitchValueRecord, function_switch), 4}};
constexpr Field kAdjustFields[] = {{"value", offsetof(tqdxdrv::AdjustRecord, value), 2},
                                   {"text_value", offsetof(tqdxdrv::AdjustRecord, text_value), 2},
                                   {"line_value", offsetof(tqdxdrv::AdjustRecord, line_value), 2},
                                   {"image_value", offsetof(tqdxdrv::AdjustRecord, image_value), 2}};

// The job type's numbers (status 10); its texts are not set by the client.
constexpr Field kJobTypeFields[] = {{"job_type", offsetof(tqdxdrv::JobTypeRecord, job_type), 4},
                                    {"field_flags", offsetof(tqdxdrv::JobTypeRecord, field_flags), 4}};

// The paper size (status 7): a custom size (256) takes its width and
// length in 0.1 mm.
constexpr Field kPaperSizeFields[] = {{"paper_size", offsetof(tqdxdrv::PaperSizeRecord, paper_size), 4},
                                      {"width", offsetof(tqdxdrv::PaperSizeRecord, width), 4},
                                      {"length", offsetof(tqdxdrv::PaperSizeRecord, length), 4},
                                      {"custom_orientation", offsetof(tqdxdrv::PaperSizeRecord, custom_orientation), 4}};

struct Layout {
  const Field* fields;
  size_t count;
};

// Whether `list` holds the status id.
template <size_t N>
bool Lists(const tqdxdrv::StatusId (&list)[N], int32_t id) {
  for (tqdxdrv::StatusId listed : list) {
    if (static_cast<int32_t>(listed) == id) return true;
  }
  return false;
}

// The layout of a status's record when it is one of the shared 32-byte
// layouts; the records of the others print their version only.
Layout LayoutOf(int32_t id) {
  if (Lists(tqdxdrv::kValueRecordStatuses, id)) return {kValueFields, std::size(kValueFields)};
  if (Lists(tqdxdrv::kSwitchValueRecordStatuses, id)) return {kSwitchValueFields, std::size(kSwitchValueFields)};
  if (Lists(tqdxdrv::kAdjustRecordStatuses, id)) return {kAdjustFields, std::size(kAdjustFields)};
  if (id == static_cast<int32_t>(tqdxdrv::StatusId::JobType)) return {kJobTypeFields, std::size(kJobTypeFields)};
  if (id == static_cast<int32_t>(tqdxdrv::StatusId::PaperSize)) return {kPaperSizeFields, std::size(kPaperSizeFields)};
  return {nullptr, 0};
}

void WriteField(uint8_t* record, const Field& field, int64_t value) {
  if (field.width == 2) {
    const auto narrow = static_cast<int16_t>(value);
    std::memcpy(record + field.offset, &narrow, sizeof narrow);
  } else {
    const auto narrow = static_cast<int32_t>(value);
    std::memcpy(record + field.offset, &narrow, sizeof narrow);
  }
}

// A whole decimal number (or 0x hex) that fits the range; throws otherwise.
int64_t ParseNumber(const std::string& text, int64_t low, int64_t high, const std::string& what) {
  if (text.empty()) throw ClientError(what + " needs a number");
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 0);
  if (errno != 0 || end == nullptr || *end != '\0' || value < low || value > high) {
    throw ClientError(what + " \"" + text + "\" is no number from " + std::to_string(low) + " to " +
                      std::to_string(high));
  }
  return value;
}

tqdxdrv::StatusId StatusByName(const std::string& name) {
  tqdxdrv::StatusId id{};
  if (!tqdxdrv::FindStatusIdByName(name, &id)) throw ClientError("no status is named \"" + name + "\"");
  return id;
}

// The record of a set step: the record version (1 unless "version=" gives
// another) and the fields given. Throws for a field the status's layout
// lacks or a value the field cannot hold.
std::vector<uint8_t> BuildSetRecord(const std::string& name, const std::vector<std::string>& assignments) {
  const tqdxdrv::StatusId id = StatusByName(name);
  const Layout layout = LayoutOf(static_cast<int32_t>(id));
  std::vector<uint8_t> buffer(kRecordBufferSize, 0);
  uint8_t* record = buffer.data();
  uint32_t version = 1;
  for (const std::string& assignment : assignments) {
    const size_t equals = assignment.find('=');
    if (equals == std::string::npos) throw ClientError("\"" + assignment + "\" is no FIELD=VALUE");
    const std::string field_name = assignment.substr(0, equals);
    const std::string text = assignment.substr(equals + 1);
    if (field_name == "version") {
      version = static_cast<uint32_t>(ParseNumber(text, 0, std::numeric_limits<uint32_t>::max(), "version"));
      continue;
    }
    const Field* field = nullptr;
    for (size_t i = 0; i < layout.count; ++i) {
      if (field_name == layout.fields[i].name) field = &layout.fields[i];
    }
    if (field == nullptr) {
      throw ClientError("the record of " + name + " has no field \"" + field_name + "\" tqdxapi knows");
    }
    const int64_t low = field->width == 2 ? std::numeric_limits<int16_t>::min() : std::numeric_limits<int32_t>::min();
    const int64_t high = field->width == 2 ? std::numeric_limits<int16_t>::max() : std::numeric_limits<int32_t>::max();
    WriteField(record, *field, ParseNumber(text, low, high, field_name));
  }
  std::memcpy(record, &version, sizeof version);
  return buffer;
}

using tqdxclient::ConstraintDll;
using tqdxclient::FindConstraintDll;

class Session {
 public:
  Session(const ConstraintDll& dll, const std::string& printer_name)
      : enable_(dll.Entry<EnableFn>("TQDXDrvEnable")),
        disable_(dll.Entry<DisableFn>("TQDXDrvDisable")),
        init_(dll.Entry<InitFn>("TQDXDrvInit")),
        set_status_(dll.Entry<SetStatusFn>("TQDXDrvSetStatus")),
        get_status_(dll.Entry<GetStatusFn>("TQDXDrvGetStatus")),
        get_devmode_(dll.Entry<GetDevmodeFn>("TQDXDrvGetDevmode")),
        get_last_error_(dll.Entry<GetLastErrorFn>("TQDXDrvGetLastError")),
        get_caps_(dll.Entry<GetCapsFn>("TQDXDrvGetCaps")) {
    handle_ = enable_(printer_name.c_str());
    if (handle_ == 0) throw ClientError("TQDXDrvEnable refused the printer \"" + printer_name + "\"");
    uint8_t version_record[8] = {};
    const uint32_t record_size = sizeof version_record;
    std::memcpy(version_record, &record_size, 4);
    std::memcpy(version_record + 4, &kClientApiVersion, 4);
    if (init_(handle_, version_record) != 1) {
      disable_(handle_);
      throw ClientError("TQDXDrvInit refused version " + std::to_string(kClientApiVersion));
    }
  }
  ~Session() { disable_(handle_); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Each step answers whether it succeeded; a refusal is printed.
  bool Get(const std::string& name) const {
    const tqdxdrv::StatusId id = StatusByName(name);
    uint8_t record[kRecordBufferSize] = {};
    // The read answers the record's size, -1 when refused.
    const int answer = get_status_(handle_, static_cast<int>(id), record, 0);
    if (answer < 0) return Refused(name + ": read", answer);
    PrintRecord(name, id, record, std::min(static_cast<size_t>(answer), sizeof record));
    return true;
  }

  bool Set(const std::string& name, const std::vector<std::string>& assignments) const {
    const tqdxdrv::StatusId id = StatusByName(name);
    std::vector<uint8_t> record = BuildSetRecord(name, assignments);
    uint8_t changed[kChangedBitmapSize] = {};
    const int answer = set_status_(handle_, static_cast<int>(id), record.data(), changed, 0);
    // The set answers 0, or the driver's record version when the record was
    // newer; -1 when refused.
    if (answer < 0) return Refused(name + ": set", answer);
    std::string changed_names;
    for (size_t bit = 0; bit < kChangedBitmapSize * 8; ++bit) {
      if ((changed[bit / 8] & (0x80u >> (bit % 8))) == 0) continue;
      const int32_t changed_id = static_cast<int32_t>(bit) + 1;
      const char* changed_name = tqdxdrv::StatusIdNameOf(static_cast<tqdxdrv::StatusId>(changed_id));
      changed_names += changed_names.empty() ? " " : ", ";
      changed_names += changed_name != nullptr ? changed_name : std::to_string(changed_id);
    }
    const std::string newer = answer > 0 ? " as record version " + std::to_string(answer) : "";
    std::printf("%s: set%s%s%s\n", name.c_str(), newer.c_str(), changed_names.empty() ? "" : ", changed:",
                changed_names.c_str());
    return true;
  }

  bool Devmode(const std::string& flags_text) const {
    const auto flags = static_cast<DWORD>(ParseNumber(flags_text, 0, 0xFFFFFFFF, "FLAGS"));
    const int size = get_devmode_(handle_, flags, nullptr);
    if (size < 0) return Refused("devmode " + flags_text, size);
    if (size < static_cast<int>(offsetof(DEVMODEW, dmFields) + sizeof(DWORD)) || size > kLargestDevmode) {
      std::printf("devmode %s: the driver answered an implausible size %d\n", flags_text.c_str(), size);
      return false;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    const int copied = get_devmode_(handle_, flags, bytes.data());
    if (copied != size) return Refused("devmode " + flags_text, copied);
    DEVMODEW header{};
    std::memcpy(&header, bytes.data(), std::min(bytes.size(), sizeof header));
    std::printf("devmode %s: %d bytes (public %u, private %u), copies %d, paper %d, orientation %d\n",
                flags_text.c_str(), size, static_cast<unsigned>(header.dmSize),
                static_cast<unsigned>(header.dmDriverExtra), header.dmCopies, header.dmPaperSize,
                header.dmOrientation);
    return true;
  }

  bool Caps(const std::string& what) const {
    if (what == "all") return CapsAll();
    const tqdxdrv::CapsDescriptor* descriptor = tqdxclient::FindCapsByText(what);
    if (descriptor == nullptr) throw ClientError("no capability is \"" + what + "\"");
    std::vector<uint8_t> buffer;
    std::vector<uint8_t> names;
    int answer = 0;
    const std::string name = descriptor->name;
    switch (descriptor->form) {
      case tqdxdrv::CapsForm::kValueList:
      case tqdxdrv::CapsForm::kNameList:
      case tqdxdrv::CapsForm::kPaperSizes: {
        // A list: its count first, then a buffer of count entries.
        answer = ListCaps(descriptor->id, descriptor->entry_width, &buffer);
        if (answer < 0) return Refused("caps " + name, answer);
        const tqdxdrv::CapsDescriptor* companion =
            tqdxdrv::FindCapsDescriptor(tqdxclient::CompanionNameList(descriptor->id));
        if (companion != nullptr && answer > 0 && ListCaps(companion->id, companion->entry_width, &names) != answer) {
          names.clear();
        }
        break;
      }
      case tqdxdrv::CapsForm::kShortPair:
      case tqdxdrv::CapsForm::kLongPair:
        buffer.assign(8, 0);
        answer = get_caps_(handle_, descriptor->id, buffer.data());
        break;
      case tqdxdrv::CapsForm::kMagnitude:
        // A magnitude is never negative: -1 is a refusal.
        buffer.assign(8, 0);
        answer = get_caps_(handle_, descriptor->id, buffer.data());
        if (answer == -1) return Refused("caps " + name, answer);
        break;
      default:
        answer = get_caps_(handle_, descriptor->id, nullptr);
        if (answer == -1) return Refused("caps " + name, answer);
        break;
    }
    std::printf("%s\n", tqdxclient::FormatCapsAnswer(*descriptor, answer, buffer, names).c_str());
    return true;
  }

 private:
  // A list capability into `buffer`: the count asked without a buffer, then
  // the fill; the fill's answer (-1 when refused, 0 when empty).
  int ListCaps(uint32_t id, size_t width, std::vector<uint8_t>* buffer) const {
    buffer->clear();
    const int count = get_caps_(handle_, id, nullptr);
    if (count <= 0) return count;
    if (count > kLargestCapsList) return -1;
    buffer->assign(static_cast<size_t>(count) * width, 0);
    const int filled = get_caps_(handle_, id, buffer->data());
    if (filled < 0) return filled;
    return std::min(filled, count);
  }

  bool CapsAll() const {
    const int answer = get_caps_(handle_, tqdxdrv::kCapAll, nullptr);
    if (answer == 0 || answer == -1) return Refused("caps all", answer);
    // The record's address comes as 32 bits, widened by zero extension.
    auto* record = reinterpret_cast<tqdxdrv::AllCapsRecord*>(static_cast<uintptr_t>(static_cast<uint32_t>(answer)));
    std::printf("%s", tqdxclient::FormatAllCapsRecord(*record).c_str());
    if (get_caps_(handle_, tqdxdrv::kCapFreeAll, record) != 1) {
      std::printf("caps all: the driver did not take the record back\n");
      return false;
    }
    return true;
  }

  bool Refused(const std::string& what, int answer) const {
    const int code = get_last_error_(handle_);
    std::printf("%s refused (answer %d): error %d, %s\n", what.c_str(), answer, code, ErrorMeaning(code));
    return false;
  }

  // Every field of the record's layout that lies within the size the read
  // answered.
  static void PrintRecord(const std::string& name, tqdxdrv::StatusId id, const uint8_t* record, size_t size) {
    const std::string line = name + ": " + tqdxclient::FormatStatusRecord(static_cast<int32_t>(id), record, size);
    std::printf("%s\n", line.c_str());
  }

  EnableFn enable_;
  DisableFn disable_;
  InitFn init_;
  SetStatusFn set_status_;
  GetStatusFn get_status_;
  GetDevmodeFn get_devmode_;
  GetLastErrorFn get_last_error_;
  GetCapsFn get_caps_;
  DWORD handle_ = 0;
};

bool IsStep(const std::string& word) {
  return word == "get" || word == "set" || word == "devmode" || word == "caps";
}

int Run(const std::vector<std::string>& words) {
  // The steps are checked before the DLL is loaded: a mistyped command line
  // changes nothing.
  for (size_t i = 1; i < words.size();) {
    const std::string& step = words[i];
    if (!IsStep(step)) throw ClientError("unknown step \"" + step + "\"");
    if (i + 1 >= words.size()) throw ClientError(step + " needs an argument");
    if (step == "get") StatusByName(words[i + 1]);
    if (step == "devmode") ParseNumber(words[i + 1], 0, 0xFFFFFFFF, "FLAGS");
    if (step == "caps" && words[i + 1] != "all" && tqdxclient::FindCapsByText(words[i + 1]) == nullptr) {
      throw ClientError("no capability is \"" + words[i + 1] + "\"");
    }
    const std::string& name = words[i + 1];
    i += 2;
    if (step != "set") continue;
    std::vector<std::string> assignments;
    while (i < words.size() && !IsStep(words[i])) assignments.push_back(words[i++]);
    BuildSetRecord(name, assignments);
  }
  const ConstraintDll dll(FindConstraintDll(words[0]));
  const Session session(dll, words[0]);
  bool all_done = true;
  for (size_t i = 1; i < words.size();) {
    const std::string& step = words[i];
    const std::string& argument = words[i + 1];
    i += 2;
    if (step == "get") {
      all_done = session.Get(argument) && all_done;
    } else if (step == "devmode") {
      all_done = session.Devmode(argument) && all_done;
    } else if (step == "caps") {
      all_done = session.Caps(argument) && all_done;
    } else {
      std::vector<std::string> assignments;
      while (i < words.size() && !IsStep(words[i])) assignments.push_back(words[i++]);
      all_done = session.Set(argument, assignments) && all_done;
    }
  }
  return all_done ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) { return tqdxclient::RunClientMain(argc, argv, "tqdxapi", kUsage, Run); }
