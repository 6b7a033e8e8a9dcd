/*
 * Moves job items between the context's settings and a job-control plug-in DLL, and separately
 * between the settings and printer data. DispatchJobControlEvent drives the plug-in side: it loads
 * the module, obtains its function table, opens a connection and runs ReadJobItem or WriteJobItem
 * over the rows a mask selects. Module, table and connection live in the context's state, are
 * acquired in that order and released in reverse. ReadJobItem and WriteJobItem do nothing and
 * answer 0 while no connection is open. The once events tear everything down themselves, while an
 * open or read-all event needs a later close.
 */
#include "code64/common/store/job_control_host.h"

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "code64/common/core/driver_context.h"
#include "code64/common/core/extension_modules.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/job_items.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/paths.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/model/image_queries.h"
#include "code64/common/store/printer_data_store.h"
#include "code64/common/store/user_codes.h"
#include "item_numbers.h"
#include "platform/kernel/modules.h"

namespace {

// The interface versions asked, in order, ended by 0.
constexpr DWORD kInterfaceVersions[] = {kJobControlVersion, 0};

constexpr DWORD kKindText = kJobValueText;
constexpr DWORD kKindNumber = 4;
constexpr DWORD kParameterLanguage = 1;
// Buffers of the codes whose value is not an item's text: the telephone
// line as decimal text, the fixed name and the driver version.
constexpr DWORD kNumberTextBytes = 32;
constexpr DWORD kFixedTextBytes = 32;
constexpr DWORD kDriverVersionChars = 16;
constexpr char16_t kFixedName[] = u"TQDX";
// The default sub-language of a Windows language id.
constexpr uint16_t kSubLanguageDefault = 1;

JobControlHost* HostOf(DriverContext* context) {
  return context != nullptr && context->state != nullptr ? &context->state->job_control : nullptr;
}

bool AuthenticationOn(DriverContext* context) { return IsFeatureGroupEnabled(context, 0, 0) != 0; }

// The mask without the authentication rows when feature group 0 is off.
uint32_t EffectiveMask(DriverContext* context, uint32_t mask) {
  return AuthenticationOn(context) ? mask : mask & ~kJobItemsAuthentication;
}

const JobItemRow* FindRow(int32_t code) {
  int32_t count = 0;
  const JobItemRow* rows = GetJobItemTable(&count);
  for (int32_t i = 0; i < count; ++i) {
    if (rows[i].code == code) return &rows[i];
  }
  return nullptr;
}

bool IsAuthenticationCode(int32_t code) { return code >= 9 && code <= 11; }

// The bytes of the UTF-16 buffer a code's value travels in.
DWORD BufferBytes(DriverContext* context, const JobItemRow& row) {
  // Code 7 is a number in its setting but travels as decimal text; 32 bytes hold 16 characters,
  // enough for ten digits and the zero.
  if (row.code == 7) return kNumberTextBytes;
  if (row.code == 256 || row.code == 257) return kFixedTextBytes;
  const ItemDescriptor* descriptor = FindItem(context, row.item);
  if (descriptor == nullptr) return 0;
  return FieldSizeOf(descriptor->size_type) * static_cast<DWORD>(sizeof(WCHAR));
}

// Callers read 0 as success, so a failure whose last error is 0 must still yield a non-zero code.
DWORD LastErrorOr(DWORD fallback) {
  const DWORD error = GetLastError();
  return error != 0 ? error : fallback;
}

// Compares only the low byte of the setting, so 0x0102 finds the row of language 2. An unknown
// language falls back to the kLanguageUs row; the answer is null when the table has neither.
const LanguageRow* LanguageRowOf(int32_t language) {
  const LanguageRow* fallback = nullptr;
  for (const LanguageRow* row = GetLanguageTable(); row != nullptr && row->language != kLanguageTableEnd; ++row) {
    if (row->language == (language & 0xFF)) return row;
    if (row->language == kLanguageUs) fallback = row;
  }
  return fallback;
}

void LanguageIds(DriverContext* context, uint16_t* primary, uint16_t* sub) {
  const LanguageRow* row = LanguageRowOf(static_cast<int32_t>(GetItemValue(context, items::tdmLanguageID)));
  *primary = row != nullptr ? row->primary_id : 0;
  *sub = row != nullptr && row->sub_language != 0 ? row->sub_language : kSubLanguageDefault;
}

// ---------------------------------------------------------------- plug-in and connection

int32_t UnloadJobControlPlugin(JobControlHost* host) {
  // The table goes back to the plug-in before FreeLibrary, because dispose_interface is code
  // inside that module.
  if (host->get_interface != nullptr && host->dispose_interface != nullptr && host->table != nullptr) {
    host->dispose_interface(const_cast<JobControlInterface*>(host->table));
    host->get_interface = nullptr;
    host->dispose_interface = nullptr;
    host->table = nullptr;
  }
  if (host->module != nullptr) {
    FreeLibrary(host->module);
    host->module = nullptr;
  }
  // The handle is only forgotten here. CloseConnection has to run first, since closing goes
  // through the table released above.
  host->connection = nullptr;
  return 0;
}

int32_t LoadJobControlPlugin(DriverContext* context, JobControlHost* host) {
  if (host->module != nullptr && host->table != nullptr) return 0;
  // Clears a half-loaded state. The unload keeps the function pointers when there is no table, and
  // the reset that follows drops them.
  UnloadJobControlPlugin(host);
  *host = JobControlHost{};
  host->module = LoadJobControlLibrary(context->printer);
  if (host->module == nullptr) return static_cast<int32_t>(LastErrorOr(ERROR_MOD_NOT_FOUND));
  host->get_interface = standin::ProcAs<JobControlGetInterface>(GetProcAddress(host->module, "JCGetInterface"));
  host->dispose_interface =
      standin::ProcAs<JobControlDisposeInterface>(GetProcAddress(host->module, "JCDisposeInterface"));
  if (host->get_interface == nullptr || host->dispose_interface == nullptr) {
    // Taken before the unload, whose FreeLibrary can change the last error.
    const auto error = static_cast<int32_t>(LastErrorOr(ERROR_PROC_NOT_FOUND));
    UnloadJobControlPlugin(host);
    return error;
  }
  DWORD result = kJobValueTooSmall;
  void* granted = nullptr;
  for (const DWORD* version = kInterfaceVersions; *version != 0; ++version) {
    host->version = static_cast<uint16_t>(*version);
    granted = nullptr;
    result = host->get_interface(*version, &granted);
    // With authentication on, a refused version moves on to the next in the list; with it off, the
    // first answer is final.
    if (result == 0 || !AuthenticationOn(context)) break;
  }
  if (result == 0 && granted == nullptr) result = kJobControlNoTable;
  if (result != 0) {
    UnloadJobControlPlugin(host);
    return static_cast<int32_t>(result);
  }
  host->table = static_cast<const JobControlInterface*>(granted);
  return 0;
}

int32_t OpenConnection(DriverContext* context, JobControlHost* host) {
  if (host->connection != nullptr) return 0;
  if (host->table == nullptr || host->table->open == nullptr) return kJobControlNoTable;
  const WCHAR* name = GetPrinterName(context);
  if (name == nullptr) return ERROR_INVALID_PRINTER_NAME;
  HANDLE connection = nullptr;
  const DWORD result = host->table->open(name, &connection);
  if (result == 0) host->connection = connection;
  return static_cast<int32_t>(result);
}

int32_t CloseConnection(JobControlHost* host) {
  if (host->connection == nullptr) return 0;
  // A table without a close function counts as closed with success. The handle is cleared whatever
  // the answer, so it is not closed twice.
  const DWORD result = host->table != nullptr && host->table->close != nullptr ? host->table->close(host->connection) : 0;
  host->connection = nullptr;
  return static_cast<int32_t>(result);
}

// The connection's table when one is open, else null.
const JobControlInterface* OpenTable(DriverContext* context) {
  // A non-null answer also proves that the host exists, which is why callers use
  // HostOf(context)->connection unchecked.
  JobControlHost* host = HostOf(context);
  if (host == nullptr || host->connection == nullptr || host->table == nullptr) return nullptr;
  return host->table;
}

// ---------------------------------------------------------------- items

// Decimal digits at the start of a text (at most 10, saturating).
uint32_t DecimalValue(const WCHAR* text) {
  uint64_t value = 0;
  // Stops at the first character that is not a digit: "12-34" gives 12 and an empty text 0. Ten
  // digits fit 64 bits, so the clamp below sees the true value.
  for (int i = 0; i < 10 && text[i] >= u'0' && text[i] <= u'9'; ++i) value = value * 10 + (text[i] - u'0');
  return value > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(value);
}

// Digits come out lowest first and are copied back reversed: 305 is collected as 5, 0, 3. The do
// loop makes 0 the text "0". The capacity must be at least 1 for the terminating zero.
void DecimalText(uint32_t value, WCHAR* text, size_t capacity) {
  WCHAR digits[11] = {};
  size_t count = 0;
  do {
    digits[count++] = static_cast<WCHAR>(u'0' + value % 10);
    value /= 10;
  } while (value != 0 && count < std::size(digits));
  size_t i = 0;
  for (; i < count && i + 1 < capacity; ++i) text[i] = digits[count - 1 - i];
  text[i] = 0;
}

// The results of the single items are dropped, so one failing item neither stops the others nor
// reaches the caller. Any event but kJobEventRead writes.
void RunMaskedLoop(DriverContext* context, uint32_t mask, uint32_t event) {
  int32_t count = 0;
  const JobItemRow* rows = GetJobItemTable(&count);
  mask = EffectiveMask(context, mask);
  for (int32_t i = 0; i < count; ++i) {
    if ((mask & rows[i].mask_bit) == 0) continue;
    if (event == kJobEventRead) {
      ReadJobItem(context, rows[i].code);
    } else {
      WriteJobItem(context, rows[i].code, event);
    }
  }
}

// Calls `visit` with each row of the mask whose value printer data keeps
// (codes 1 to 11).
template <typename Visit>
void ForEachPrinterDataRow(uint32_t mask, Visit&& visit) {
  // Takes the mask as given: unlike RunMaskedLoop it does not remove the authentication rows.
  int32_t count = 0;
  const JobItemRow* rows = GetJobItemTable(&count);
  for (int32_t i = 0; i < count; ++i) {
    if ((mask & rows[i].mask_bit) != 0 && rows[i].code >= 1 && rows[i].code <= 11) visit(rows[i]);
  }
}

}  // namespace

HMODULE LoadJobControlLibrary(HANDLE printer) {
  WCHAR path[MAX_PATH] = {};
  if (printer == nullptr || !GetDriverDirectoryForPrinter(printer, path, MAX_PATH)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return nullptr;
  }
  const size_t directory = static_cast<size_t>(lstrlenW(path));
  const size_t name = std::size(kJobControlModule) - 1;
  if (directory == 0 || directory + name >= MAX_PATH) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return nullptr;
  }
  // The name is appended directly, so a separator has to come from the directory or from the name;
  // name + 1 copies the terminating zero too.
  std::memcpy(path + directory, kJobControlModule, (name + 1) * sizeof(WCHAR));
  return LoadLibraryW(path);
}

// Answers 0 when the build feature is off or the context has no state, so 0 does not prove that a
// plug-in was reached. Other results come from loading or opening, not from single items.
int32_t DispatchJobControlEvent(DriverContext* context, uint32_t event, uint32_t mask) {
  JobControlHost* host = HostOf(context);
  if (host == nullptr || IsBuildFeatureOn() == 0) return 0;
  switch (event) {
    case kJobEventOpen: {
      const int32_t loaded = LoadJobControlPlugin(context, host);
      return loaded != 0 ? loaded : OpenConnection(context, host);
    }
    case kJobEventClose:
    case kJobEventCloseOther:
      CloseConnection(host);
      UnloadJobControlPlugin(host);
      return 0;
    case kJobEventRead:
    case kJobEventWrite:
    case kJobEventClearAndWrite:
      if (host->connection != nullptr) RunMaskedLoop(context, mask, event);
      return 0;
    case kJobEventReadOnce:
    case kJobEventWriteOnce: {
      const int32_t loaded = LoadJobControlPlugin(context, host);
      if (loaded != 0) return loaded;
      // A connection that an earlier open event left is reused here and closed below, so a once
      // event ends that session too.
      const int32_t opened = OpenConnection(context, host);
      // The once read has to become kJobEventRead, since RunMaskedLoop takes any other event for a
      // write.
      if (opened == 0) RunMaskedLoop(context, mask, event == kJobEventReadOnce ? kJobEventRead : event);
      CloseConnection(host);
      UnloadJobControlPlugin(host);
      // Runs even when opening failed, but not when the plug-in could not be loaded, which returns
      // above.
      if (event == kJobEventReadOnce) {
        SetUserCodeGetOff(context);
        SetUserCodeDLLOff(context);
      }
      return opened;
    }
    case kJobEventReadAll: {
      const int32_t loaded = LoadJobControlPlugin(context, host);
      if (loaded != 0) return loaded;
      const int32_t opened = OpenConnection(context, host);
      if (opened != 0) return opened;
      // The connection stays open after this read and serves later reads and writes until a close
      // event.
      RunMaskedLoop(context, 0x7FFF, kJobEventRead);
      SetUserCodeGetOff(context);
      SetUserCodeDLLOff(context);
      return 0;
    }
    case kJobEventResetUserCode:
      SetUserCodeGetOff(context);
      SetUserCodeDLLOff(context);
      return 0;
    default:
      return 0;
  }
}

int32_t OpenJobControl(DriverContext* context) { return DispatchJobControlEvent(context, kJobEventOpen, 0); }
int32_t CloseJobControl(DriverContext* context) { return DispatchJobControlEvent(context, kJobEventClose, 0); }
int32_t ReadJobItemsFromPlugin(DriverContext* context, uint32_t mask) {
  return DispatchJobControlEvent(context, kJobEventRead, mask);
}
int32_t WriteJobItemsToPlugin(DriverContext* context, uint32_t mask) {
  return DispatchJobControlEvent(context, kJobEventWrite, mask);
}
int32_t ClearAndWriteJobItems(DriverContext* context, uint32_t mask) {
  return DispatchJobControlEvent(context, kJobEventClearAndWrite, mask);
}
int32_t ReadJobItemsOnce(DriverContext* context, uint32_t mask) {
  return DispatchJobControlEvent(context, kJobEventReadOnce, mask);
}
int32_t WriteJobItemsOnce(DriverContext* context, uint32_t mask) {
  return DispatchJobControlEvent(context, kJobEventWriteOnce, mask);
}
int32_t ResetUserCodeSources(DriverContext* context) {
  return DispatchJobControlEvent(context, kJobEventResetUserCode, 0);
}

namespace {

// Reads a code's value over the open connection into `text` (cut to the
// item's capacity and terminated; empty when the plug-in holds none) and
// answers the plug-in's last result, as ReadJobItem does, without touching
// a setting.
int32_t ReadJobItemText(DriverContext* context, const JobControlInterface* table, const JobItemRow& row,
                        std::vector<WCHAR>* text) {
  // Callers look at the first character whatever the result, so each early return must leave at
  // least a terminating zero.
  text->assign(1, 0);
  const int32_t code = row.code;
  if (table->query_item == nullptr || table->get_value == nullptr) return kJobControlNoTable;
  HANDLE connection = HostOf(context)->connection;

  DWORD flags = 0;
  const DWORD queried = table->query_item(connection, static_cast<DWORD>(code), &flags);
  if (queried != 0) return static_cast<int32_t>(queried);
  // Bit 0 of the flags says that a value is held; without it the text stays empty and the result
  // is 0.
  if ((flags & 1) == 0) return 0;
  DWORD needed = 0;
  // Asks for the size with no buffer, so kJobValueTooSmall is an expected answer here and not a
  // failure.
  const DWORD asked = table->get_value(connection, static_cast<DWORD>(code), kKindText, nullptr, 0, &needed);
  if ((asked != 0 && asked != kJobValueTooSmall) || needed == 0) return static_cast<int32_t>(asked);
  if (needed > kMaxJobItemBytes) return kJobItemSizeRefused;

  const DWORD item_bytes = BufferBytes(context, row);
  if (item_bytes < sizeof(WCHAR)) return 0;
  // The read goes into a buffer of the size the plug-in named (or the
  // item's, when that is larger), with room for a terminating zero the
  // plug-in may leave out; what the item holds is then copied and cut.
  const DWORD read_bytes = needed > item_bytes ? needed : item_bytes;
  // One spare character covers an odd byte lost in the division, the other stays zero. With 7
  // bytes to read, 3 + 2 characters give 10 bytes and the last character is untouched.
  std::vector<WCHAR> buffer(read_bytes / sizeof(WCHAR) + 2, 0);
  DWORD got = 0;
  // Only the needed bytes are offered, which keeps the spare room out of the plug-in's reach.
  // After a failed read the buffer is still copied, and the failure is returned with it.
  const DWORD result = table->get_value(connection, static_cast<DWORD>(code), kKindText, buffer.data(), needed, &got);
  text->assign(item_bytes / sizeof(WCHAR), 0);
  std::memcpy(text->data(), buffer.data(), text->size() * sizeof(WCHAR));
  text->back() = 0;
  return static_cast<int32_t>(result);
}

}  // namespace

int32_t ReadJobItem(DriverContext* context, int32_t code) {
  const JobControlInterface* table = OpenTable(context);
  if (table == nullptr) return 0;
  const JobItemRow* row = FindRow(code);
  // Codes from 256 up are only sent to the plug-in, not read back.
  if (row == nullptr || row->code >= 256) return kJobItemUnsupported;
  if (IsAuthenticationCode(code) && !AuthenticationOn(context)) return 0;
  std::vector<WCHAR> text;
  const int32_t result = ReadJobItemText(context, table, *row, &text);
  // An absent or empty value leaves the setting as it was, so a read does not blank it.
  if (text[0] == 0) return result;

  if (code == 7) {
    if (ItemDescriptor* descriptor = FindItem(context, items::tdmTelLine)) {
      WriteItemField(context, descriptor, DecimalValue(text.data()));
    }
  } else if (code >= 12 && code <= 15) {
    // Codes without a setting item change nothing.
  } else {
    SetItemTextByNumber(context, row->item, text.data());
  }
  return result;
}

// Fetches code 1 without changing a setting. True means that a connection was available; the code
// can still be empty when the plug-in holds none or the read failed.
bool ReadPluginUserCode(DriverContext* context, std::u16string* code) {
  code->clear();
  JobControlHost* host = HostOf(context);
  if (host == nullptr || IsBuildFeatureOn() == 0) return false;
  // A connection its caller opened stays open; one opened here is closed
  // and the plug-in unloaded again.
  const bool opened_here = host->connection == nullptr;
  // A failed open can leave the module loaded, hence the close on this path as well.
  if (opened_here && OpenJobControl(context) != 0) {
    CloseJobControl(context);
    return false;
  }
  const JobControlInterface* table = OpenTable(context);
  const JobItemRow* row = FindRow(1);
  if (table != nullptr && row != nullptr) {
    std::vector<WCHAR> text;
    ReadJobItemText(context, table, *row, &text);
    code->assign(text.data());
  }
  if (opened_here) CloseJobControl(context);
  return table != nullptr;
}

// Sends one item to the plug-in. The mode matters only for kJobEventClearAndWrite; other values
// send the setting as it is.
int32_t WriteJobItem(DriverContext* context, int32_t code, uint32_t mode) {
  const JobControlInterface* table = OpenTable(context);
  if (table == nullptr) return 0;
  const JobItemRow* row = FindRow(code);
  if (row == nullptr) return kJobItemUnsupported;
  if (IsAuthenticationCode(code) && !AuthenticationOn(context)) return 0;
  if (table->set_value == nullptr) return kJobControlNoTable;
  HANDLE connection = HostOf(context)->connection;

  if (code == 258) {
    uint16_t primary = 0;
    uint16_t sub = 0;
    LanguageIds(context, &primary, &sub);
    // Laid out as a Windows language id, the sub-language above the ten primary bits: primary 9
    // with sub 1 gives 0x0409.
    const uint32_t id = (static_cast<uint32_t>(sub) << 10) | primary;
    return static_cast<int32_t>(table->set_value(connection, 258, kKindNumber, &id, sizeof(id)));
  }

  // Clearing changes the setting itself, and the code below then sends the cleared value. The
  // telephone line returns to its default number, the other items to an empty text.
  if (mode == kJobEventClearAndWrite && code < 256) {
    if (code == 7) {
      if (ItemDescriptor* descriptor = FindItem(context, items::tdmTelLine)) {
        WriteItemField(context, descriptor, static_cast<ItemValue>(GetItemDefaultValue(items::tdmTelLine, context)));
      }
    } else {
      SetItemTextByNumber(context, row->item, u"");
    }
  }

  const DWORD bytes = BufferBytes(context, *row);
  if (bytes < sizeof(WCHAR)) return 0;
  std::vector<WCHAR> buffer(bytes / sizeof(WCHAR), 0);
  if (code == 7) {
    DecimalText(static_cast<uint32_t>(GetItemValue(context, items::tdmTelLine)), buffer.data(), buffer.size());
  } else if (code == 256) {
    std::memcpy(buffer.data(), kFixedName, sizeof(kFixedName));
  } else if (code == 257) {
    // The version item may be longer than what the plug-in takes: read it
    // whole, keep 15 characters, then let a module rewrite them.
    const ItemDescriptor* descriptor = FindItem(context, row->item);
    if (descriptor != nullptr) {
      std::vector<WCHAR> version(FieldSizeOf(descriptor->size_type) + 1, 0);
      GetItemText(context, descriptor, version.data());
      for (size_t i = 0; i + 1 < kDriverVersionChars && version[i] != 0; ++i) buffer[i] = version[i];
    }
    DriverVersionRecord record{buffer.data(), static_cast<int32_t>(kDriverVersionChars)};
    BroadcastEvent(context, kEventDriverVersionText, &record);
    // The module may have used all 16 characters, so the end is set again after the broadcast.
    buffer[kDriverVersionChars - 1] = 0;
  } else if (const ItemDescriptor* descriptor = FindItem(context, row->item)) {
    GetItemText(context, descriptor, buffer.data());
    buffer.back() = 0;
  }
  // The full buffer goes out, not just the text, so the plug-in also receives what follows the
  // terminating zero; code 7 sends 32 bytes for any number.
  return static_cast<int32_t>(table->set_value(connection, static_cast<DWORD>(code), kKindText, buffer.data(), bytes));
}

int32_t DeleteJobControlValue(DriverContext* context, int32_t code) {
  const JobControlInterface* table = OpenTable(context);
  if (table == nullptr || table->delete_value == nullptr) return 0;
  return static_cast<int32_t>(table->delete_value(HostOf(context)->connection, static_cast<DWORD>(code)));
}

uint16_t JobControlLanguageId(int32_t language) {
  const LanguageRow* row = LanguageRowOf(language);
  if (row == nullptr) return 0;
  // A row without a sub-language gets the default one, as in LanguageIds, so both ways of naming
  // the language agree.
  const uint16_t sub = row->sub_language != 0 ? row->sub_language : kSubLanguageDefault;
  return static_cast<uint16_t>((sub << 10) | row->primary_id);
}

int32_t SendLanguageToJobControl(DriverContext* context) {
  if (IsBuildFeatureOn() == 0) return 0;
  const JobControlInterface* table = OpenTable(context);
  if (table == nullptr || table->set_parameter == nullptr) return 0;
  // The record starts with its own size, 8 bytes for one 32-bit and two 16-bit fields; the assert
  // below stops the build if a change makes that number untrue.
  struct {
    uint32_t size;
    uint16_t primary;
    uint16_t sub;
  } record{8, 0, 0};
  static_assert(sizeof(record) == 8);
  LanguageIds(context, &record.primary, &record.sub);
  return static_cast<int32_t>(table->set_parameter(HostOf(context)->connection, kParameterLanguage, &record));
}

// Works on printer data alone, so it needs a printer handle but no plug-in. Failures of single
// items are not reported.
int32_t LoadJobItemsFromPrinterData(DriverContext* context, uint32_t mask) {
  if (context == nullptr || context->printer == nullptr) return 0;
  ForEachPrinterDataRow(mask, [context](const JobItemRow& row) {
    ReadFieldByAltName(context->printer, context, FindItem(context, row.item));
  });
  return 0;
}

int32_t SaveJobItemsToPrinterData(DriverContext* context, uint32_t mask) {
  if (context == nullptr || context->printer == nullptr) return 0;
  ForEachPrinterDataRow(mask, [context](const JobItemRow& row) {
    ItemDescriptor* descriptor = FindItem(context, row.item);
    if (descriptor == nullptr) return;
    if ((row.mask_bit & kJobItemsSecret) != 0) {
      // Printer data is readable by every user of the printer: a secret
      // stays with the plug-in, and one an older release stored is dropped.
      if (descriptor->side != nullptr && descriptor->side->field_name != nullptr) {
        DeletePrinterDataW(context->printer, const_cast<WCHAR*>(descriptor->side->field_name));
      }
      return;
    }
    WriteFieldByAltName(context->printer, context, descriptor);
  });
  return 0;
}

// Probes by connecting. An open connection is kept and answers 1; otherwise the plug-in is loaded,
// opened once and unloaded again. With the build feature off the answer is also 1, so callers do
// not take their unreachable path.
int32_t CanConnectJobControl(DriverContext* context) {
  JobControlHost* host = HostOf(context);
  if (IsBuildFeatureOn() == 0) return 1;
  if (host == nullptr) return 0;
  if (host->connection != nullptr) return 1;
  if (LoadJobControlPlugin(context, host) != 0) return 0;
  const int32_t answer = OpenConnection(context, host) == 0 ? 1 : 0;
  CloseConnection(host);
  UnloadJobControlPlugin(host);
  return answer;
}

int32_t SyncJobControlAtConversion(DriverContext* context) {
  if (context == nullptr || IsBuildFeatureOn() == 0) return 0;
  if (CanConnectJobControl(context) == 0) {
    ResetUserCodeSources(context);
    PushServerUserCode(context);
  }
  // Attempted whether or not the probe connected. The probe closed what it opened, so this write
  // connects anew, and its result is dropped.
  WriteJobItemsOnce(context, 0x700);
  return 0;
}

// Copies the log code loaded for the job into the user code setting. The checks that answer false
// all come before that write, so the user code is then not overwritten here.
bool TakeLoadedJobUserCode(DriverContext* context) {
  if (context == nullptr || LoadJobUserCode(context) == 0) return false;
  if ((GetItemValue(context, items::tdmLogCodeUse) & 0xFF) == 0) return false;
  const ItemDescriptor* log_code = FindItem(context, items::tdmLogCode);
  if (log_code == nullptr) return false;
  std::vector<WCHAR> text(FieldSizeOf(log_code->size_type) + 1, 0);
  GetItemText(context, log_code, text.data());
  constexpr size_t kUserCodeChars = 9;
  // The buffer is one character longer than the field. A field of 32 gives 33, and a zero at index
  // 9 keeps characters 0 to 8; a field of 8 gives 9 and needs no cut.
  if (text.size() > kUserCodeChars) text[kUserCodeChars] = 0;
  if (text[0] == 0) return false;
  SetItemTextByNumber(context, items::tdmUserCode, text.data());
  return true;
}

// Answers 1 whether or not a code was found or sent.
int32_t PushServerUserCode(DriverContext* context) {
  if (TakeLoadedJobUserCode(context)) WriteJobItemsOnce(context, kJobItemUserCode);
  return 1;
}

DWORD GetJobItemCapability(const JobControlInterface* table, HANDLE connection) {
  if (table == nullptr || table->switch_mode == nullptr || table->get_value_ex == nullptr) return 0;
  // The read is bracketed by two mode calls, the second passing the same numbers swapped. It runs
  // even when the read failed, so no return may be put in between.
  table->switch_mode(connection, 2, 0);
  DWORD word = 0;
  DWORD needed = 0;
  if (table->get_value_ex(connection, 9, 1, 4, &word, sizeof(word), &needed) != 0) word = 0;
  table->switch_mode(connection, 0, 2);
  return word;
}
