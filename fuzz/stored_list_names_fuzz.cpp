// Stored-list names from the shared settings ini: the input writes the
// stamp, preset and quality-set counts (as any text) and names (any
// characters, double-byte ones and lone surrogates included) into the
// settings ini of a handle's printer, then asks the three id lists and the
// three name lists (through the capability export; the stamp lists through
// their handlers, see AskStampList), first for their count and then into a
// buffer of exactly that many entries followed by a guard area. A fill
// answers its count (a name list may refuse with -1), never writes past
// the count, leaves every name field terminated within its width, and
// leaves the context's DEVMODE as it was.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "code64/common/core/ini_access.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/module_state.h"
#include "code64/common/core/paths.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/store/presets.h"
#include "code64/common/store/quality_sets.h"
#include "code64/exclude/caps/caps_handlers_base_a.h"
#include "code64/exclude/frame/api_frame.h"
#include "code64/exclude/frame/api_handles.h"
#include "code64/exclude/records/caps_records.h"
#include "item_numbers.h"
#include "model_printer.h"
#include "platform/win32.h"

namespace {

constexpr uint32_t CapId(const char* name) { return tqdxdrv::FindCapsDescriptorByName(name)->id; }

constexpr char kPrinter[] = "Fuzz Printer";
constexpr size_t kNameField = 64;  // bytes of one name field of the three name lists
constexpr size_t kGuardBytes = 64;
constexpr uint8_t kGuardByte = 0xA5;
constexpr uint8_t kUnwrittenByte = 0xCC;
// Entries the input writes at most; the counts it writes may claim more.
constexpr int32_t kMostStamps = 6;
constexpr int32_t kMostQualitySets = 6;
constexpr size_t kMostNameUnits = 300;
// The quality-set slot whose set file exists.
constexpr int32_t kQualitySlot = 128;
// Stamp kinds: a text stamp names itself by its text, an image stamp by its
// image file.
constexpr ItemValue kStampKindText = 1;
constexpr ItemValue kStampKindImage = 2;
constexpr char16_t kTextMark[] = u"FuzzTextMark";
constexpr char16_t kImageMark[] = u"FuzzImageMark";

// Reads the input front to back; past its end every read answers 0.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  // A text up to a NUL byte or the end: a byte below 0x80 is that
  // character, a byte from 0x80 is followed by one UTF-16 unit (two bytes,
  // low first).
  std::u16string Text() {
    std::u16string text;
    while (at_ < size_ && text.size() < kMostNameUnits) {
      const uint8_t byte = Byte();
      if (byte == 0) break;
      if (byte < 0x80) {
        text.push_back(static_cast<char16_t>(byte));
      } else {
        const uint8_t low = Byte();
        text.push_back(static_cast<char16_t>(low | (Byte() << 8)));
      }
    }
    return text;
  }
  // A count: mostly a small decimal number, sometimes any text.
  std::u16string Count(int32_t most) {
    const uint8_t byte = Byte();
    if (byte >= 0xF0) return Text();
    const int32_t count = byte % (most + 2);
    std::u16string text;
    if (count >= 10) text.push_back(static_cast<char16_t>(u'0' + count / 10));
    text.push_back(static_cast<char16_t>(u'0' + count % 10));
    return text;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

struct Setup {
  DriverApiHandle handle = 0;
  DriverContext* context = nullptr;
  std::u16string ini;
  std::u16string ini_copy;
  std::u16string printer_section;
  std::u16string language_section;
  // A stored stamp section of each kind, its name entry holding the mark.
  std::u16string text_stamp;
  std::u16string image_stamp;
};

std::u16string StampSection(DriverContext* context, int32_t index) {
  WCHAR section[32] = {};
  FormatStampKey(section, index, 0, context);
  return section;
}

std::u16string ReadSection(const std::u16string& section, const std::u16string& ini) {
  std::vector<WCHAR> buffer(0x8000);
  const DWORD length =
      GetPrivateProfileSectionW(section.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()), ini.c_str());
  return std::u16string(buffer.data(), length);
}

// Saves stamp 0 with `kind`, its name item holding `mark`, and answers the
// section as stored.
std::u16string SaveStampTemplate(const Setup& setup, ItemValue kind, ItemNumber name_item, const char16_t* mark) {
  SetItemValue(setup.context, items::tdmWmKind, kind);
  if (!SetItemTextByNumber(setup.context, name_item, mark)) return {};
  if (SaveStamp(setup.context, 0) == 0) return {};
  return ReadSection(StampSection(setup.context, 0), setup.ini);
}

Setup Prepare() {
  Setup setup;
  SetDriverDllKind(DriverDllKind::kConstraint);
  HANDLE printer = tqdx::testkit::InstallModelPrinterInTemporaryRoot("stored_list_names", u"Fuzz Printer");
  if (printer == nullptr) return setup;
  WCHAR root[MAX_PATH] = {};
  if (GetDataRootFolderByHandle(root, MAX_PATH, printer) == 0) return setup;
  CreateDirectoryW(root, nullptr);
  if (!tqdx::testkit::InstallModelDescription(u"tqdxcfg2.ini", tqdx::testkit::ModelDataPath("ini/tqdxcfg2.ini"))) {
    return setup;
  }
  const DriverApiHandle handle = ApiEnable(kPrinter);
  if (handle == 0) return setup;
  const struct {
    uint32_t size;
    int32_t version;
  } version_record{8, 21};
  if (ApiInit(handle, &version_record) != 1) return setup;
  setup.context = FindApiHandleContext(handle);
  if (setup.context == nullptr) return setup;
  setup.ini = GetSettingsIniPath(setup.context);
  setup.printer_section = GetPrinterSectionName(setup.context);
  setup.language_section = GetLanguageSection(setup.context);

  // The quality-set slot: a set file of the current quality members.
  WCHAR key[32] = {};
  FormatQualityListKey(key, kQualitySlot);
  const std::u16string set_path = std::u16string(root) + u"\\slot128.qsq";
  if (!WriteIniString(setup.printer_section.c_str(), key, set_path.c_str(), setup.ini.c_str())) return setup;
  if (SaveQualityFileByIndex(setup.context, kQualitySlot) == 0) return setup;

  setup.text_stamp = SaveStampTemplate(setup, kStampKindText, items::wdmWmCharName, kTextMark);
  setup.image_stamp = SaveStampTemplate(setup, kStampKindImage, items::wdmWmImageName, kImageMark);
  if (setup.text_stamp.find(kTextMark) == std::u16string::npos ||
      setup.image_stamp.find(kImageMark) == std::u16string::npos) {
    return setup;
  }
  WriteIniString(setup.language_section.c_str(), u"StampCount", u"0", setup.ini.c_str());
  WriteIniString(StampSection(setup.context, 0).c_str(), nullptr, nullptr, setup.ini.c_str());
  // Every input starts from this settings ini.
  setup.ini_copy = setup.ini + u".start";
  if (CopyFileW(setup.ini.c_str(), setup.ini_copy.c_str(), FALSE) == 0) return setup;
  setup.handle = handle;
  return setup;
}

// A stored stamp section with `name` in place of the template's mark (the
// section's entries are NUL-separated lines).
std::u16string StampWithName(const std::u16string& stamp, const char16_t* mark, const std::u16string& name) {
  std::u16string lines = stamp;
  const size_t at = lines.find(mark);
  lines.replace(at, std::char_traits<char16_t>::length(mark), name);
  lines.push_back(u'\0');
  return lines;
}

void WriteStoredLists(const Setup& setup, Input& input) {
  const WCHAR* ini = setup.ini.c_str();
  const WCHAR* printer = setup.printer_section.c_str();

  const std::u16string stamp_count = input.Count(kMostStamps);
  WriteIniString(setup.language_section.c_str(), u"StampCount", stamp_count.c_str(), ini);
  const int32_t stamps = input.Byte() % (kMostStamps + 1);
  for (int32_t i = 0; i < stamps; ++i) {
    const bool image = (input.Byte() & 1) != 0;
    const std::u16string name = input.Text();
    const std::u16string lines = image ? StampWithName(setup.image_stamp, kImageMark, name)
                                       : StampWithName(setup.text_stamp, kTextMark, name);
    WritePrivateProfileSectionW(StampSection(setup.context, i).c_str(), lines.c_str(), ini);
  }

  const std::u16string preset_count = input.Count(kPresetMaxCount);
  WriteIniString(printer, u"Count", preset_count.c_str(), ini);
  const int32_t presets = input.Byte() % (kPresetMaxCount + 1);
  for (int32_t i = 0; i < presets; ++i) {
    WCHAR key[kPresetKeyChars] = {};
    FormatPresetKey(key, i, kPresetKindName);
    WriteIniString(printer, key, input.Text().c_str(), ini);
  }

  const std::u16string quality_count = input.Count(kMostQualitySets);
  WriteIniString(printer, u"QualityCount", quality_count.c_str(), ini);
  WCHAR key[32] = {};
  FormatQualityListNameKey(key, kQualitySlot, 1);
  WriteIniString(printer, key, input.Text().c_str(), ini);
  const int32_t quality_sets = input.Byte() % (kMostQualitySets + 1);
  for (int32_t i = 0; i < quality_sets; ++i) {
    FormatQualityListNameKey(key, i, 1);
    WriteIniString(printer, key, input.Text().c_str(), ini);
  }
}

// How a list is asked: through the capability export, or for the stamps
// straight through their list handlers, since this model's watermark
// function is off and the export answers 0 for both stamp lists.
using Asker = int32_t (*)(const Setup& setup, uint32_t id, void* buffer);

int32_t AskExport(const Setup& setup, uint32_t id, void* buffer) { return ApiGetCaps(setup.handle, id, buffer); }

int32_t AskStampList(const Setup& setup, uint32_t id, void* buffer) {
  if (id == CAP_STAMP_IDS) return ListStoredStampIds(setup.context, id, static_cast<int32_t*>(buffer));
  return ListStoredStampNames(setup.context, id, static_cast<char*>(buffer));
}

// The id list and the name list of each stored list.
struct ListPair {
  uint32_t ids;
  uint32_t names;
  Asker ask;
};
constexpr ListPair kLists[] = {
    {CapId("CAP_STAMP_IDS"), CapId("CAP_STAMP_NAMES"), AskStampList},
    {CapId("CAP_PRESET_IDS"), CapId("CAP_PRESET_NAMES"), AskExport},
    {CapId("CAP_QUALITY_SET_IDS"), CapId("CAP_QUALITY_SET_NAMES"), AskExport},
};

// One list asked for its count and then filled into exactly that many
// entries; answers the count.
int32_t CheckList(const Setup& setup, Asker ask, uint32_t id, size_t width, bool names) {
  const int32_t count = ask(setup, id, nullptr);
  if (count < -1 || count > kStoredListLimit + 1) std::abort();
  if (count <= 0) return count;
  const size_t bytes = static_cast<size_t>(count) * width;
  std::vector<uint8_t> buffer(bytes + kGuardBytes, kUnwrittenByte);
  std::fill(buffer.begin() + static_cast<ptrdiff_t>(bytes), buffer.end(), kGuardByte);
  const int32_t filled = ask(setup, id, buffer.data());
  for (size_t i = bytes; i < buffer.size(); ++i) {
    if (buffer[i] != kGuardByte) std::abort();
  }
  // An id list fills its count; a name list may refuse a name that does not
  // fit, with -1.
  if (filled != count && !(names && filled == -1)) std::abort();
  if (!names) return count;
  // Every field is terminated within its width; after a refusal a field may
  // also be left as it was given.
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* field = buffer.data() + static_cast<size_t>(i) * width;
    if (std::memchr(field, 0, width) != nullptr) continue;
    const bool untouched = std::all_of(field, field + width, [](uint8_t byte) { return byte == kUnwrittenByte; });
    if (filled == count || !untouched) std::abort();
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Setup setup = Prepare();
  if (setup.handle == 0) std::abort();
  if (CopyFileW(setup.ini_copy.c_str(), setup.ini.c_str(), FALSE) == 0) std::abort();
  Input input(data, size);
  standin::SetAnsiCodePage((input.Byte() & 1) != 0 ? 932 : 1252);
  WriteStoredLists(setup, input);

  const uint8_t* devmode = GetContextDevmode(setup.context);
  const std::vector<uint8_t> before(devmode, devmode + GetDevmodeSize());
  for (const ListPair& list : kLists) {
    const int32_t ids = CheckList(setup, list.ask, list.ids, sizeof(int32_t), false);
    const int32_t names = CheckList(setup, list.ask, list.names, kNameField, true);
    // The names follow the ids one for one.
    if (ids != names) std::abort();
  }
  if (!std::equal(before.begin(), before.end(), GetContextDevmode(setup.context))) std::abort();
  standin::SetAnsiCodePage(1252);
  return 0;
}
