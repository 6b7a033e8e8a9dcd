// The shared settings library as the constraint DLL builds it: each
// difference from the printer-interface DLL's build, run in both DLL kinds on
// a full context of a printer of its own: context creation and release, the
// DEVMODE merge, the environment bytes, the defaults under administrator
// locks, the value checks, the rule actions, the paper geometry and the cut
// of a decorated label.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "code64/common/core/context_cache.h"
#include "code64/common/core/driver_context.h"
#include "code64/common/core/ini_access.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/resource_strings.h"
#include "code64/common/store/common_area.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/store/devmode_setup.h"
#include "code64/common/core/devmode_sizes.h"
#include "code64/common/devmode/field_validators.h"
#include "code64/common/model/compiled_format.h"
#include "code64/common/model/description_cache.h"
#include "code64/common/model/image_queries.h"
#include "code64/common/rules/item_value_rules.h"
#include "code64/common/rules/paper_geometry.h"
#include "code64/common/rules/rule_evaluation.h"
#include "code64/common/store/custom_sizes.h"
#include "code64/common/store/printer_data_access.h"
#include "dll_kind.h"
#include "item_numbers.h"
#include "job_control_plugin.h"
#include "machine_root_fixture.h"
#include "platform/gdi/gdi32.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"
#include "platform/win32.h"
#include "test_printer.h"

namespace tqdx::test {
namespace {

using Bytes = std::vector<uint8_t>;

// ASCII as it stands, any other character as <hex>.
std::string Narrow(const std::u16string& text) {
  std::string narrow;
  char hex[16];
  for (char16_t c : text) {
    if (c < 0x80) {
      narrow += static_cast<char>(c);
    } else {
      std::snprintf(hex, sizeof hex, "<%x>", static_cast<unsigned>(c));
      narrow += hex;
    }
  }
  return narrow;
}
std::string Number(int64_t value) { return std::to_string(value); }

// Built-in rule functions the interface DLL's runner would be asked for.
std::vector<uint16_t> g_built_in_calls;
void RecordBuiltIn(DriverContext* /*context*/, uint16_t action) { g_built_in_calls.push_back(action); }

// The ANSI code page of the process for one scope.
class AnsiCodePage {
 public:
  explicit AnsiCodePage(UINT code_page) { standin::SetAnsiCodePage(code_page); }
  ~AnsiCodePage() { standin::SetAnsiCodePage(1252); }
  AnsiCodePage(const AnsiCodePage&) = delete;
  AnsiCodePage& operator=(const AnsiCodePage&) = delete;
};

int64_t Value(DriverContext* context, ItemNumber item) {
  return static_cast<int64_t>(GetItemValue(context, item));
}
void Set(DriverContext* context, ItemNumber item, int64_t value) {
  SetItemValue(context, item, static_cast<ItemValue>(value));
}
std::u16string Text(DriverContext* context, ItemNumber item) {
  const ItemDescriptor* descriptor = FindItem(context, item);
  if (descriptor == nullptr) return u"<missing>";
  std::vector<WCHAR> text(FieldSizeOf(descriptor->size_type) + 1, 0);
  GetItemText(context, descriptor, text.data());
  return text.data();
}
void SetText(DriverContext* context, ItemNumber item, const std::u16string& text) {
  ASSERT_TRUE(SetItemText(context, FindItem(context, item), text.c_str())) << item;
}
// The context's DEVMODE as a caller would hand it back.
Bytes AsInput(DriverContext* context) {
  Bytes input(context->devmode, context->devmode + kOutwardDevmodeSize);
  input[devmode_at::kMachineId] = kModelMachineId;
  input[devmode_at::kDriverType] = kModelDriverType;
  return input;
}
std::u16string Label(DriverContext* context, UINT id, int capacity) {
  std::u16string buffer(static_cast<size_t>(capacity), u'#');
  LoadResourceString(context, id, buffer.data(), capacity, 1);
  return buffer.substr(0, std::char_traits<char16_t>::length(buffer.c_str()));
}


class ConstraintContextBuildTest : public MachineRootTest {
 public:
  void SetUp() override {
    MachineRootTest::SetUp();
    InitDriverLocks();
    FreeDescriptionCache();
  }
  void TearDown() override {
    SetRuleActionHandler(nullptr);
    if (printer_ != nullptr) ClosePrinter(printer_);
    ClearContextCaches();
    DeleteDriverLocks();
    FreeDescriptionCache();
    MachineRootTest::TearDown();
  }

  // A printer of its own for each run, so that nothing one run stores
  // reaches the next.
  void InstallPrinter(const std::u16string& help_file = u"TQDXUS.CHM") {
    if (printer_ != nullptr) ClosePrinter(printer_);
    const std::string number = std::to_string(printers_++);
    printer_ = InstallTestPrinter(u"Build Printer " + std::u16string(number.begin(), number.end()), help_file);
    ASSERT_NE(printer_, nullptr);
  }
  DriverContext* OpenFull() {
    return CreateDriverContext(printer_, printer_, nullptr, kContextFull | kContextNoMutex, kModeEntryPoint, 0,
                               nullptr);
  }

  void SetPrinterText(const char16_t* name, std::u16string value) {
    ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(name), REG_SZ, reinterpret_cast<LPBYTE>(value.data()),
                              static_cast<DWORD>((value.size() + 1) * sizeof(WCHAR))),
              ERROR_SUCCESS);
  }
  // Makes the DEVMODE of `context` the printer's stored DEVMODE.
  void StoreDevmode(DriverContext* context) {
    Bytes bytes(context->devmode, context->devmode + kOutwardDevmodeSize);
    DWORD needed = 0;
    GetPrinterW(printer_, 2, nullptr, 0, &needed);
    std::vector<uint64_t> block(needed / 8 + 1);
    ASSERT_TRUE(GetPrinterW(printer_, 2, reinterpret_cast<LPBYTE>(block.data()),
                            static_cast<DWORD>(block.size() * 8), &needed));
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(block.data());
    info->pDevMode = reinterpret_cast<DEVMODEW*>(bytes.data());
    ASSERT_TRUE(SetPrinterW(printer_, 2, reinterpret_cast<LPBYTE>(info), 0)) << GetLastError();
  }
  static void WriteMachineDword(const char16_t* key_path, const char16_t* name, DWORD value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key_path, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    RegCloseKey(key);
  }

  HANDLE printer_ = nullptr;
  int printers_ = 0;
};

using Fixture = ConstraintContextBuildTest;

// One difference: what `prepare` puts on the printer before the context is
// opened, and what `observe` reads from the open context, as each DLL's
// build answers it.
struct Difference {
  const char* what;
  void (*prepare)(Fixture& test);
  std::string (*observe)(Fixture& test, DriverContext* context);
  std::string interface_dll;
  std::string constraint_dll;
};

// ---------------------------------------------------------------- the rows

// The stored DEVMODE names German while the printer's help file is French:
// the interface DLL reads the help file, the constraint DLL the item.
void PrepareLanguages(Fixture& test) {
  test.SetPrinterText(u"HelpFileName", u"ABCDEFfr.CHM");
  DriverContext* context = test.OpenFull();
  ASSERT_NE(context, nullptr);
  Set(context, items::tdmLanguageID, 4);
  test.StoreDevmode(context);
  DestroyDriverContext(context, kReleaseFree);
}
std::string ObserveLanguages(Fixture& /*test*/, DriverContext* context) {
  return "help=" + Narrow(context->state->help_language_code) + " ui=" + Narrow(context->state->language_code);
}

// An installer marked the printer with "DrvInstSet": only the interface
// DLL's first full context takes the hand-over and clears the mark.
std::u16string g_installer_ini;
std::u16string g_installer_section;
void PrepareInstallerMark(Fixture& test) {
  DriverContext* names = CreateDriverContext(test.printer_, test.printer_, nullptr, kContextNamesOnly,
                                             kModeEntryPoint, 0, nullptr);
  ASSERT_NE(names, nullptr);
  g_installer_ini = GetSystemInstallIniPath(names);
  g_installer_section = GetPrinterSectionName(names);
  DestroyDriverContext(names, kReleaseFree);
  ASSERT_FALSE(g_installer_ini.empty());
  WriteDrvInstSet(g_installer_ini.c_str(), g_installer_section.c_str(), 1);
}
std::string ObserveInstallerMark(Fixture& /*test*/, DriverContext* /*context*/) {
  return "DrvInstSet " + Number(IsDrvInstSet(g_installer_ini.c_str(), g_installer_section.c_str()));
}

// Neither build creates a drawing object with a context or deletes one
// when it goes: the two brushes of the state block are the sheet's.
std::string ObserveDrawingObjects(Fixture& test, DriverContext* context) {
  const standin::gdi::GdiCounts before = standin::gdi::LiveGdiCounts();
  DriverContext* other = test.OpenFull();
  if (other == nullptr) return "no context";
  MergeDevmode(other, AsDevmode(context->devmode), kMergeSheet | kMergeInPrompt);
  DestroyDriverContext(other, kReleaseFree);
  const standin::gdi::GdiCounts after = standin::gdi::LiveGdiCounts();
  return after.objects == before.objects && after.memory_dcs == before.memory_dcs ? "none" : "changed";
}

// An input of the 188-byte form whose private part cannot be used (another
// model's): the public fields come from it, the private part stays the
// context's own, at its own dmSize.
std::string ObserveUnusablePrivatePart(Fixture& /*test*/, DriverContext* context) {
  const Bytes own(context->devmode, context->devmode + kOutwardDevmodeSize);
  Bytes input = AsInput(context);
  DEVMODEW* dm = AsDevmode(input.data());
  dm->dmCopies = 7;
  dm->dmFields |= DM_COPIES;
  input[devmode_at::kMachineId] = 124;
  std::memset(input.data() + devmode_at::kHFString, 'X', 8);
  // The 188-byte form: its private part follows right after the public one.
  std::memmove(input.data() + kSmallestPublicDevmodeSize, input.data() + kPublicDevmodeSize, kPrivateDevmodeExtra);
  dm->dmSize = static_cast<WORD>(kSmallestPublicDevmodeSize);
  dm->dmSpecVersion = 0x320;
  MergeDevmode(context, dm, kMergeInBuffer, kSmallestPublicDevmodeSize + kPrivateDevmodeExtra);
  const DEVMODEW* merged = AsDevmode(context->devmode);
  const bool kept = merged->dmSize == kPublicDevmodeSize &&
                    GetDevmodePrivateVersion(merged) == GetDevmodePrivateVersion(AsDevmode(own.data())) &&
                    context->devmode[devmode_at::kHFString] == own[devmode_at::kHFString];
  return std::string(kept ? "own private part" : "taken") + ", copies " + Number(merged->dmCopies);
}

// A common settings block that asks for the defaults.
std::string ObserveCommonBlock(Fixture& /*test*/, DriverContext* context) {
  Set(context, items::dmCopies, 9);
  Bytes input = AsInput(context);
  input[devmode_at::kQcomMember + common_member::kKind] = kCommonKindDefaults;
  input[devmode_at::kQcomMember + common_member::kValid] = 1;
  MergeDevmode(context, AsDevmode(input.data()), kMergeInBuffer, input.size());
  return "copies " + Number(Value(context, items::dmCopies)) +
         ((GetMergeFlags(context) & kMergeCommonApplied) != 0 ? ", applied" : "");
}

// The printer holds a header-footer lock with the date at position 3; the
// context has moved it to 1: which merges load the locked value again.
constexpr int64_t kLockedDatePosition = 3;
void PrepareStoredHeaderFooterLock(Fixture& test) {
  DriverContext* context = test.OpenFull();
  ASSERT_NE(context, nullptr);
  Set(context, items::tdmLock001InfoBitHeaderFooter, 1);
  Set(context, items::tdmHFDatePosi, kLockedDatePosition);
  ASSERT_EQ(SaveLockData(test.printer_, context), 1);
  DestroyDriverContext(context, kReleaseFree);
}
std::string LockAfterMerge(DriverContext* context, uint32_t flags) {
  Set(context, items::tdmLock001InfoBitHeaderFooter, 1);
  Set(context, items::tdmHFDatePosi, 1);
  MergeDevmode(context, nullptr, flags);
  return Value(context, items::tdmHFDatePosi) == kLockedDatePosition ? "loaded" : "not loaded";
}
std::string ObserveLocalLockLoad(Fixture& /*test*/, DriverContext* context) {
  return "start of document " + LockAfterMerge(context, kMergeFlagsStartDoc) + ", query " +
         LockAfterMerge(context, kMergeFlagsQueryPrint);
}
std::string ObserveRemoteLockLoad(Fixture& /*test*/, DriverContext* context) {
  context->state->remote_flag = 1;  // reached through a server
  return "start of document " + LockAfterMerge(context, kMergeFlagsStartDoc) + ", query " +
         LockAfterMerge(context, kMergeFlagsQueryPrint) + ", device capabilities " +
         LockAfterMerge(context, kMergeFlagsDeviceCaps);
}

// The job-control plug-in holds a user code: only a merge for a dialog in
// the interface DLL takes it.
void PrepareJobControl(Fixture& test) {
  InstallJobControlPlugin(test.printer_);
  SetPluginValue(1, u"PLUGIN");
}
std::string ObserveJobItems(Fixture& /*test*/, DriverContext* context) {
  SetText(context, items::tdmUserCode, u"kept");
  MergeDevmode(context, nullptr, kMergeSheet | kMergeInPrompt);
  return Narrow(Text(context, items::tdmUserCode));
}

// Both utilities are installed on the machine.
void PrepareInstalledUtilities(Fixture& /*test*/) {
  Fixture::WriteMachineDword(u"Software\\ORVEX\\Quillbend\\Jobclasp", u"INSTALL_COUNT", 3);
  Fixture::WriteMachineDword(u"Software\\ORVEX\\Quillbend\\Preview", u"VERSION", 2);
}
std::string ObserveInstallMarks(Fixture& /*test*/, DriverContext* context) {
  Set(context, items::tdmVXInstalled, 7);
  Set(context, items::tdmPLInstalled, 7);
  SetEnvironmentFlags(context);
  return "job merge " + Number(Value(context, items::tdmVXInstalled)) + ", preview " +
         Number(Value(context, items::tdmPLInstalled));
}

// Tray, colour and header-footer locks on, media unlocked; values away from
// the defaults. The driver's help file is German, the printer's French.
void PrepareDefaultsLanguages(Fixture& test) {
  test.InstallPrinter(u"TQDXGM.CHM");
  test.SetPrinterText(u"HelpFileName", u"ABCDEFfr.CHM");
}
std::string ObserveDefaults(Fixture& /*test*/, DriverContext* context) {
  const ItemNumber moved[] = {items::dmDefaultSource, items::dmColor, items::tdmColor, items::tdmFuncSelectMargin,
                              items::tdmMediaType};
  SetItemDefaults(context);
  std::vector<int64_t> defaults;
  for (ItemNumber item : moved) defaults.push_back(Value(context, item));
  for (size_t i = 0; i < std::size(moved); ++i) Set(context, moved[i], defaults[i] == 1 ? 2 : 1);
  Set(context, items::tdmLock000InfoBitTray, 1);
  Set(context, items::tdmLock001InfoBitColor, 1);
  Set(context, items::tdmLock001InfoBitHeaderFooter, 1);
  SetItemDefaults(context);
  std::string kept;
  const char* names[] = {"tray", "colour", "colour item", "margin", "media"};
  for (size_t i = 0; i < std::size(moved); ++i) {
    if (Value(context, moved[i]) != defaults[i]) kept += std::string(kept.empty() ? "" : " ") + names[i];
  }
  return "kept [" + kept + "], language " + Number(Value(context, items::tdmLanguageID)) + "/" +
         Number(Value(context, items::tdmDspLanguageID));
}

// The value check's answers: the two always-allowed values, their
// neighbours the description does not list, and a listed value.
std::string ObserveAllowedValues(Fixture& /*test*/, DriverContext* context) {
  struct Ask {
    ItemNumber item;
    uint32_t value;
  };
  const Ask asks[] = {{items::tdmUserPrintMacro, 160}, {items::tdmColorMode, 255}, {items::tdmUserPrintMacro, 161},
                      {items::tdmColorMode, 254},      {items::tdmUserPrintMacro, 33}};
  std::string answers;
  for (const Ask& ask : asks) {
    answers += Number(IsItemValueAllowed(FindItem(context, ask.item), ask.item, ask.value, context,
                                         GetItemNode(ask.item, context)));
  }
  return answers;
}

// The field check: an unlisted value of a list item, then a number below,
// within and above its range.
std::string ObserveFieldChecks(Fixture& /*test*/, DriverContext* context) {
  return Number(CheckFieldValue(items::tdmColorMode, 254, context)) +
         Number(CheckFieldValue(items::dmCopies, 0, context)) + Number(CheckFieldValue(items::dmCopies, 5, context)) +
         Number(CheckFieldValue(items::dmCopies, 1000, context));
}

// A Transact list that assigns the built-in function item and then an item,
// with the interface DLL's runner registered.
std::string ObserveBuiltInAssignment(Fixture& /*test*/, DriverContext* context) {
  AssignmentEntry scale{}, built_in{};
  built_in.target = static_cast<int16_t>(items::wdmBuiltInFunc);
  built_in.value = 7;
  built_in.next = AddressLink(&scale);
  scale.target = static_cast<int16_t>(items::dmScale);
  scale.value = 60;
  TransactEntry entry{};
  entry.assignments = AddressLink(&built_in);
  g_built_in_calls.clear();
  SetRuleActionHandler(RecordBuiltIn);
  const uint16_t page = RunTransactList(&entry, context);
  SetRuleActionHandler(nullptr);
  return "page " + Number(page) + ", stored " + Number(Value(context, items::wdmBuiltInFunc)) + ", runs " +
         Number(static_cast<int64_t>(g_built_in_calls.size())) + ", scale " + Number(Value(context, items::dmScale));
}

// A free size of A4's size (210 x 297 mm in 1/1200 inch) in landscape:
// the dot items turn with the paper in both DLLs, the public fields only in
// the interface DLL.
std::string ObserveFreeSizeLandscape(Fixture& /*test*/, DriverContext* context) {
  Set(context, items::tdmPaperFreeSizeWidth, 9921);
  Set(context, items::tdmPaperFreeSizeLength, 14031);
  Set(context, items::dmOrientation, 2);
  DEVMODEW* dm = AsDevmode(context->devmode);
  UpdateSourcePaperOriented(256, items::dmPaperSize, context, context->devmode);
  const bool dots_turned = Value(context, items::tdmSrcPaperWidthDot) > Value(context, items::tdmSrcPaperLengthDot);
  return "public " + Number(dm->dmPaperWidth) + " x " + Number(dm->dmPaperLength) +
         (dots_turned ? ", dots turned" : ", dots upright");
}

// The size of the custom paper in use, from its slot (a custom-size paper
// marked with DM_PAPERSIZE): exchanged in landscape by both builds.
std::string ObserveSlotSize(Fixture& /*test*/, DriverContext* context) {
  WCHAR root[MAX_PATH] = {};
  if (GetDataRootFolder(root, MAX_PATH, context) <= 0) return "no data root";
  CreateDirectoryW(root, nullptr);
  InitCustomSizeSlots(context);
  CustomSizeSlot* slots = GetCustomSizeSlots(context);
  if (slots == nullptr) return "no slots";
  slots[0].width = 9921;  // A4's 210 x 297 mm in 1/1200 inch
  slots[0].length = 14031;
  CopyCustomSizeSlotToItems(context, 0);
  if (SaveCustomSize(context, 0) == 0) return "not saved";
  DEVMODEW* dm = AsDevmode(context->devmode);
  dm->dmPaperSize = 384;
  dm->dmFields |= DM_PAPERSIZE;
  std::string sizes;
  for (int64_t orientation : {1, 2}) {
    Set(context, items::dmOrientation, orientation);
    PaperSize size{};
    GetCustomPaperSizeTenthMm(context, &size, 384, 1);
    sizes += (sizes.empty() ? "" : ", ") + Number(size.width) + " x " + Number(size.length);
  }
  return sizes;
}

// The label of the first custom media is its name.
constexpr UINT kCustomMedia1Label = 13708;

// A label of 20 double-byte characters (40 bytes in the ANSI code page 932)
// asked into 32 characters.
std::string ObserveDoubleByteCut(Fixture& /*test*/, DriverContext* context) {
  const AnsiCodePage japanese(932);
  std::u16string name;
  for (char16_t c = u'\u3042'; name.size() < 20; c += 2) name += c;
  SetText(context, items::wdmCustomMedia1Name, name);
  const std::u16string label = Label(context, kCustomMedia1Label, 32);
  const bool prefix = name.compare(0, label.size(), label) == 0;
  return Number(static_cast<int64_t>(label.size())) + " characters" + (prefix ? "" : ", not the name's start");
}

// Under the default code page 1252 a label of 40 characters keeps 31.
std::string ObserveSingleByteCut(Fixture& /*test*/, DriverContext* context) {
  SetText(context, items::wdmCustomMedia1Name, u"abcdefghijklmnopqrstuvwxyzabcdefghijklmn");
  return Narrow(Label(context, kCustomMedia1Label, 32));
}

TEST_F(ConstraintContextBuildTest, SharedFunctionsAnswerAsEachDllBuildsThem) {
  const Difference differences[] = {
      {"UI language of a new context", PrepareLanguages, ObserveLanguages, "help=fr ui=gm", "help= ui=gm"},
      {"installer mark of a new context", PrepareInstallerMark, ObserveInstallerMark, "DrvInstSet 0",
       "DrvInstSet 1"},
      {"drawing objects of a context", nullptr, ObserveDrawingObjects, "none", "none"},
      {"unusable private part of a short DEVMODE", nullptr, ObserveUnusablePrivatePart,
       "own private part, copies 7", "own private part, copies 7"},
      {"common settings block", nullptr, ObserveCommonBlock, "copies 1, applied", "copies 9"},
      {"locks of a local printer", PrepareStoredHeaderFooterLock, ObserveLocalLockLoad,
       "start of document loaded, query not loaded", "start of document not loaded, query not loaded"},
      {"locks of a server's printer", PrepareStoredHeaderFooterLock, ObserveRemoteLockLoad,
       "start of document loaded, query loaded, device capabilities not loaded",
       "start of document loaded, query loaded, device capabilities not loaded"},
      {"job items in a dialog's merge", PrepareJobControl, ObserveJobItems, "PLUGIN", "kept"},
      {"install marks of the utilities", PrepareInstalledUtilities, ObserveInstallMarks, "job merge 1, preview 1",
       "job merge 0, preview 0"},
      {"defaults under locks", PrepareDefaultsLanguages, ObserveDefaults,
       "kept [], language 4/4", "kept [tray colour colour item margin], language 6/6"},
      {"allowed values", nullptr, ObserveAllowedValues, "00001", "11001"},
      {"field checks", nullptr, ObserveFieldChecks, "0010", "1010"},
      {"built-in function assignment", nullptr, ObserveBuiltInAssignment, "page 0, stored 0, runs 1, scale 60",
       "page 0, stored 1, runs 0, scale 60"},
      {"A4 free size in landscape", nullptr, ObserveFreeSizeLandscape, "public 2970 x 2100, dots turned",
       "public 2100 x 2970, dots turned"},
      {"slot size in use", nullptr, ObserveSlotSize, "2100 x 2970, 2970 x 2100", "2100 x 2970, 2970 x 2100"},
      {"double-byte label cut", nullptr, ObserveDoubleByteCut, "20 characters", "15 characters"},
      {"single-byte label cut", nullptr, ObserveSingleByteCut, "abcdefghijklmnopqrstuvwxyzabcde",
       "abcdefghijklmnopqrstuvwxyzabcde"},
  };
  for (const Difference& d : differences) {
    for (DriverDllKind kind : {DriverDllKind::kInterface, DriverDllKind::kConstraint}) {
      const bool constraint = kind == DriverDllKind::kConstraint;
      SCOPED_TRACE(std::string(d.what) + (constraint ? " (constraint DLL)" : " (interface DLL)"));
      const ScopedDllKind dll(kind);
      InstallPrinter();
      if (d.prepare != nullptr) d.prepare(*this);
      ClearContextCaches();
      DriverContext* context = OpenFull();
      ASSERT_NE(context, nullptr);
      EXPECT_EQ(d.observe(*this, context), constraint ? d.constraint_dll : d.interface_dll);
      DestroyDriverContext(context, kReleaseFree);
    }
  }
}

// The cut of an ANSI text: never inside a double-byte character of the
// active ANSI code page, never past the text's end, also when a lead byte is
// followed by the terminator. Under 1252 every byte is a character of its own.
TEST(AnsiTextCutTest, KeepsWholeCharactersUpToTheLimit) {
  struct Case {
    const char* what;
    UINT code_page;
    std::string text;
    size_t limit;
    size_t kept;
  };
  const Case cases[] = {
      {"single bytes within the limit", 932, "abc", 8, 3},
      {"single bytes cut", 932, "abcdef", 4, 4},
      {"pair fits", 932, "a\x82\xA0" "b", 3, 3},
      {"lead byte without room for its trail", 932, "ab\x82\xA0", 3, 2},
      {"pair at the limit", 932, "\x82\xA0\x82\xA2", 4, 4},
      {"upper lead range", 932, "\xE0\x40\xFC\x40", 3, 2},
      {"bytes between the ranges are single", 932, "\xA0\xDF\xFD", 2, 2},
      {"lead byte before the terminator", 932, std::string("ab\x88", 3), 8, 2},
      {"terminator right after a lead byte", 932, std::string("a\x88\0bc", 5), 5, 1},
      {"limit 0", 932, "abc", 0, 0},
      {"1252: a 932 lead byte is a character at the limit", 1252, "ab\x82\xA0", 3, 3},
      {"1252: upper bytes are single", 1252, "\xE0\x40\xFC\x40", 3, 3},
      {"1252: a high byte before the terminator is kept", 1252, std::string("ab\x88", 3), 8, 3},
      {"1252: the cut still stops at the terminator", 1252, std::string("a\x88\0bc", 5), 5, 2},
  };
  const UINT active = GetACP();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(standin::SetAnsiCodePage(c.code_page));
    EXPECT_EQ(CutAnsiTextLength(c.text.c_str(), c.limit), c.kept);
  }
  standin::SetAnsiCodePage(active);
  EXPECT_EQ(CutAnsiTextLength(nullptr, 8), 0u);
}

}  // namespace
}  // namespace tqdx::test
