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
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "caps_print.h"
#include "client/ansi_text.h"
#include "client/client_main.h"
#include "client/constraint_dll.h"
#include "code64/common/core/model_gates.h"
#include "code64/exclude/records/status_records.h"
#include "record_fields.h"
#include "sweep_values.h"
#include "record_print.h"
#include "platform/base/text.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/modules.h"
#include "platform/spooler/spooler.h"

namespace {

constexpr const char* kUsage =
    "usage: tqdxapi PRINTER STEP...\n"
    "       tqdxapi sweep PRINTER\n"
    "  get NAME [FIELD=VALUE...]      read status NAME and print its fields; FIELD is an input of\n"
    "                                 the read (tray, preset_number, chapter_number, setting_file,\n"
    "                                 command, value) or \"version\" (the record version, default\n"
    "                                 0: the newest)\n"
    "  set NAME FIELD=VALUE...        set status NAME; FIELD is any field of its record a set\n"
    "                                 takes, or \"version\" (default: the oldest record version\n"
    "                                 that carries every field given)\n"
    "  devmode FLAGS                  the DEVMODE export with FLAGS (1 defaults, 2 stored, 4 current)\n"
    "  caps ID|NAME|all               ask capability ID (or CAP_NAME) and print its answer: lists\n"
    "                                 entry by entry, with the names of their name list; \"all\"\n"
    "                                 prints the aggregate record (CAP_ALL) by field\n"
    "A VALUE is a whole number (decimal or 0x hex), a flag word also by its bits' names joined\n"
    "with |, or the text of a text field.\n"
    "The steps run in order against one handle opened at API version 21. A refused step prints\n"
    "the driver's error code and its meaning and the run exits 1 after the remaining steps.\n"
    "sweep reads every status, sets it to what it read, reads it again, sets it to each other\n"
    "value the printer lists for it and reads each back, leaves it as read and prints one line\n"
    "per status; then it asks every capability and prints a summary line.\n"
    "The machine root is $TQDX_MACHINE_ROOT, else $HOME/.tqdx-machine.\n";

constexpr int32_t kClientApiVersion = 21;
// How the sweep shows a status that the printer cannot take.
constexpr const char* kNotOffered = "not offered by this printer";
// Every status record fits in this buffer (the largest is 824 bytes).
constexpr size_t kRecordBufferSize = 1024;
// The changed-status bitmap: one bit per id up to the widest id range.
constexpr size_t kChangedBitmapSize = 64;
// A capability list longer than this is not believed.
constexpr int kLargestCapsList = 0x10000;
// A DEVMODE export larger than this is not believed.
constexpr int32_t kLargestDevmode = 0xFFFF + 0xFFFF;

// The sweep's counts for its summary line.
struct SweepTally {
  int read = 0;        // statuses read
  int set_back = 0;    // statuses that took what they read and read it back
  int values = 0;      // other values set and read back
  int refused = 0;     // statuses the driver refused a set or read of, or read back otherwise
  int closed = 0;      // statuses a constant of the model closes
  int answering = 0;   // capabilities whose answer says the printer has something
};

// A status as the sweep read it before it set anything: the inputs of its
// read, the record and the size the read answered.
struct Baseline {
  std::vector<uint8_t> inputs;
  std::vector<uint8_t> record;
  size_t size;
};
using Baselines = std::map<int32_t, Baseline>;

// What the other values of one status did.
struct SweepValues {
  int read_back = 0;
  std::string refused;  // the values refused or read back otherwise; empty when none
  std::string text;     // the line's part that tells it
};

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

enum class StepKind { kGet, kSet };

// The record of a get or set step: the record version ("version=" or the
// step's default) at offset 0 and the fields given, in a zeroed buffer that
// holds every record. Throws for a field the record lacks, a field the
// step does not take, or a value the field cannot hold.
struct StepRecord {
  tqdxdrv::StatusId id{};
  uint32_t version = 0;
  std::vector<uint8_t> bytes;
};

std::string FieldNames(int32_t id, StepKind kind) {
  std::string names;
  for (const tqdxclient::RecordField& field : tqdxclient::RecordFieldsOf(id)) {
    if (kind == StepKind::kGet && field.use != tqdxclient::FieldUse::Input) continue;
    if (kind == StepKind::kSet && field.use == tqdxclient::FieldUse::ReadOnly) continue;
    names += (names.empty() ? "" : ", ") + std::string(field.name);
  }
  return names;
}

StepRecord BuildRecord(const std::string& name, const std::vector<std::string>& assignments, StepKind kind) {
  StepRecord step;
  step.id = StatusByName(name);
  const auto id = static_cast<int32_t>(step.id);
  step.bytes.assign(kRecordBufferSize, 0);
  bool version_given = false;
  uint32_t needed = kind == StepKind::kSet ? tqdxclient::FirstRecordVersion(id) : 0;
  std::string needed_by;
  for (const std::string& assignment : assignments) {
    const size_t equals = assignment.find('=');
    if (equals == std::string::npos) throw ClientError("\"" + assignment + "\" is no FIELD=VALUE");
    const std::string field_name = assignment.substr(0, equals);
    const std::string text = assignment.substr(equals + 1);
    if (field_name == "version") {
      step.version = static_cast<uint32_t>(ParseNumber(text, 0, std::numeric_limits<uint32_t>::max(), "version"));
      version_given = true;
      continue;
    }
    const tqdxclient::RecordField* field = tqdxclient::FindRecordField(id, field_name);
    if (field == nullptr) {
      throw ClientError("the record of " + name + " has no field \"" + field_name + "\" (its fields: " +
                        FieldNames(id, StepKind::kSet) + ")");
    }
    if (kind == StepKind::kGet && field->use != tqdxclient::FieldUse::Input) {
      const std::string inputs = FieldNames(id, StepKind::kGet);
      throw ClientError("a read of " + name + " takes " + (inputs.empty() ? "no input" : "only " + inputs) +
                        ", not \"" + field_name + "\"");
    }
    if (kind == StepKind::kSet && field->use == tqdxclient::FieldUse::ReadOnly) {
      throw ClientError("\"" + field_name + "\" of " + name + " is filled by a read; a set does not take it");
    }
    const std::string refusal = tqdxclient::WriteRecordField(step.bytes.data(), *field, text);
    if (!refusal.empty()) throw ClientError(refusal);
    if (kind == StepKind::kSet && field->since > needed) {
      needed = field->since;
      needed_by = field_name;
    }
  }
  if (!version_given) {
    step.version = needed;
  } else if (kind == StepKind::kSet && step.version != 0 && step.version < needed && !needed_by.empty()) {
    throw ClientError("\"" + needed_by + "\" of " + name + " needs record version " + std::to_string(needed) +
                      " or later, not " + std::to_string(step.version));
  }
  std::memcpy(step.bytes.data(), &step.version, sizeof step.version);
  return step;
}

using tqdxclient::ConstraintDll;
using tqdxclient::FindConstraintDll;

class Session {
 public:
  // `printer_name` as the command line gives it (UTF-8); the DLL gets it
  // in the ANSI code page.
  Session(const ConstraintDll& dll, const std::string& printer_name)
      : enable_(dll.Entry<EnableFn>("TQDXDrvEnable")),
        disable_(dll.Entry<DisableFn>("TQDXDrvDisable")),
        init_(dll.Entry<InitFn>("TQDXDrvInit")),
        set_status_(dll.Entry<SetStatusFn>("TQDXDrvSetStatus")),
        get_status_(dll.Entry<GetStatusFn>("TQDXDrvGetStatus")),
        get_devmode_(dll.Entry<GetDevmodeFn>("TQDXDrvGetDevmode")),
        get_last_error_(dll.Entry<GetLastErrorFn>("TQDXDrvGetLastError")),
        get_caps_(dll.Entry<GetCapsFn>("TQDXDrvGetCaps")) {
    handle_ = enable_(tqdxclient::Utf8ToAnsi(printer_name, "the printer name").c_str());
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
  bool Get(const std::string& name, const std::vector<std::string>& assignments) const {
    StepRecord step = BuildRecord(name, assignments, StepKind::kGet);
    // The read answers the record's size, -1 when refused.
    const int answer = get_status_(handle_, static_cast<int>(step.id), step.bytes.data(), step.version);
    if (answer < 0) return Refused(name + ": read", answer);
    PrintRecord(name, step.id, step.bytes.data(), std::min(static_cast<size_t>(answer), step.bytes.size()));
    return true;
  }

  bool Set(const std::string& name, const std::vector<std::string>& assignments) const {
    StepRecord step = BuildRecord(name, assignments, StepKind::kSet);
    uint8_t changed[kChangedBitmapSize] = {};
    const int answer = set_status_(handle_, static_cast<int>(step.id), step.bytes.data(), changed, 0);
    // The set answers 0, or the driver's record version when the record was
    // newer; -1 when refused.
    if (answer < 0) return Refused(name + ": set", answer);
    const std::string changed_names = ChangedNames(changed);
    const std::string newer = answer > 0 ? " as record version " + std::to_string(answer) : "";
    std::printf("%s: set%s%s%s\n", name.c_str(), newer.c_str(), changed_names.empty() ? "" : ", changed: ",
                changed_names.c_str());
    return true;
  }

  // Every status read, set to what the read answered and read again, then
  // set to each other value the printer lists for it and read back, and
  // left as it was read; one line each. Then every capability, and a
  // summary line. What the driver refuses is part of the report, not a
  // failure of the run.
  void Sweep() const {
    const int32_t tray = FirstInputTray();
    const Baselines baselines = ReadBaselines(tray);
    SweepTally tally;
    for (const tqdxdrv::StatusIdName& status : tqdxdrv::kStatusIdNames) {
      std::printf("%s\n", SweepStatus(static_cast<int32_t>(status.id), status.name, tray, baselines, &tally).c_str());
    }
    for (const tqdxdrv::CapsDescriptor& descriptor : tqdxdrv::kCapsDescriptors) {
      if (descriptor.name != nullptr && CapsOf(descriptor)) tally.answering += AnswersSomething(descriptor) ? 1 : 0;
    }
    std::printf(
        "statuses: %d read, %d set back, %d values set and read back, %d refused by the rules, %d closed by the "
        "model's constants; capabilities: %d answering\n",
        tally.read, tally.set_back, tally.values, tally.refused, tally.closed, tally.answering);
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
    return CapsOf(*descriptor);
  }

 private:
  bool CapsOf(const tqdxdrv::CapsDescriptor& capability) const {
    const tqdxdrv::CapsDescriptor* descriptor = &capability;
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

  // The names of the statuses a set marked in the changed-status bitmap,
  // joined with ", ".
  static std::string ChangedNames(const uint8_t (&changed)[kChangedBitmapSize]) {
    std::string names;
    for (size_t bit = 0; bit < kChangedBitmapSize * 8; ++bit) {
      if ((changed[bit / 8] & (0x80u >> (bit % 8))) == 0) continue;
      const int32_t changed_id = static_cast<int32_t>(bit) + 1;
      const char* changed_name = tqdxdrv::StatusIdNameOf(static_cast<tqdxdrv::StatusId>(changed_id));
      names += names.empty() ? "" : ", ";
      names += changed_name != nullptr ? changed_name : std::to_string(changed_id);
    }
    return names;
  }

  // The first tray the printer offers (capability 2), the sweep's input to
  // the tray information; 0 when it offers none.
  int32_t FirstInputTray() const {
    std::vector<uint8_t> trays;
    const tqdxdrv::CapsDescriptor* descriptor = tqdxdrv::FindCapsDescriptorByName("CAP_INPUT_TRAY_IDS");
    if (descriptor == nullptr || ListCaps(descriptor->id, descriptor->entry_width, &trays) <= 0) return 0;
    int32_t tray = 0;
    std::memcpy(&tray, trays.data(), sizeof tray);
    return tray;
  }

  // Whether the printer offers status `id` as far as the capabilities that
  // describe it tell: false when every one of them answers 0, an empty list
  // or a refusal; true when one answers more, or none describes it.
  bool OffersStatus(int32_t id) const {
    bool described = false;
    for (const tqdxdrv::AllCapsField& field : tqdxdrv::kAllCapsFields) {
      if (field.status != id) continue;
      const tqdxdrv::CapsDescriptor* descriptor = tqdxdrv::FindCapsDescriptor(field.capability);
      if (descriptor == nullptr) continue;
      described = true;
      // A pair or a magnitude fills its buffer; the others answer without one.
      uint8_t buffer[8] = {};
      const bool buffered = descriptor->form == tqdxdrv::CapsForm::kShortPair ||
                            descriptor->form == tqdxdrv::CapsForm::kLongPair ||
                            descriptor->form == tqdxdrv::CapsForm::kMagnitude;
      if (get_caps_(handle_, descriptor->id, buffered ? buffer : nullptr) > 0) return true;
    }
    return !described;
  }

  // The inputs of a status's read: the first tray; command 0, preset 0 (the
  // current one) and chapter 0 (none) are zeros.
  static std::vector<uint8_t> ReadInputs(int32_t id, int32_t tray) {
    std::vector<uint8_t> inputs(kRecordBufferSize, 0);
    if (id == static_cast<int32_t>(tqdxdrv::StatusId::TrayInfo)) {
      std::memcpy(inputs.data() + offsetof(tqdxdrv::TrayInfoRecord, tray), &tray, sizeof tray);
    }
    return inputs;
  }

  // Every status the sweep may set, as read before it sets anything.
  Baselines ReadBaselines(int32_t tray) const {
    Baselines baselines;
    for (const tqdxdrv::StatusIdName& status : tqdxdrv::kStatusIdNames) {
      const auto id = static_cast<int32_t>(status.id);
      if (id == static_cast<int32_t>(tqdxdrv::StatusId::SettingFileLoad) || tqdxclient::IsReadOnlyStatus(id) ||
          id == static_cast<int32_t>(tqdxdrv::StatusId::Preset) ||
          id == static_cast<int32_t>(tqdxdrv::StatusId::AuthenticationUser)) {
        continue;
      }
      Baseline baseline{ReadInputs(id, tray), {}, 0};
      baseline.record = baseline.inputs;
      const int read = get_status_(handle_, id, baseline.record.data(), 0);
      if (read < 0) continue;
      baseline.size = std::min(static_cast<size_t>(read), baseline.record.size());
      baselines.emplace(id, std::move(baseline));
    }
    return baselines;
  }

  // One status of the sweep: "NAME (ID): " and what the read, the set of
  // what it answered, the second read and the other values did.
  std::string SweepStatus(int32_t id, const std::string& name, int32_t tray, const Baselines& baselines,
                          SweepTally* tally) const {
    const std::string head = name + " (" + std::to_string(id) + "): ";
    if (id == static_cast<int32_t>(tqdxdrv::StatusId::SettingFileLoad)) {
      return head + "not swept: its read needs setting_file=PATH";
    }
    const std::vector<uint8_t> inputs = ReadInputs(id, tray);
    std::vector<uint8_t> first = inputs;
    const int read = get_status_(handle_, id, first.data(), 0);
    if (read < 0) {
      const int code = get_last_error_(handle_);
      if (const std::string closed = ClosedBy(id); !closed.empty()) {
        ++tally->closed;
        return head + "closed: " + closed + " (read: error " + std::to_string(code) + ")";
      }
      ++tally->refused;
      if (code == 2 || !OffersStatus(id)) return head + kNotOffered + " (read: error " + std::to_string(code) + ")";
      return head + "read refused: error " + std::to_string(code);
    }
    ++tally->read;
    const size_t size = std::min(static_cast<size_t>(read), first.size());
    std::string line = head + "read " + std::to_string(read);
    if (tqdxclient::IsReadOnlyStatus(id)) return line + ", read only";
    // Two records a set cannot get back from a read.
    if (id == static_cast<int32_t>(tqdxdrv::StatusId::Preset)) {
      return line + ", not set: its read does not tell the current preset's number";
    }
    if (id == static_cast<int32_t>(tqdxdrv::StatusId::AuthenticationUser)) {
      return line + ", not set: its read does not give user_name and password back";
    }
    // The set gets the record as read, its version included; a copy, since
    // a set may write into the caller's record.
    std::vector<uint8_t> record = first;
    uint8_t changed[kChangedBitmapSize] = {};
    const int answer = set_status_(handle_, id, record.data(), changed, 0);
    if (answer < 0) {
      const int code = get_last_error_(handle_);
      if (const std::string closed = ClosedBy(id); !closed.empty()) {
        ++tally->closed;
        return line + ", closed: " + closed + " (set: error " + std::to_string(code) + ")";
      }
      ++tally->refused;
      if (code == 2 || !OffersStatus(id)) {
        return line + ", " + kNotOffered + " (set: error " + std::to_string(code) + ")";
      }
      return line + ", set refused: error " + std::to_string(code);
    }
    line += ", set " + std::to_string(answer);
    const std::string marked = ChangedNames(changed);
    if (!marked.empty()) line += ", marked: " + marked;
    std::vector<uint8_t> again = inputs;
    const int reread = get_status_(handle_, id, again.data(), 0);
    if (reread < 0) return line + ", read again refused: error " + std::to_string(get_last_error_(handle_));
    if (reread != read) return line + ", read again answered " + std::to_string(reread);
    const std::string differences = Differences(id, first, again, size);
    if (!differences.empty()) return line + ", changed: " + differences;
    ++tally->set_back;
    line += ", unchanged";
    const SweepValues values = SweepOtherValues(id, first, inputs, size, baselines);
    tally->values += values.read_back;
    if (!values.refused.empty()) ++tally->refused;
    return line + values.text;
  }

  // The fields whose second read differs from the first, as a read prints
  // them, but those named in `given` (FIELD=VALUE words); empty when none
  // does.
  static std::string Differences(int32_t id, const std::vector<uint8_t>& first, const std::vector<uint8_t>& again,
                                 size_t size, const std::vector<std::string>& given = {}) {
    std::string differences;
    uint32_t version = 0;
    std::memcpy(&version, first.data(), sizeof version);
    for (const tqdxclient::RecordField& field : tqdxclient::RecordFieldsOf(id, first.data())) {
      if (field.use == tqdxclient::FieldUse::Secret || field.use == tqdxclient::FieldUse::SetOnly) continue;
      if (field.since > version || field.offset + field.size > size) continue;
      if (std::memcmp(first.data() + field.offset, again.data() + field.offset, field.size) == 0) continue;
      const auto named = [&field](const std::string& word) { return word.rfind(std::string(field.name) + "=", 0) == 0; };
      if (std::any_of(given.begin(), given.end(), named)) continue;
      differences += differences.empty() ? "" : "; ";
      differences += std::string(field.name) + " " + tqdxclient::FormatRecordField(id, first.data(), size, field) +
                     " -> " + tqdxclient::FormatRecordField(id, again.data(), size, field);
    }
    return differences;
  }

  // The constant of the model that closes status `id`, when it is in force
  // on this printer: the two-colour feature bit of the gate, the variant the
  // emulation list refuses under (the list answers with its error), the
  // colour-machine bit capability 0x30000 answers. Empty when none is.
  std::string ClosedBy(int32_t id) const {
    const tqdxdrv::StatusClosing* closing = tqdxdrv::FindStatusClosing(id);
    if (closing == nullptr) return "";
    bool in_force = false;
    switch (closing->constant) {
      case tqdxdrv::ClosingConstant::kColourFeatureBitClear:
        in_force = !tqdxdrv::IsModelFeatureBitSet(tqdxdrv::kTwoColourFeature);
        break;
      case tqdxdrv::ClosingConstant::kModelVariant:
        in_force = get_caps_(handle_, CapsIdOf("CAP_EMULATIONS"), nullptr) == -1 &&
                   get_last_error_(handle_) == tqdxdrv::kEmulationsRefusedError;
        break;
      case tqdxdrv::ClosingConstant::kMonochromeMachine:
        in_force = get_caps_(handle_, CapsIdOf("CAP_COLOR_MACHINE"), nullptr) == 0;
        break;
    }
    return in_force ? tqdxdrv::ClosingConstantName(closing->constant) : "";
  }

  static uint32_t CapsIdOf(std::string_view name) {
    const tqdxdrv::CapsDescriptor* descriptor = tqdxdrv::FindCapsDescriptorByName(name);
    return descriptor != nullptr ? descriptor->id : 0;
  }

  // Whether a capability's answer says the printer has something: a
  // scalar or magnitude above 0, a list with entries, a pair.
  bool AnswersSomething(const tqdxdrv::CapsDescriptor& descriptor) const {
    uint8_t buffer[8] = {};
    switch (descriptor.form) {
      case tqdxdrv::CapsForm::kShortPair:
      case tqdxdrv::CapsForm::kLongPair:
        return get_caps_(handle_, descriptor.id, buffer) > 0;
      case tqdxdrv::CapsForm::kMagnitude:
        return get_caps_(handle_, descriptor.id, buffer) > 0;
      default:
        return get_caps_(handle_, descriptor.id, nullptr) > 0;
    }
  }

  // One number a capability answers for a range end: a scalar (a 16-bit
  // bound as the signed number it stands for), the sign and size of a
  // magnitude, or one half of a short pair; nothing for a refusal.
  std::optional<int32_t> CapsNumber(const char* name, int pair_half) const {
    const tqdxdrv::CapsDescriptor* descriptor = tqdxdrv::FindCapsDescriptorByName(name);
    if (descriptor == nullptr) return std::nullopt;
    uint8_t buffer[8] = {};
    switch (descriptor->form) {
      case tqdxdrv::CapsForm::kShortPair: {
        if (get_caps_(handle_, descriptor->id, buffer) <= 0) return std::nullopt;
        int16_t half = 0;
        std::memcpy(&half, buffer + 2 * pair_half, sizeof half);
        return half;
      }
      case tqdxdrv::CapsForm::kMagnitude: {
        const int answer = get_caps_(handle_, descriptor->id, buffer);
        if (answer < 0) return std::nullopt;
        int32_t sign = 0;
        std::memcpy(&sign, buffer, sizeof sign);
        return sign == 1 || answer == 0 ? answer : -answer;
      }
      default: {
        const int answer = get_caps_(handle_, descriptor->id, nullptr);
        if (answer == -1) return std::nullopt;
        if (descriptor->form == tqdxdrv::CapsForm::kBound16) return static_cast<int16_t>(answer);
        return answer;
      }
    }
  }

  // The values the printer lists for a field of the sweep.
  std::vector<int32_t> ValuesOf(const tqdxclient::SweepField& sweep, const tqdxclient::RecordField& field) const {
    std::vector<int32_t> values;
    switch (sweep.source) {
      case tqdxclient::SweepSource::kList: {
        const tqdxdrv::CapsDescriptor* descriptor = tqdxdrv::FindCapsDescriptorByName(sweep.list);
        std::vector<uint8_t> entries;
        if (descriptor == nullptr) break;
        const int count = ListCaps(descriptor->id, descriptor->entry_width, &entries);
        for (int i = 0; i < count; ++i) {
          int32_t value = 0;
          std::memcpy(&value, entries.data() + static_cast<size_t>(i) * descriptor->entry_width, sizeof value);
          values.push_back(value);
        }
        break;
      }
      case tqdxclient::SweepSource::kRange: {
        // A range without a lower capability starts at 1 (the copies).
        const std::optional<int32_t> low = sweep.low != nullptr ? CapsNumber(sweep.low, sweep.pair_half) : 1;
        const std::optional<int32_t> high = CapsNumber(sweep.high, sweep.pair_half);
        if (low) values.push_back(*low);
        if (high && high != low) values.push_back(*high);
        break;
      }
      case tqdxclient::SweepSource::kSwitch:
        values = {0, 1};
        break;
      case tqdxclient::SweepSource::kFixed:
        values.assign(sweep.fixed.begin(), sweep.fixed.end());
        break;
    }
    // A 16-bit field takes the low half of what a capability answers.
    if (field.kind == tqdxclient::FieldKind::I16) {
      for (int32_t& value : values) value = static_cast<int16_t>(value);
    }
    // Each value once, in the order listed.
    std::vector<int32_t> unique;
    for (int32_t value : values) {
      if (std::find(unique.begin(), unique.end(), value) == unique.end()) unique.push_back(value);
    }
    return unique;
  }

  static int32_t FieldValue(const std::vector<uint8_t>& record, const tqdxclient::RecordField& field) {
    if (field.kind == tqdxclient::FieldKind::I16) {
      int16_t value = 0;
      std::memcpy(&value, record.data() + field.offset, sizeof value);
      return value;
    }
    int32_t value = 0;
    std::memcpy(&value, record.data() + field.offset, sizeof value);
    return value;
  }

  // Each other value the printer lists for the status's fields, set and
  // read back; then the record as first read is set again.
  SweepValues SweepOtherValues(int32_t id, const std::vector<uint8_t>& first, const std::vector<uint8_t>& inputs,
                               size_t size, const Baselines& baselines) const {
    SweepValues result;
    std::string read_back;
    std::string refused;
    std::string otherwise;
    int tried = 0;
    bool any_set = false;
    // The texts and numbers the sweep gave beside the values: a set of the
    // record as first read need not take them back (a job type's PIN stays
    // until another PIN is given).
    std::vector<std::string> given;
    // The other statuses a value changed (the set's changed-status bitmap).
    std::set<int32_t> marked;
    // Every other status as it reads before the values.
    const std::map<int32_t, std::vector<uint8_t>> before =
        tqdxclient::SweepFieldsOf(id).empty() ? std::map<int32_t, std::vector<uint8_t>>{} : ReadAllBut(id, baselines);
    for (const tqdxclient::SweepField& sweep : tqdxclient::SweepFieldsOf(id)) {
      const tqdxclient::RecordField* field = tqdxclient::FindRecordField(id, sweep.field);
      const tqdxclient::RecordField* power = tqdxclient::FindRecordField(id, "function_switch");
      if (field == nullptr || field->offset + field->size > size) continue;
      const int32_t current = FieldValue(first, *field);
      const bool switched_on = power == nullptr || FieldValue(first, *power) != 0;
      const std::string prefix = tqdxclient::SweepFieldsOf(id).size() > 1 ? std::string(sweep.field) + " " : "";
      for (int32_t value : ValuesOf(sweep, *field)) {
        const bool off = sweep.zero_is_off && value == 0 && power != nullptr;
        // The value the record already holds is what the set back took.
        if (off ? !switched_on : (value == current && switched_on)) continue;
        if (value == sweep.skip) continue;
        ++tried;
        std::vector<uint8_t> record = first;
        std::string fault = ApplyWords(id, sweep.with, &record, &given);
        if (value == sweep.special) fault += ApplyWords(id, sweep.special_with, &record, &given);
        const tqdxclient::RecordField& target = off ? *power : *field;
        fault += tqdxclient::WriteRecordField(record.data(), target, std::to_string(off ? 0 : value));
        const std::string shown = prefix + std::to_string(value);
        if (!fault.empty()) {
          otherwise += (otherwise.empty() ? "" : ", ") + shown + " (" + fault + ")";
          continue;
        }
        uint8_t changed[kChangedBitmapSize] = {};
        any_set = true;
        if (set_status_(handle_, id, record.data(), changed, 0) < 0) {
          refused += (refused.empty() ? "" : ", ") + shown + " (error " + std::to_string(get_last_error_(handle_)) + ")";
          continue;
        }
        for (int32_t other : ChangedIds(changed)) marked.insert(other);
        std::vector<uint8_t> again = inputs;
        if (get_status_(handle_, id, again.data(), 0) < 0) {
          otherwise += (otherwise.empty() ? "" : ", ") + shown + " (read refused: error " +
                       std::to_string(get_last_error_(handle_)) + ")";
          continue;
        }
        const int32_t now = FieldValue(again, target);
        if (now != (off ? 0 : value)) {
          otherwise += (otherwise.empty() ? "" : ", ") + shown + " as " + std::to_string(now);
          continue;
        }
        ++result.read_back;
        read_back += (read_back.empty() ? "" : ", ") + shown;
      }
    }
    if (tried == 0) return result;
    result.text = ", values read back: " + std::to_string(result.read_back) + " of " + std::to_string(tried);
    if (!read_back.empty()) result.text += " (" + read_back + ")";
    if (!refused.empty()) result.text += ", refused: " + refused;
    if (!otherwise.empty()) result.text += ", read back otherwise: " + otherwise;
    result.refused = refused + otherwise;
    if (any_set) {
      // Back to the record as first read.
      std::vector<uint8_t> record = first;
      uint8_t changed[kChangedBitmapSize] = {};
      std::vector<uint8_t> again = inputs;
      if (set_status_(handle_, id, record.data(), changed, 0) < 0) {
        result.text += ", not set back: error " + std::to_string(get_last_error_(handle_));
      } else if (get_status_(handle_, id, again.data(), 0) >= 0) {
        const std::string differences = NotSetBack(id, first, again, size, given);
        if (!differences.empty()) result.text += ", not set back: " + differences;
      }
      // A value may have changed other statuses too (an envelope chooses
      // the envelope media and the bypass tray): they go back as well, so
      // that the next status starts from the printer's settings. The
      // changed-status bitmap leaves out a status whose setting the rules
      // grey before and after (a locked media type the envelope still
      // changes), so every status is read again and one whose read moved
      // while this status's values were set goes back too.
      for (int32_t other : MovedSince(id, before, baselines)) marked.insert(other);
      result.text += SetNeighboursBack(id, marked, baselines);
    }
    return result;
  }

  // Every status of `baselines` but `id` as it reads now (a status whose
  // read is refused is left out).
  std::map<int32_t, std::vector<uint8_t>> ReadAllBut(int32_t id, const Baselines& baselines) const {
    std::map<int32_t, std::vector<uint8_t>> reads;
    for (const auto& [other, baseline] : baselines) {
      if (other == id) continue;
      std::vector<uint8_t> now = baseline.inputs;
      if (get_status_(handle_, other, now.data(), 0) >= 0) reads.emplace(other, std::move(now));
    }
    return reads;
  }

  // The statuses whose read now differs from what they read in `before`.
  std::vector<int32_t> MovedSince(int32_t id, const std::map<int32_t, std::vector<uint8_t>>& before,
                                  const Baselines& baselines) const {
    std::vector<int32_t> moved;
    for (const auto& [other, now] : ReadAllBut(id, baselines)) {
      const auto then = before.find(other);
      if (then == before.end()) continue;
      if (!Differences(other, then->second, now, baselines.at(other).size).empty()) moved.push_back(other);
    }
    return moved;
  }

  // Writes the FIELD=VALUE words into `record`, each word noted in
  // `given`; what a field did not take, or "".
  static std::string ApplyWords(int32_t id, const char* words, std::vector<uint8_t>* record,
                                std::vector<std::string>* given) {
    std::string fault;
    for (const std::string& word : Words(words != nullptr ? words : "")) {
      if (std::find(given->begin(), given->end(), word) == given->end()) given->push_back(word);
      const size_t equals = word.find('=');
      const tqdxclient::RecordField* extra = tqdxclient::FindRecordField(id, word.substr(0, equals));
      if (extra != nullptr) fault += tqdxclient::WriteRecordField(record->data(), *extra, word.substr(equals + 1));
    }
    return fault;
  }

  // What the second read of a set back differs in from the record as read
  // first: every field, or only the function switch of a record read
  // switched off (the other fields keep what the values left there).
  static std::string NotSetBack(int32_t id, const std::vector<uint8_t>& first, const std::vector<uint8_t>& again,
                                size_t size, const std::vector<std::string>& given) {
    const tqdxclient::RecordField* power = tqdxclient::FindRecordField(id, "function_switch");
    if (power == nullptr || power->offset + power->size > size || FieldValue(first, *power) != 0) {
      return Differences(id, first, again, size, given);
    }
    const int32_t now = FieldValue(again, *power);
    return now == 0 ? "" : "function_switch 0 -> " + std::to_string(now);
  }

  // The statuses a set marked in the changed-status bitmap.
  static std::vector<int32_t> ChangedIds(const uint8_t (&changed)[kChangedBitmapSize]) {
    std::vector<int32_t> ids;
    for (size_t bit = 0; bit < kChangedBitmapSize * 8; ++bit) {
      if ((changed[bit / 8] & (0x80u >> (bit % 8))) != 0) ids.push_back(static_cast<int32_t>(bit) + 1);
    }
    return ids;
  }

  // Sets the statuses the values changed beside status `id` back to what
  // the sweep first read of them; the part of the line that tells it.
  std::string SetNeighboursBack(int32_t id, const std::set<int32_t>& marked, const Baselines& baselines) const {
    std::string names;
    std::string faults;
    // A status the rules refuse while another is still changed (the tray
    // while the media is envelopes) is tried again after the others.
    std::vector<int32_t> order(marked.begin(), marked.end());
    for (size_t at = 0; at < order.size(); ++at) {
      const int32_t other = order[at];
      const auto baseline = baselines.find(other);
      if (other == id || baseline == baselines.end()) continue;
      const char* name = tqdxdrv::StatusIdNameOf(static_cast<tqdxdrv::StatusId>(other));
      const std::string shown = name != nullptr ? name : std::to_string(other);
      std::vector<uint8_t> record = baseline->second.record;
      uint8_t changed[kChangedBitmapSize] = {};
      std::vector<uint8_t> again = baseline->second.inputs;
      if (set_status_(handle_, other, record.data(), changed, 0) < 0) {
        const bool first_try = at < marked.size();
        if (first_try) {
          order.push_back(other);
        } else {
          faults += (faults.empty() ? "" : "; ") + shown + " error " + std::to_string(get_last_error_(handle_));
        }
        continue;
      }
      names += (names.empty() ? "" : ", ") + shown;
      if (get_status_(handle_, other, again.data(), 0) < 0) continue;
      const std::string differences = NotSetBack(other, baseline->second.record, again, baseline->second.size, {});
      if (!differences.empty()) faults += (faults.empty() ? "" : "; ") + shown + " " + differences;
    }
    std::string text;
    if (!names.empty()) text += ", set back with it: " + names;
    if (!faults.empty()) text += ", not set back: " + faults;
    return text;
  }

  static std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    size_t at = 0;
    while (at < text.size()) {
      const size_t end = std::min(text.find(' ', at), text.size());
      if (end > at) words.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    return words;
  }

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

// The words of a get or set step after its status name, from `*i` on: a
// set's run to the next step (each must be FIELD=VALUE), a get's inputs are
// the FIELD=VALUE words that follow it (any other word is the next step).
std::vector<std::string> Assignments(const std::vector<std::string>& words, size_t* i, StepKind kind) {
  std::vector<std::string> assignments;
  while (*i < words.size() && !IsStep(words[*i])) {
    if (kind == StepKind::kGet && words[*i].find('=') == std::string::npos) break;
    assignments.push_back(words[(*i)++]);
  }
  return assignments;
}

int Run(const std::vector<std::string>& words) {
  // "sweep PRINTER": a printer named "sweep" still takes steps after it.
  if (words.size() == 2 && words[0] == "sweep") {
    tqdxclient::Utf8ToAnsi(words[1], "the printer name");
    const ConstraintDll dll(FindConstraintDll(words[1]));
    const Session session(dll, words[1]);
    session.Sweep();
    return 0;
  }
  // The steps are checked before the DLL is loaded: a mistyped command line
  // changes nothing.
  for (size_t i = 1; i < words.size();) {
    const std::string& step = words[i];
    if (!IsStep(step)) throw ClientError("unknown step \"" + step + "\"");
    if (i + 1 >= words.size()) throw ClientError(step + " needs an argument");
    if (step == "devmode") ParseNumber(words[i + 1], 0, 0xFFFFFFFF, "FLAGS");
    if (step == "caps" && words[i + 1] != "all" && tqdxclient::FindCapsByText(words[i + 1]) == nullptr) {
      throw ClientError("no capability is \"" + words[i + 1] + "\"");
    }
    const std::string& name = words[i + 1];
    i += 2;
    if (step == "get") BuildRecord(name, Assignments(words, &i, StepKind::kGet), StepKind::kGet);
    if (step == "set") BuildRecord(name, Assignments(words, &i, StepKind::kSet), StepKind::kSet);
  }
  // A name the DLL's code page cannot hold is refused before anything runs.
  tqdxclient::Utf8ToAnsi(words[0], "the printer name");
  const ConstraintDll dll(FindConstraintDll(words[0]));
  const Session session(dll, words[0]);
  bool all_done = true;
  for (size_t i = 1; i < words.size();) {
    const std::string& step = words[i];
    const std::string& argument = words[i + 1];
    i += 2;
    if (step == "get") {
      all_done = session.Get(argument, Assignments(words, &i, StepKind::kGet)) && all_done;
    } else if (step == "set") {
      all_done = session.Set(argument, Assignments(words, &i, StepKind::kSet)) && all_done;
    } else if (step == "devmode") {
      all_done = session.Devmode(argument) && all_done;
    } else {
      all_done = session.Caps(argument) && all_done;
    }
  }
  return all_done ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) { return tqdxclient::RunClientMain(argc, argv, "tqdxapi", kUsage, Run); }
