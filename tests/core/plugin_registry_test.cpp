// The plug-in registry: the list read from the registry and "TQDXPLUG.ini"
// (order, one entry per id, limits, install paths kept in the driver
// directory, memory failures), the watermark plug-in's enabled state and
// path, the UI-control probe against copies of the stand-in plug-in, the
// merge that runs both, and "QCapability".
#include "code64/common/store/plugin_registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "code64/common/core/item_access.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/store/devmode_setup.h"
#include "item_numbers.h"
#include "model_context.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/modules.h"
#include "plugin_test_support.h"
#include "printer_data.h"

namespace tqdx::test {
namespace {

using namespace std::string_literals;

std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// What a test expects of one entry; a null text is an absent one.
struct Expected {
  const char* id;
  const char* name;
  const char* install_path;
  uint32_t force_raw;
  uint32_t per_printer;
};

std::string Show(const char* text) { return text == nullptr ? "<none>" : text; }

void ExpectList(const PluginList* list, const std::vector<Expected>& expected) {
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count, expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    const PluginEntry* entry = list->entries[i];
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(Show(entry->id), Show(expected[i].id));
    EXPECT_EQ(Show(entry->name), Show(expected[i].name));
    EXPECT_EQ(Show(entry->install_path), Show(expected[i].install_path));
    EXPECT_EQ(entry->force_raw, expected[i].force_raw);
    EXPECT_EQ(entry->per_printer, expected[i].per_printer);
  }
}

class PluginRegistryTest : public ModelPrinterTest {
 protected:
  void SetUp() override {
    ModelPrinterTest::SetUp();
    SetUpModelPrinter(u"Plugin Printer");
    directory_ = PrinterDriverDirectory(printer_);
    ansi_directory_ = Narrow(directory_.substr(0, directory_.size() - 1));
  }
  void TearDown() override {
    ResetModelFeaturesForTesting();
    ModelPrinterTest::TearDown();
  }

  void WriteListFile(const std::string& text) { WriteMachineFile(directory_ + u"TQDXPLUG.ini", text); }
  PluginList* Read(const char* category) { return ReadPluginList(category, ansi_directory_.c_str()); }
  std::string InDirectory(const std::string& relative) const { return ansi_directory_ + "\\" + relative; }

  std::u16string directory_;      // with its trailing "\"
  std::string ansi_directory_;    // without it
};

// ---------------------------------------------------------------- the list

// Registry plug-ins come first, in enumeration order, then the list file's
// ids in "PluginID%d" order; an id in both places (in another case) or
// twice in the file is listed once, from the first place it appears.
TEST_F(PluginRegistryTest, TheRegistryComesFirstAndEachIdIsListedOnce) {
  RegisterPlugin({u"UIControl", u"com.a", u"Plug A", u"C:\\Plugins\\a.dll", 1, 2});
  RegisterPlugin({u"UIControl", u"Com.B", std::nullopt, std::nullopt, std::nullopt, std::nullopt});
  RegisterPlugin({u"FawroUI", u"other.category", u"Elsewhere", u"C:\\x.dll", 0, 0});
  WriteListFile(
      "[UIControl]\r\nCount=5\r\nPluginID0=COM.A\r\nPluginID2=local.c\r\nPluginID3=LOCAL.C\r\nPluginID4=local.d\r\n"
      "[COM.A]\r\nName=From the file\r\nInstallPath=a.dll\r\n"
      "[local.c]\r\nName=Plug C\r\nInstallPath=sub\\c.dll\r\nForceRAW=1\r\nPerPrinter=7\r\n"
      "[local.d]\r\n");
  PluginList* list = Read(kUiControlPluginCategory);
  ExpectList(list, {
                       {"com.a", "Plug A", "C:\\Plugins\\a.dll", 1, 2},
                       {"Com.B", nullptr, nullptr, 0, 0},
                       {"local.c", "Plug C", InDirectory("sub\\c.dll").c_str(), 1, 7},
                       // Without "InstallPath" the directory itself, which does not load.
                       {"local.d", nullptr, InDirectory("").c_str(), 0, 0},
                   });
  FreePluginList(list);
}

TEST_F(PluginRegistryTest, EachSourceAloneGivesItsPluginsAndNeitherGivesNone) {
  struct Case {
    const char* name;
    bool registry;
    std::string list_file;
    const char* category;
    std::vector<const char*> ids;  // empty: no list
  };
  const Case cases[] = {
      {"registry only", true, "", "UIControl", {"reg.one"}},
      {"list file only", false, "[UIControl]\r\nCount=1\r\nPluginID0=file.one\r\n", "UIControl", {"file.one"}},
      {"another category", true, "[UIControl]\r\nCount=1\r\nPluginID0=file.one\r\n", "FawroUI", {}},
      {"a count of 0", false, "[UIControl]\r\nCount=0\r\nPluginID0=file.one\r\n", "UIControl", {}},
      {"a negative count", false, "[UIControl]\r\nCount=-3\r\nPluginID0=file.one\r\n", "UIControl", {}},
      {"no id within the count", false, "[UIControl]\r\nCount=2\r\nPluginID5=file.one\r\n", "UIControl", {}},
      // A count beyond any list is cut, never walked to its end.
      {"a huge count", false, "[UIControl]\r\nCount=2147483647\r\nPluginID0=file.one\r\n", "UIControl",
       {"file.one"}},
      // An id is its text up to a NUL the file holds; an empty one is none.
      {"NULs in ids", false, "[UIControl]\r\nCount=2\r\nPluginID0=\0\0x\r\nPluginID1=file.one\0two\r\n"s,
       "UIControl", {"file.one"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.registry) RegisterPlugin({u"UIControl", u"reg.one", std::nullopt, std::nullopt, std::nullopt, std::nullopt});
    WriteListFile(c.list_file);
    PluginList* list = Read(c.category);
    if (c.ids.empty()) {
      EXPECT_EQ(list, nullptr);
    } else {
      ASSERT_NE(list, nullptr);
      ASSERT_EQ(list->count, c.ids.size());
      for (size_t i = 0; i < c.ids.size(); ++i) EXPECT_STREQ(list->entries[i]->id, c.ids[i]);
    }
    FreePluginList(list);
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\ORVEX\\TqdxPlugins\\UIControl", 0, KEY_ALL_ACCESS, &key) ==
        ERROR_SUCCESS) {
      RegDeleteKeyW(key, u"reg.one");
      RegCloseKey(key);
    }
  }
  EXPECT_EQ(ReadPluginList(nullptr, ansi_directory_.c_str()), nullptr);
  EXPECT_EQ(ReadPluginList(kUiControlPluginCategory, nullptr), nullptr);
  FreePluginList(nullptr);
  FreeNameList(nullptr);
}

// A list-file install path is taken below the driver directory only.
TEST_F(PluginRegistryTest, AListFileInstallPathStaysInTheDriverDirectory) {
  struct Case {
    std::string install_path;
    bool kept;
  };
  const Case cases[] = {
      {"wm.dll", true},
      {"sub\\wm.dll", true},
      {"sub/wm.dll", true},
      {"..\\evil.dll", false},
      {"sub\\..\\..\\evil.dll", false},
      {"../evil.dll", false},
      {"C:\\Windows\\evil.dll", false},
      {"wm.dll:stream", false},
      {"\\evil.dll", false},
      {"/evil.dll", false},
      {"\\\\server\\share\\evil.dll", false},
      {std::string(250, 'p'), false},  // too long once the directory is in front
      {std::string(251, 'p'), false},  // longer than any text taken
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.install_path);
    WriteListFile("[UIControl]\r\nCount=1\r\nPluginID0=file.one\r\n[file.one]\r\nInstallPath=" + c.install_path +
                  "\r\n");
    PluginList* list = Read(kUiControlPluginCategory);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count, 1u);
    EXPECT_EQ(Show(list->entries[0]->install_path), c.kept ? InDirectory(c.install_path) : "<none>");
    FreePluginList(list);
  }
}

// Ids, names and paths of more than 250 characters are not taken.
TEST_F(PluginRegistryTest, TextsOfMoreThan250CharactersAreNotTaken) {
  const std::u16string id250(250, u'i');
  const std::u16string id251(251, u'j');
  const std::u16string name250 = u"N" + std::u16string(249, u'n');
  const std::u16string name251 = u"M" + std::u16string(250, u'm');
  RegisterPlugin({u"UIControl", id251, std::nullopt, std::nullopt, std::nullopt, std::nullopt});
  RegisterPlugin({u"UIControl", u"reg.long", name251, u"C:\\" + std::u16string(248, u'x'), std::nullopt, 5});
  RegisterPlugin({u"UIControl", u"reg.short", name250, u"C:\\" + std::u16string(247, u'x'), std::nullopt, std::nullopt});
  WriteListFile("[UIControl]\r\nCount=3\r\nPluginID0=" + Narrow(id250) + "\r\nPluginID1=" + Narrow(id251) +
                "\r\nPluginID2=file.named\r\n[file.named]\r\nName=" + Narrow(name251) + "\r\n");
  PluginList* list = Read(kUiControlPluginCategory);
  const std::string long_path = "C:\\" + std::string(247, 'x');
  ExpectList(list, {
                       {"reg.long", nullptr, nullptr, 0, 5},
                       {"reg.short", Narrow(name250).c_str(), long_path.c_str(), 0, 0},
                       {Narrow(id250).c_str(), nullptr, InDirectory("").c_str(), 0, 0},
                       {"file.named", nullptr, InDirectory("").c_str(), 0, 0},
                   });
  FreePluginList(list);
}

// Whichever allocation fails, the answer is no list or the whole list, and
// nothing is left behind.
TEST_F(PluginRegistryTest, AFailedAllocationAnswersNoListAndLeaksNothing) {
  RegisterPlugin({u"UIControl", u"reg.one", u"One", u"C:\\one.dll", 1, 0});
  WriteListFile("[UIControl]\r\nCount=2\r\nPluginID0=file.one\r\nPluginID1=file.two\r\n"
                "[file.one]\r\nName=Two\r\nInstallPath=one.dll\r\n");
  FreePluginList(Read(kUiControlPluginCategory));  // the file is parsed once
  const std::vector<std::string> all = {"reg.one", "file.one", "file.two"};
  bool completed = false;
  for (int successes = 0; successes < 200 && !completed; ++successes) {
    SCOPED_TRACE(successes);
    const long before = standin::LiveHeapBlocks();
    standin::InjectAllocationFailure(successes);
    PluginList* list = Read(kUiControlPluginCategory);
    standin::InjectAllocationFailure(-1);
    if (list != nullptr) {
      // A list that came back holds its entries in order; an ini read that
      // lost its section buffer to the failure leaves ids of the file out.
      size_t next = 0;
      for (uint32_t i = 0; i < list->count; ++i) {
        while (next < all.size() && all[next] != list->entries[i]->id) ++next;
        EXPECT_LT(next, all.size()) << list->entries[i]->id;
      }
      completed = list->count == all.size();
    }
    FreePluginList(list);
    EXPECT_EQ(standin::LiveHeapBlocks(), before);
  }
  EXPECT_TRUE(completed);
}

// The graphics DLL's filter names end with a null slot that the count
// includes; every slot is freed.
TEST_F(PluginRegistryTest, FreeNameListFreesEverySlotTheCountCovers) {
  const long before = standin::LiveHeapBlocks();
  auto* list = static_cast<NameList*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(NameList)));
  list->count = 3;
  list->names = static_cast<char**>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, 3 * sizeof(char*)));
  list->names[0] = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, 8));
  list->names[1] = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, 8));
  FreeNameList(list);
  EXPECT_EQ(standin::LiveHeapBlocks(), before);
}

// ---------------------------------------------------------------- watermark plug-in

TEST_F(PluginRegistryTest, TheWatermarkIdMustBeAmongThePrintersEnabledIds) {
  struct Case {
    const char* name;
    std::vector<std::u16string> ids;
    std::optional<DWORD> count;  // written over the ids' count
    int32_t enabled;
  };
  const std::u16string watermark = Utf16(kWatermarkPluginId);
  const Case cases[] = {
      {"no ids", {}, std::nullopt, 0},
      {"the second id", {u"other.plugin", watermark}, std::nullopt, 1},
      {"in another case", {u"COM.ORVEX.TQDX.WATERMARK"}, std::nullopt, 0},
      {"beyond the count", {u"other.plugin", watermark}, 1, 0},
      {"a count beyond the ids", {watermark}, 0x7FFFFFFF, 1},
      {"an id that cannot be read ends the search", {u"other.plugin", std::u16string(140, u'x'), watermark},
       std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int n = 0; n < 4; ++n) DeletePrinterData(printer_, (u"PluginID" + Utf16(std::to_string(n))).c_str());
    DeletePrinterData(printer_, u"PluginIDCount");
    if (!c.ids.empty()) EnablePluginIds(printer_, c.ids);
    if (c.count) SetPrinterDataNumber(printer_, u"PluginIDCount", *c.count);
    EXPECT_EQ(IsWatermarkPluginEnabled(context_), c.enabled);
  }
}

// The first entry of the watermark id decides, wherever it stands in the
// category and whichever case it is written in.
TEST_F(PluginRegistryTest, TheWatermarkPathIsTheFirstEntryOfItsId) {
  struct Case {
    const char* name;
    std::vector<RegisteredPlugin> registered;
    std::string list_file;
    int32_t found;
    std::string path;
  };
  const std::u16string watermark = Utf16(kWatermarkPluginId);
  const Case cases[] = {
      {"not listed", {}, "", 0, ""},
      {"the second registry entry",
       {{u"FawroUI", u"a.first", std::nullopt, u"C:\\first.dll", std::nullopt, std::nullopt},
        {u"FawroUI", watermark, std::nullopt, u"C:\\Plugins\\wm.dll", std::nullopt, std::nullopt}},
       "",
       1,
       "C:\\Plugins\\wm.dll"},
      {"after a registry entry, in the list file",
       {{u"FawroUI", u"a.first", std::nullopt, u"C:\\first.dll", std::nullopt, std::nullopt}},
       "[FawroUI]\r\nCount=1\r\nPluginID0=COM.ORVEX.TQDX.Watermark\r\n[COM.ORVEX.TQDX.Watermark]\r\nInstallPath=wm.dll\r\n",
       1,
       "wm.dll"},
      {"registered without a path, listed with one",
       {{u"FawroUI", watermark, std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
       "[FawroUI]\r\nCount=1\r\nPluginID0=com.orvex.tqdx.watermark\r\n[com.orvex.tqdx.watermark]\r\nInstallPath=wm.dll\r\n",
       0,
       ""},
      {"listed with a path that leaves the directory", {},
       "[FawroUI]\r\nCount=1\r\nPluginID0=com.orvex.tqdx.watermark\r\n[com.orvex.tqdx.watermark]\r\nInstallPath=..\\wm.dll\r\n",
       0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\ORVEX\\TqdxPlugins\\FawroUI", 0, KEY_ALL_ACCESS, &key) ==
        ERROR_SUCCESS) {
      RegDeleteKeyW(key, u"a.first");
      RegDeleteKeyW(key, watermark.c_str());
      RegCloseKey(key);
    }
    for (const RegisteredPlugin& plugin : c.registered) RegisterPlugin(plugin);
    WriteListFile(c.list_file);
    char path[MAX_PATH];
    std::memset(path, 'z', sizeof(path));
    EXPECT_EQ(FindWatermarkPluginPath(context_, path), c.found);
    EXPECT_EQ(FindWatermarkPluginPath(context_, nullptr), c.found);
    if (c.found != 0) {
      const std::string expected = c.path.find(':') != std::string::npos ? c.path : InDirectory(c.path);
      EXPECT_EQ(std::string(path), expected);
    }
  }
}

// ---------------------------------------------------------------- UI-control plug-ins

class UiControlProbeTest : public PluginRegistryTest {
 protected:
  void SetUp() override {
    PluginRegistryTest::SetUp();
    for (const char16_t* file : {u"UICTRL1.DLL", u"UICTRL2.DLL", u"UICTRL3.DLL"}) {
      InstallModuleAt(TQDX_TQUICTRL_PATH, directory_ + file);
    }
  }
  // The copies the list file names, in order.
  void ListPlugins(const std::vector<std::string>& files) {
    std::string text = "[UIControl]\r\nCount=" + std::to_string(files.size()) + "\r\n";
    for (size_t i = 0; i < files.size(); ++i) text += "PluginID" + std::to_string(i) + "=ui." + std::to_string(i) + "\r\n";
    for (size_t i = 0; i < files.size(); ++i) {
      text += "[ui." + std::to_string(i) + "]\r\nInstallPath=" + files[i] + "\r\n";
    }
    WriteListFile(text);
  }
  static std::u16string Key(const char* file) { return UiControlStandinKey(Utf16(file)); }
  ItemValue Value(ItemNumber item) { return GetItemValue(context_, item); }
};

// Each capability is asked until one plug-in reports it; every plug-in that
// opened is closed, every table given back and every module freed.
TEST_F(UiControlProbeTest, EachCapabilityIsAskedUntilAPluginReportsIt) {
  struct Plugin {
    DWORD capabilities = 0;
    DWORD open_status = 1;
    DWORD interface_status = 1;
  };
  struct Case {
    const char* name;
    std::vector<std::string> files;  // as listed; a missing file is skipped
    std::vector<Plugin> plugins;     // of UICTRL1, UICTRL2
    std::vector<std::string> calls;  // of UICTRL1, UICTRL2
    ItemValue copy_guard;
    ItemValue watermark;
  };
  const Case cases[] = {
      {"copy guard first, both second",
       {"UICTRL1.DLL", "UICTRL2.DLL"},
       {{1}, {3}},
       {"get:256,open,query:1,query:2,close,dispose", "get:256,open,query:2,close,dispose"},
       1,
       1},
      {"both first", {"UICTRL1.DLL", "UICTRL2.DLL"}, {{3}, {3}},
       {"get:256,open,query:1,query:2,close,dispose", "get:256,open,close,dispose"}, 1, 1},
      {"the first does not open", {"UICTRL1.DLL", "UICTRL2.DLL"}, {{3, 0}, {2}},
       {"get:256,open,dispose", "get:256,open,query:1,query:2,close,dispose"}, 0, 1},
      {"the first gives no interface", {"UICTRL1.DLL", "UICTRL2.DLL"}, {{3, 1, 0}, {1}},
       {"get:256", "get:256,open,query:1,query:2,close,dispose"}, 1, 0},
      {"a missing DLL is skipped", {"missing.dll", "UICTRL2.DLL"}, {{3}, {3}},
       {"", "get:256,open,query:1,query:2,close,dispose"}, 1, 1},
      {"none reports", {"UICTRL1.DLL"}, {{0}, {0}}, {"get:256,open,query:1,query:2,close,dispose", ""}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (size_t i = 0; i < 2; ++i) {
      const std::u16string key = Key(i == 0 ? "UICTRL1.DLL" : "UICTRL2.DLL");
      ClearStandinRecord(key, u"Calls");
      SetStandinDword(key, u"Capabilities", c.plugins[i].capabilities);
      SetStandinDword(key, u"OpenStatus", c.plugins[i].open_status);
      SetStandinDword(key, u"GetInterfaceStatus", c.plugins[i].interface_status);
    }
    ListPlugins(c.files);
    SetItemValue(context_, items::tdmFuncSelectCopyProtect, 1);
    SetItemValue(context_, items::tdmFuncSelectWaterMark, 1);
    ProbeUiControlPlugins(context_);
    EXPECT_EQ(StandinText(Key("UICTRL1.DLL"), u"Calls"), c.calls[0]);
    EXPECT_EQ(StandinText(Key("UICTRL2.DLL"), u"Calls"), c.calls[1]);
    EXPECT_EQ(Value(items::tdmFunc2SelectUICtrlCopyGuard), c.copy_guard);
    EXPECT_EQ(Value(items::tdmFunc2SelectUICtrlWaterMark), c.watermark);
    // A reported capability takes the driver's own function away.
    EXPECT_EQ(Value(items::tdmFuncSelectCopyProtect), c.copy_guard != 0 ? 0u : 1u);
    EXPECT_EQ(Value(items::tdmFuncSelectWaterMark), c.watermark != 0 ? 0u : 1u);
    for (const char* file : {"UICTRL1.DLL", "UICTRL2.DLL"}) {
      EXPECT_EQ(StandinCount(Key(file), u"LiveHandles"), 0u) << file;
      EXPECT_EQ(StandinCount(Key(file), u"LiveTables"), 0u) << file;
      EXPECT_EQ(GetModuleHandleW((directory_ + Utf16(file)).c_str()), nullptr) << file;
    }
  }
}

// Without any UI-control plug-in both items become 0 and the driver keeps
// its own functions.
TEST_F(UiControlProbeTest, WithoutPluginsBothItemsAreZero) {
  SetItemValue(context_, items::tdmFunc2SelectUICtrlCopyGuard, 1);
  SetItemValue(context_, items::tdmFunc2SelectUICtrlWaterMark, 1);
  SetItemValue(context_, items::tdmFuncSelectCopyProtect, 1);
  ProbeUiControlPlugins(context_);
  EXPECT_EQ(Value(items::tdmFunc2SelectUICtrlCopyGuard), 0u);
  EXPECT_EQ(Value(items::tdmFunc2SelectUICtrlWaterMark), 0u);
  EXPECT_EQ(Value(items::tdmFuncSelectCopyProtect), 1u);
}

// The merge asks the plug-ins only on models with the UI-control feature,
// and refreshes the watermark plug-in's state only on models with the
// watermark feature.
TEST_F(UiControlProbeTest, TheMergeAsksThePluginsOnModelsWithTheirFeatures) {
  SetStandinDword(Key("UICTRL1.DLL"), u"Capabilities", 3);
  ListPlugins({"UICTRL1.DLL"});
  RegisterPlugin({u"FawroUI", Utf16(kWatermarkPluginId), std::nullopt, u"C:\\wm.dll", std::nullopt, std::nullopt});
  EnablePluginIds(printer_, {Utf16(kWatermarkPluginId)});
  for (int on : {0, 1}) {
    SCOPED_TRACE(on);
    SetModelFeatureForTesting(8, on);
    SetModelFeatureForTesting(10, on);
    ClearStandinRecord(Key("UICTRL1.DLL"), u"Calls");
    SetItemValue(context_, items::tdmFunc2SelectUICtrlCopyGuard, 0);
    SetItemValue(context_, items::tdmFunc2SelectTintBlockUI, 0);
    ASSERT_EQ(MergeDevmode(context_, nullptr, kMergeSheet | kMergeInPrompt), 1);
    EXPECT_EQ(StandinText(Key("UICTRL1.DLL"), u"Calls").empty(), on == 0);
    EXPECT_EQ(Value(items::tdmFunc2SelectUICtrlCopyGuard), static_cast<ItemValue>(on));
    EXPECT_EQ(Value(items::tdmFunc2SelectTintBlockUI), static_cast<ItemValue>(on));
  }
}

// ---------------------------------------------------------------- QCapability

TEST_F(PluginRegistryTest, QCapabilityIsWrittenAsANumber) {
  const DWORD value = 1;
  EXPECT_EQ(WriteQCapability(printer_, &value), 1);
  DWORD type = 0;
  EXPECT_EQ(PrinterDataNumber(printer_, u"QCapability", &type), std::optional<DWORD>(1));
  EXPECT_EQ(type, REG_DWORD);
  DeletePrinterData(printer_, u"QCapability");
  EXPECT_EQ(WriteQCapability(printer_, nullptr), 0);
  EXPECT_EQ(PrinterDataNumber(printer_, u"QCapability"), std::nullopt);
}

}  // namespace
}  // namespace tqdx::test
