// The resource modules of a context (the language module named by the
// model's resource name and the UI language, the neutral module), strings
// loaded from them with their label decoration, and the language services.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/language_services.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/resource_modules.h"
#include "code64/common/core/resource_strings.h"
#include "code64/common/devmode/devmode_defaults.h"
#include "code64/common/store/custom_sizes.h"
#include "item_numbers.h"
#include "model_context.h"
#include "platform/user/resources.h"
#include "platform/win32.h"

namespace tqdx::test {
namespace {

namespace fs = std::filesystem;

std::u16string Text(const WCHAR* text) { return text != nullptr ? std::u16string(text) : std::u16string(); }
std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// ---------------------------------------------------------------- module names

class ResourceDllNameTest : public DescribedContextTest {};

// The language module takes the UI language's code in place of the base
// name's last two letters ("us" for a value the table lacks); the neutral one
// the fourth-last letter "C" and the last two "XX". A name that is not a
// bare base of at least four characters with a three-letter extension names
// no module at all.
TEST_F(ResourceDllNameTest, NamesFollowTheLanguageAndRefuseOtherShapes) {
  struct Case {
    const char* name;
    int32_t language;
    const char16_t* language_dll;  // empty: no module
    const char16_t* neutral_dll;
  };
  const Case cases[] = {
      {"TQDXUS.DLL", 1, u"TQDXus.DLL", u"TQCXXX.DLL"},
      {"TQDXUS.DLL", 4, u"TQDXgm.DLL", u"TQCXXX.DLL"},
      {"TQDXUS.DLL", 0, u"TQDXjp.DLL", u"TQCXXX.DLL"},
      {"TQDXUS.DLL", 19, u"TQDXus.DLL", u"TQCXXX.DLL"},  // no row: the fallback
      {"TQDXUS.DLL", 21, u"TQDXca.DLL", u"TQCXXX.DLL"},
      {"ABCD.dll", 6, u"ABfr.dll", u"CBXX.dll"},  // the shortest base
      {"ABC.DLL", 1, u"", u""},
      {"TQDXUS.DL", 1, u"", u""},
      {"TQDXUS.DLLL", 1, u"", u""},
      {"TQDXUS", 1, u"", u""},
      {"TQ.DXUS.DLL", 1, u"", u""},
      {"..\\\\TQDXUS.DLL", 1, u"", u""},
      {"C:TQDXUS.DLL", 1, u"", u""},
      {"sub/TQDXUS.DLL", 1, u"", u""},
      {"TQ*XUS.DLL", 1, u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " language " + std::to_string(c.language));
    Describe(std::string("*FileVersion: 7.82\n*UIResDLLName: \"") + c.name + "\"\n");
    SetItemValue(context_, items::tdmLanguageID, static_cast<ItemValue>(c.language));
    const std::u16string language_dll = Text(GetResourceDllPath(context_));
    EXPECT_EQ(Text(FindFileNamePart(language_dll.c_str())), c.language_dll);
    const std::u16string neutral_dll = Text(GetNeutralResourceDllPath(context_));
    EXPECT_EQ(Text(FindFileNamePart(neutral_dll.c_str())), c.neutral_dll);
    if (c.language_dll[0] != 0) {
      EXPECT_EQ(language_dll, Text(GetDriverDirectory(context_)) + c.language_dll);
    } else {
      EXPECT_EQ(GetResourceModule(context_), nullptr);
      EXPECT_EQ(GetNeutralResourceModule(context_), nullptr);
    }
  }
}

// ---------------------------------------------------------------- the model's modules

class ResourceModuleTest : public ModelPrinterTest {
 protected:
  void SetUp() override {
    ModelPrinterTest::SetUp();
    SetUpModelPrinter(u"Resource Printer");
    SetLanguage(1);
    SetItemValue(context_, items::tdmDspUnit, 0);
  }

  void SetLanguage(int32_t language) {
    SetItemValue(context_, items::tdmLanguageID, static_cast<ItemValue>(language));
  }

  std::u16string Load(UINT id, bool decorate, int capacity = 256) {
    std::u16string buffer(static_cast<size_t>(capacity), u'#');
    LoadResourceString(context_, id, buffer.data(), capacity, decorate ? 1 : 0);
    const size_t length = std::char_traits<char16_t>::length(buffer.c_str());
    EXPECT_LT(length, static_cast<size_t>(capacity)) << "not terminated within the capacity";
    return buffer.substr(0, length);
  }

  // The host path of a module of the driver directory.
  std::string ModuleHost(const std::u16string& file) {
    return HostPath(Text(GetDriverDirectory(context_)) + file);
  }

  void SetItemTextOf(ItemNumber item, const std::u16string& text) {
    ItemDescriptor* descriptor = FindItem(context_, item);
    ASSERT_NE(descriptor, nullptr);
    ASSERT_TRUE(SetItemText(context_, descriptor, text.c_str()));
  }
};

// Strings come from the module of the current language, cut to the
// capacity; an id the module lacks is empty. A change of language takes the
// other language's module; each module is loaded once and kept.
TEST_F(ResourceModuleTest, StringsComeFromTheModuleOfTheCurrentLanguage) {
  struct Case {
    int32_t language;
    UINT id;
    int capacity;
    const char16_t* text;
  };
  const Case cases[] = {
      {1, 29, 256, u"Output tray 1"},
      {1, 29, 7, u"Output"},  // capacity - 1 characters
      {1, 29, 1, u""},
      {1, 153, 256, u"mm"},
      {1, 65500, 256, u""},  // not in the module
      {1, 65535, 256, u""},  // not in the module
      {4, 29, 256, u"Ausgabefach 1"},
      {4, 154, 256, u"Zoll"},
      {19, 29, 256, u"Output tray 1"},  // no row: the "us" module
      {6, 29, 256, u""},                // no "fr" module installed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("language " + std::to_string(c.language) + " id " + std::to_string(c.id));
    SetLanguage(c.language);
    EXPECT_EQ(Load(c.id, false, c.capacity), c.text);
  }

  SetLanguage(1);
  HMODULE language = GetResourceModule(context_);
  ASSERT_NE(language, nullptr);
  EXPECT_EQ(GetResourceModule(context_), language);
  HMODULE neutral = GetNeutralResourceModule(context_);
  ASSERT_NE(neutral, nullptr);
  EXPECT_EQ(GetNeutralResourceModule(context_), neutral);
  EXPECT_NE(neutral, language);
  FreeResourceModules(context_);
  EXPECT_EQ(context_->resource_dll, nullptr);
  EXPECT_EQ(context_->neutral_resource_dll, nullptr);
  EXPECT_EQ(Load(29, false), u"Output tray 1");  // loaded again on the next use
}

// A missing module gives empty text (and no decoration), and is looked for
// again at the next call: installing it later is enough.
TEST_F(ResourceModuleTest, MissingModuleIsRetriedAtTheNextCall) {
  FreeResourceModules(context_);
  const std::string host = ModuleHost(u"TQDXUS.DLL");
  const std::string aside = host + ".aside";
  fs::rename(host, aside);
  EXPECT_EQ(GetResourceModule(context_), nullptr);
  EXPECT_EQ(Load(29, false), u"");
  EXPECT_EQ(Load(29, true), u"");  // no ":" without the module
  EXPECT_EQ(Load(153, true), u"");

  fs::rename(aside, host);
  EXPECT_NE(GetResourceModule(context_), nullptr);
  EXPECT_EQ(Load(29, false), u"Output tray 1");

  // A file that is not a resource module is refused, and retried too.
  FreeResourceModules(context_);
  fs::rename(host, aside);
  { std::FILE* f = std::fopen(host.c_str(), "wb"); ASSERT_NE(f, nullptr); std::fputs("MZ not a module", f); std::fclose(f); }
  EXPECT_EQ(GetResourceModule(context_), nullptr);
  fs::remove(host);
  fs::rename(aside, host);
  EXPECT_EQ(Load(29, false), u"Output tray 1");
}

// Within a miss scope of the context, a module found missing is not looked
// for again in the same language; another language is, and so is the same
// one once the scope ends (the module installed meanwhile is then found).
TEST_F(ResourceModuleTest, MissScopeLooksForAMissingModuleOncePerLanguage) {
  FreeResourceModules(context_);
  const std::string host = ModuleHost(u"TQDXUS.DLL");
  const std::string aside = host + ".aside";
  fs::rename(host, aside);
  {
    const ResourceModuleMissScope once(context_);
    EXPECT_EQ(Load(29, false), u"");
    fs::rename(aside, host);
    EXPECT_EQ(Load(29, false), u"") << "not looked for again in the scope";
    SetLanguage(4);
    EXPECT_EQ(Load(29, false), u"Ausgabefach 1") << "another language is looked for";
    SetLanguage(1);
    EXPECT_EQ(Load(29, false), u"") << "the language found missing stays missing in the scope";
  }
  EXPECT_EQ(Load(29, false), u"Output tray 1") << "looked for again after the scope";

  // Another context's scope does not answer for this one.
  FreeResourceModules(context_);
  fs::rename(host, aside);
  {
    const ResourceModuleMissScope other(nullptr);
    EXPECT_EQ(Load(29, false), u"");
    fs::rename(aside, host);
    EXPECT_EQ(Load(29, false), u"Output tray 1");
  }
}

// The work section's defaults, set up at every context build, look for a
// missing language module once for the whole run, and no longer: the module
// copied into the driver directory behind the driver's back after such a
// run is found by the next string and the next run.
TEST_F(ResourceModuleTest, WorkSectionDefaultsTakeAModuleInstalledAfterARunWithoutIt) {
  FreeResourceModules(context_);
  const std::string host = ModuleHost(u"TQDXUS.DLL");
  const std::string aside = host + ".aside";
  fs::rename(host, aside);
  SetWorkSectionDefaults(context_);
  EXPECT_EQ(context_->resource_dll, nullptr);
  EXPECT_EQ(Load(29, false), u"");

  fs::copy_file(aside, host);
  EXPECT_EQ(Load(29, false), u"Output tray 1");
  FreeResourceModules(context_);
  SetWorkSectionDefaults(context_);
  EXPECT_NE(context_->resource_dll, nullptr);
  fs::remove(aside);
}

// ---------------------------------------------------------------- decoration

// Each decoration kind on the installed modules, in both units and with the
// decimal comma of the "gm" language.
TEST_F(ResourceModuleTest, LabelDecorationKinds) {
  SetItemTextOf(items::wdmPrintPostTray1Name, u"Finisher");
  SetItemTextOf(items::wdmPrintPostTray9Name, u"Stacker");
  CustomSizeSlot* slots = GetCustomSizeSlots(context_);
  ASSERT_NE(slots, nullptr);
  std::strcpy(slots[1].size_name, "Poster");
  slots[1].width = 12000;  // 10 inch, 254.0 mm (1/1200 inch)
  slots[1].length = 6000;  // 5 inch
  SetItemValueMapped(context_, items::tdmPaperFreeSizeWidth, 6000);
  SetItemValueMapped(context_, items::tdmPaperFreeSizeLength, 12000);
  ASSERT_EQ(GetItemValueMapped(context_, items::tdmPaperFreeSizeWidth), 6000u);
  ASSERT_EQ(GetItemValueMapped(context_, items::tdmPaperFreeSizeLength), 12000u);

  struct Case {
    int32_t language;
    int32_t unit;  // 0 metric, 1 inch
    UINT id;
    bool decorate;
    const char16_t* text;
  };
  const Case cases[] = {
      {1, 0, 29, true, u"Output tray 1:Finisher"},         // kind 1, all three runs
      {1, 0, 821, true, u"Output tray 9:Stacker"},
      {1, 0, 50025, true, u"Output tray 9:Stacker"},
      {1, 0, 29, false, u"Output tray 1"},                  // only when asked
      {1, 0, 110, true, u"Poster (254.0 x 127.0 mm)"},        // kind 2, slot 1: the name replaces the label
      {1, 1, 110, true, u"Poster (10.00 x 5.00 inch)"},
      {4, 0, 110, true, u"Poster (254,0 x 127,0 mm)"},        // decimal comma
      {1, 0, 752, true, u"Paper size (127.0 x 254.0 mm)"},    // kind 2, two items appended
      {4, 1, 13379, true, u"Papierformat (5,00 x 10,00 Zoll)"},
      {1, 0, 153, true, u"mm"},                             // kind 3: the current unit's name
      {1, 0, 154, true, u"mm"},
      {1, 1, 153, true, u"inch"},
      {4, 1, 153, true, u"Zoll"},
      {1, 0, 565, true, u"Colour profile 1"},               // kind 4: no module rewrites it
      {1, 0, 13273, true, u"Length (0 to 0)"},              // kind 5 without limits
      {1, 1, 13275, true, u"Width (0.00 to 0.00)"},
      {4, 0, 13273, true, u"L\u00e4nge (0 bis 0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("language " + std::to_string(c.language) + " unit " + std::to_string(c.unit) + " id " +
                 std::to_string(c.id));
    SetLanguage(c.language);
    SetItemValue(context_, items::tdmDspUnit, static_cast<ItemValue>(c.unit));
    EXPECT_EQ(Load(c.id, c.decorate), c.text);
  }
}

// A decorated label is cut to the buffer like any other string.
TEST_F(ResourceModuleTest, DecoratedTextIsCutToTheCapacity) {
  SetItemTextOf(items::wdmPrintPostTray1Name, u"Finisher");
  for (int capacity : {1, 2, 14, 15, 16, 22, 23, 24}) {
    SCOPED_TRACE(capacity);
    const std::u16string whole = u"Output tray 1:Finisher";
    EXPECT_EQ(Load(29, true, capacity), whole.substr(0, static_cast<size_t>(capacity - 1)));
  }
}

// A limits label is a format of the module's text: only its first two "%s"
// are filled, "%%" is one "%", and nothing else in the text reaches for an
// argument.
TEST_F(ResourceModuleTest, LimitsFormatFillsOnlyTwoTextArguments) {
  HMODULE module = GetResourceModule(context_);
  ASSERT_NE(module, nullptr);
  struct Case {
    const char16_t* format;
    const char16_t* text;
  };
  const Case cases[] = {
      {u"%s-%s", u"0-0"},
      {u"%s %d %s %s %n %x", u"0 %d 0 %s %n %x"},
      {u"100%% %s", u"100% 0"},
      {u"%", u"%"},
      {u"no arguments", u"no arguments"},
      {u"%s%s%s%s%s%s", u"00%s%s%s%s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.format));
    ASSERT_TRUE(standin::AddStringResource(module, 13274, c.format));
    EXPECT_EQ(Load(13274, true), c.text);
    EXPECT_EQ(Load(13274, false), c.format);
  }
}

// The decoration table: 89 rows, ended by id 0, each id decorated once,
// kinds 1 to 7, and the tray and custom-media rows bound to their items in
// order.
TEST(LabelDecorationTableTest, RowsAsTheLabelsNeedThem) {
  int count = 0;
  const LabelDecorationRow* rows = GetLabelDecorationTable(&count);
  ASSERT_EQ(count, 89);
  EXPECT_EQ(rows[count].string_id, 0);
  int per_kind[8] = {};
  for (int i = 0; i < count; ++i) {
    SCOPED_TRACE(rows[i].string_id);
    ASSERT_GE(rows[i].kind, 1);
    ASSERT_LE(rows[i].kind, 7);
    ++per_kind[rows[i].kind];
    for (int j = 0; j < i; ++j) EXPECT_NE(rows[j].string_id, rows[i].string_id);
  }
  EXPECT_EQ(per_kind[1], 27);
  EXPECT_EQ(per_kind[2], 14);
  EXPECT_EQ(per_kind[3], 2);
  EXPECT_EQ(per_kind[4], 16);
  EXPECT_EQ(per_kind[5], 4);
  EXPECT_EQ(per_kind[6], 16);
  EXPECT_EQ(per_kind[7], 10);
  struct Bound {
    int32_t id;
    int32_t item;
  };
  for (const Bound& b : {Bound{29, items::wdmPrintPostTray1Name}, Bound{37, items::wdmPrintPostTray9Name},
                         Bound{813, items::wdmPrintPostTray1Name}, Bound{50025, items::wdmPrintPostTray9Name},
                         Bound{13708, items::wdmCustomMedia1Name}, Bound{13723, items::wdmCustomMedia16Name},
                         Bound{752, items::tdmPaperFreeSizeWidth}, Bound{13383, items::tdmPrintFreeSizeWidth},
                         Bound{109, 0}, Bound{118, 0}}) {
    SCOPED_TRACE(b.id);
    const LabelDecorationRow* row = nullptr;
    for (int i = 0; i < count && row == nullptr; ++i) {
      if (rows[i].string_id == b.id) row = &rows[i];
    }
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->item, b.item);
  }
}

// ---------------------------------------------------------------- language services

TEST(LanguageServicesTest, ValuesCodesAndWindowsIds) {
  struct Code {
    const char16_t* code;
    int32_t value;
    const char16_t* normalised;
  };
  for (const Code& c : {Code{u"fr", 6, u"fr"}, Code{u"FR", 6, u"fr"}, Code{u"Gm", 4, u"gm"}, Code{u"jp", 0, u"jp"},
                        Code{u"ca", 21, u"ca"}, Code{u"xx", 1, u"us"}, Code{u"f", 1, u"us"}, Code{u"", 1, u"us"},
                        Code{nullptr, 1, u"us"}}) {
    SCOPED_TRACE(c.code != nullptr ? Narrow(c.code) : "null");
    EXPECT_EQ(GetLanguageByCode(c.code), c.value);
    EXPECT_EQ(Text(NormalizeLanguageCode(c.code)), c.normalised);
  }
  struct Value {
    int32_t value;
    const char16_t* code;
    int32_t known;
    uint8_t primary;
    uint16_t sub;
  };
  for (const Value& v : {Value{0, u"jp", 1, 0x11, 0}, Value{1, u"us", 1, 0x09, 0}, Value{15, u"ru", 1, 0x19, 0},
                         Value{16, u"cs", 1, 0x04, 2}, Value{17, u"ct", 1, 0x04, 1}, Value{19, u"us", 0, 0, 0},
                         Value{22, u"us", 0, 0, 0}, Value{-1, u"us", 0, 0, 0}, Value{0x10004, u"us", 0, 0x07, 0}}) {
    SCOPED_TRACE(v.value);
    EXPECT_EQ(Text(GetLanguageCodeByValue(v.value)), v.code);
    EXPECT_EQ(IsKnownLanguage(v.value), v.known);
    uint16_t sub = 0xABCD;
    EXPECT_EQ(GetLanguageLangIds(v.value, &sub), v.primary);  // by the value's low byte
    EXPECT_EQ(sub, v.sub);
    EXPECT_EQ(GetLanguagePrimaryLangId(v.value), v.primary);
  }
}

class HelpFileLanguageTest : public ModelPrinterTest {};

// The help file's two letters before its extension name the language, in
// either case; other names give "us".
TEST_F(HelpFileLanguageTest, LanguageOfTheHelpFileNames) {
  SetUpModelPrinter(u"Help Printer");
  struct Case {
    const char16_t* name;
    int32_t value;
    const char16_t* code;
  };
  const Case cases[] = {
      {u"ABCDEFfr.CHM", 6, u"fr"}, {u"ABCDEFFR.CHM", 6, u"fr"}, {u"ABCDEFxx.CHM", 1, u"us"},
      {u"f.CHM", 1, u"us"},        {u"NODOT", 1, u"us"},        {u"C:\\help\\TQDXGM.CHM", 4, u"gm"},
      {u"C:\\gm.x\\A.CHM", 1, u"us"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.name));
    std::u16string value = c.name;
    ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(u"HelpFileName"), REG_SZ,
                              reinterpret_cast<LPBYTE>(value.data()),
                              static_cast<DWORD>((value.size() + 1) * sizeof(WCHAR))),
              ERROR_SUCCESS);
    EXPECT_EQ(GetLanguageFromHelpFileName(context_), c.value);
    EXPECT_EQ(Text(GetLanguageCodeFromHelpFileName(context_)), c.code);
  }
  DeletePrinterDataW(printer_, const_cast<LPWSTR>(u"HelpFileName"));
  EXPECT_EQ(GetLanguageFromHelpFileName(context_), 1);
  EXPECT_EQ(Text(GetLanguageCodeFromHelpFileName(context_)), u"us");

  // The installed driver's help file.
  HANDLE german = InstallTestPrinter(u"German Help Printer", u"TQDXGM.CHM");
  ASSERT_NE(german, nullptr);
  DriverContext* context = OpenModelContext(german);
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(GetLanguageFromDriverHelpFile(context), 4);
  EXPECT_EQ(Text(GetLanguageCodeFromDriverHelpFile(context)), u"gm");
  DestroyDriverContext(context, kReleaseFree);
  ClosePrinter(german);
}

}  // namespace
}  // namespace tqdx::test
