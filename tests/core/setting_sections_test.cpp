// Setting-file sections and imports: the condition table of imported files,
// the import checks, path macros, the copy of a data file and of the stored
// lists, their repair, first-use preferences, the default section and the
// printer section's set-up keys.
#include "code64/common/store/setting_sections.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "code64/common/core/context_cache.h"
#include "code64/common/core/environment.h"
#include "code64/common/core/extension_modules.h"
#include "code64/common/core/ini_access.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/text_copy.h"
#include "code64/common/model/description_reader.h"
#include "code64/common/model/serialiser.h"
#include "code64/common/rules/rule_evaluation.h"
#include "code64/common/store/presets.h"
#include "code64/common/store/quality_sets.h"
#include "code64/common/store/setting_files.h"
#include "code64/common/store/setting_imports.h"
#include "item_numbers.h"
#include "machine_root_fixture.h"
#include "model_context.h"
#include "platform/win32.h"
#include "test_printer.h"

namespace {

// The printer's name also serves as a section name: the first-use preferences file keeps its
// entries under "[Sections Printer]", so the preference tests write and read that file with this
// constant, while settings_ini_ is read under GetPrinterName(ctx_).
constexpr char16_t kPrinter[] = u"Sections Printer";
constexpr char16_t kNone[] = u"<none>";
// Events of the setting-file transfer: a field is about to be transferred,
// a save is done.
constexpr uint32_t kEventFieldVeto = 6;
constexpr uint32_t kEventSettingFileSaved = 24;

// Each UTF-16 unit is cut down to one char without conversion, so Narrow and Wide round-trip ASCII
// only. The section names, keys and paths that pass through here have to stay within it.
std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }
std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// True when a thread other than the caller could take DriverMutex now.
bool DriverMutexFreeElsewhere() {
  // A Win32 mutex can be taken again by the thread that owns it, so a wait on the calling thread
  // would succeed even while the driver holds it. The separate thread gives the real answer, and
  // join() makes sure the result is written before it is read.
  bool free = false;
  std::thread([&] {
    // A mutex that cannot be opened counts as free. That covers the case where no object of this
    // name exists, since nobody can be holding it then.
    HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, kDriverMutexName);
    if (mutex == nullptr) {
      free = true;
      return;
    }
    // The zero timeout only polls. The caller sits in join() and may itself own the mutex, so a
    // longer wait could never be satisfied by it and an endless one would deadlock.
    const DWORD wait = WaitForSingleObject(mutex, 0);
    // An abandoned mutex still passes to the waiting thread. Both results therefore mean that this
    // thread now owns it and must release it before closing the handle.
    if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) {
      free = true;
      ReleaseMutex(mutex);
    }
    CloseHandle(mutex);
  }).join();
  return free;
}

// Stands in for the first extension module: records the events with
// whether DriverMutex was held when they came, and answers event 12.
struct EventProbe {
  std::vector<uint32_t> events;
  std::map<uint32_t, bool> held;  // by event: the mutex was held at its first broadcast
  // The records are stored by value, so a test can look at them after the broadcast has returned,
  // in the order in which the copies were made.
  std::vector<CopyListsRecord> copies;
  // Zero means that the probe gives no answer to the chapter request. Any other value is written
  // to the first word of the record and ProbeEvent returns 1.
  uint64_t chapter_answer = 0;
};
// ProbeEvent finds its recorder through this pointer, because its private data argument is not
// used. InstallProbe sets it and RemoveProbe clears it; while it is null the callback returns 0
// and records nothing.
EventProbe* g_probe = nullptr;

int32_t ProbeEvent(DriverContext* /*context*/, uint32_t code, void* argument, void* /*private_data*/) {
  if (g_probe == nullptr) return 0;
  g_probe->events.push_back(code);
  // The mutex is tested at the first broadcast of a code and the answer is kept from then on. A
  // test that wants a fresh reading for a later call has to clear the map first, as the
  // default-section test does.
  if (g_probe->held.count(code) == 0) g_probe->held[code] = !DriverMutexFreeElsewhere();
  if (code == kEventCopyLists) g_probe->copies.push_back(*static_cast<CopyListsRecord*>(argument));
  if (code == kEventChapterSettings && g_probe->chapter_answer != 0) {
    static_cast<ChapterSettingsRecord*>(argument)->words[0] = g_probe->chapter_answer;
    return 1;
  }
  return 0;
}

// Gives each test an installed printer, one open context and the paths and names derived from it.
// Contexts made through NewContext are destroyed in TearDown, so tests must not free them. The
// version, locale and caches that tests change are process-wide, which is why TearDown puts them
// back for the next test.
class SettingSectionsTest : public tqdx::test::MachineRootTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    // The locks are set up before the printer is installed and a context opened, and TearDown
    // deletes them after the contexts are gone. Keep that nesting when adding steps.
    InitDriverLocks();
    printer_ = tqdx::test::InstallTestPrinter(kPrinter);
    // A failed ASSERT leaves SetUp at once. GoogleTest then skips the test body but still runs
    // TearDown, so TearDown has to cope with members that were never filled, such as a null
    // printer_.
    ASSERT_NE(printer_, nullptr);
    ctx_ = NewContext();
    ASSERT_NE(ctx_, nullptr);
    ASSERT_NE(ctx_->devmode, nullptr);
    WCHAR root[MAX_PATH] = {};
    ASSERT_GT(GetConfiguredDataRoot(root, MAX_PATH, ctx_), 0);
    data_root_ = root;
    // The result is ignored on purpose of the call's contract: it also fails when the folder
    // already exists, which is good enough here.
    CreateDirectoryW(root, nullptr);
    driver_dir_ = GetDriverDirectory(ctx_);
    settings_ini_ = GetSettingsIniPath(ctx_);
    language_ = GetLanguageSection(ctx_);
    model_ = GetModelName(ctx_);
  }
  void TearDown() override {
    // This has to come first, because it writes the kept callback back through probed_->state, and
    // the loop below destroys that context.
    RemoveProbe();
    // ctx_ is itself an entry of contexts_, so it is destroyed here with the others and needs no
    // call of its own. The printer handle the contexts were opened with is closed after them.
    for (DriverContext* c : contexts_) DestroyDriverContext(c, kReleaseFree);
    if (printer_ != nullptr) ClosePrinter(printer_);
    ClearContextCaches();
    DeleteDriverLocks();
    // Version and user language go back to their starting values before the environment caches are
    // dropped. In the other order, a value read in between could be cached from the old settings.
    standin::SetVersionSettings({});
    standin::SetUserLanguage(0x0409);
    ResetEnvironmentCaches();
    MachineRootTest::TearDown();
  }

  // The returned pointer is borrowed, since the fixture keeps it for TearDown. It is null when the
  // context could not be opened, and such a result is not stored, so callers assert on it before
  // use.
  DriverContext* NewContext() {
    DriverContext* c = tqdx::test::OpenModelContext(printer_);
    if (c != nullptr) contexts_.push_back(c);
    return c;
  }
  // Swaps the event callback of the first extension module and remembers the old one. There is
  // room for a single kept callback, so RemoveProbe must run before the probe moves to another
  // context. The ASSERTs leave just this helper; the calling test carries on after a failure.
  void InstallProbe(DriverContext* c) {
    ASSERT_NE(c->state->extension_modules, nullptr);
    ASSERT_GT(c->state->extension_module_count, 0);
    probed_ = c;
    kept_event_ = c->state->extension_modules[0].event;
    c->state->extension_modules[0].event = ProbeEvent;
    g_probe = &probe_;
  }
  void RemoveProbe() {
    // Does nothing when no probe is installed, so TearDown can call it after every test, including
    // those that have already removed the probe themselves.
    if (probed_ != nullptr) probed_->state->extension_modules[0].event = kept_event_;
    probed_ = nullptr;
    g_probe = nullptr;
  }

  std::u16string InRoot(const std::u16string& name) const { return data_root_ + u"\\" + name; }
  // driver_dir_ already ends in a backslash and data_root_ does not, so this function adds no
  // separator while InRoot adds one. The expected paths in the tests below are built on the same
  // difference.
  std::u16string InDriverDir(const std::u16string& name) const { return driver_dir_ + name; }
  std::string Read(const std::u16string& path) {
    // Binary mode keeps the "\r\n" pairs, so two reads can be compared byte for byte. A file that
    // cannot be opened gives an empty text rather than a failure.
    std::ifstream in(HostPath(path), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void Write(const std::u16string& path, const std::string& text) {
    // Opening the stream truncates the file, so each call replaces the whole content. The
    // temporary stream is closed at the end of the statement, and the driver code called next sees
    // the complete text.
    std::ofstream(HostPath(path), std::ios::binary) << text;
  }
  bool Exists(const std::u16string& path) { return std::filesystem::exists(HostPath(path)); }
  // The entry as stored, or "<none>".
  std::u16string Ini(const std::u16string& path, const std::u16string& section, const std::u16string& key) {
    WCHAR value[1024] = {};
    ReadIniString(section.c_str(), key.c_str(), kNone, value, 1024, path.c_str());
    return value;
  }
  uint32_t Value(DriverContext* c, ItemNumber item) { return static_cast<uint32_t>(GetItemValue(c, item)); }
  std::u16string Text(DriverContext* c, ItemNumber item) {
    WCHAR text[600] = {};
    GetItemText(c, FindItem(c, item), text);
    return text;
  }
  std::u16string Key(ItemNumber item) { return GetItemName(ctx_, item); }
  // List sections are named by prefix, zero-based index and language code, so index 0 of
  // "FreeSize" gives "FreeSize0" followed by the code of ctx_. The sections written to files and
  // those read back go through this one function.
  std::u16string Section(const char16_t* prefix, int index) {
    return prefix + Wide(std::to_string(index)) + std::u16string(GetLanguageCode(ctx_));
  }

  HANDLE printer_ = nullptr;
  DriverContext* ctx_ = nullptr;
  // Owns each context that NewContext opened, ctx_ included. Other pointers to them in the tests
  // are borrowed.
  std::vector<DriverContext*> contexts_;
  std::u16string data_root_, driver_dir_, settings_ini_, language_, model_;
  EventProbe probe_;
  DriverContext* probed_ = nullptr;
  ModuleEventCallback kept_event_ = nullptr;
};

// ---------------------------------------------------------------- condition sections

// The condition-option item offers three values: the first is excluded
// with two copies, the second with three, the third never.
const char kConditionRules[] =
    "*Judge 1=Two: ZKP_dmCopies == 2\n"
    "*Judge 2=Three: ZKP_dmCopies == 3\n"
    "*Item 1=OptionValues: { { DMTTOPTION_1 Two NULL NULL } { DMTTOPTION_2 Three NULL NULL } }\n"
    "*Exclusive: { { ZKP_ConditionOption NULL NULL OptionValues NULL NULL NULL NULL } }\n"
    "*OpenUI *ZKP_ConditionOption: PickOne\n"
    "*ZKP_ConditionOption DMTTOPTION_1: \"a\"\n"
    "*ZKP_ConditionOption DMTTOPTION_2: \"b\"\n"
    "*ZKP_ConditionOption DMTTOPTION_3: \"c\"\n"
    "*CloseUI\n";

// Works on a second context, cond_, whose description is compiled from the rules text above, while
// ctx_ keeps the one of its model. cond_ does not come from NewContext, so this fixture destroys
// it itself, before the base class takes down the locks.
class ConditionOptionTest : public SettingSectionsTest {
 protected:
  void SetUp() override {
    SettingSectionsTest::SetUp();
    cond_ = tqdx::test::NewBlankDevmodeContext();
    ASSERT_NE(cond_, nullptr);
    // The field is a byte pointer, but the size is that of kConditionStackEntries 32-bit entries.
    // It comes zeroed from the process heap, and the context gets it before any expression is
    // evaluated.
    cond_->state->condition_stack = static_cast<uint8_t*>(
        HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, kConditionStackEntries * sizeof(int32_t)));
    ASSERT_NE(cond_->state->condition_stack, nullptr);
  }
  void TearDown() override {
    if (cond_ != nullptr) {
      // The description was made from image_, which the fixture releases itself below. Clearing
      // the pointer first keeps the context's destruction away from that memory.
      cond_->description = nullptr;
      DestroyDriverContext(cond_, kReleaseFree);
    }
    FreeCompiledImage(image_);
    SettingSectionsTest::TearDown();
  }
  // Turns the text into a parse state, the state into a compiled image and the image into the
  // description that cond_ uses. Call it once per test: a second call would overwrite image_ and
  // the first image would never be freed.
  void Load(const std::string& text) {
    ParseState* state = ParseDescriptionBytes(text.data(), static_cast<uint32_t>(text.size()));
    ASSERT_NE(state, nullptr);
    image_ = BuildCompiledImage(state);
    ASSERT_NE(image_, nullptr);
    cond_->description = FixUpDescription(image_);
    ASSERT_NE(cond_->description, nullptr);
  }
  // The copy count is the one input of the rules: 2 excludes the first option value, 3 excludes
  // the second, and another count excludes none.
  void Copies(int copies) { SetItemValue(cond_, items::dmCopies, static_cast<uint32_t>(copies)); }

  DriverContext* cond_ = nullptr;
  unsigned char* image_ = nullptr;
};

// A value's name in an expression is true when that value is currently excluded, not when it is
// selected. With three copies "DMTTOPTION_2" is therefore true, and "DMTTOPTION_1" and
// "DMTTOPTION_3" are false.
TEST_F(ConditionOptionTest, ExpressionsReadLeftToRightOverExcludedValues) {
  Load(kConditionRules);
  struct Case {
    int copies;  // 1: nothing excluded; 2: first value excluded; 3: second value excluded
    const char* expression;
    bool expected;
  };
  // Take three copies and "DMTTOPTION_2 & DMTTOPTION_1 | !DMTTOPTION_3". The second value is
  // excluded and the first is not, so the "&" gives false; the third is not excluded, so its
  // negation is true and the "|" makes the whole true. Without the "!" the last operand is false
  // and so is the result.
  const Case cases[] = {
      {2, "DMTTOPTION_1", true},
      {3, "DMTTOPTION_1", false},
      {3, "!DMTTOPTION_1", true},
      {3, "DMTTOPTION_1 | DMTTOPTION_2", true},
      {1, "DMTTOPTION_1|DMTTOPTION_2", false},
      {1, "!DMTTOPTION_1 & DMTTOPTION_2", false},  // the second value is not excluded
      {3, "!DMTTOPTION_1 & DMTTOPTION_2", true},
      {2, "!DMTTOPTION_1 & DMTTOPTION_2", false},  // ends false at the first operand
      {3, " \t DMTTOPTION_2\t&\t!DMTTOPTION_3  ", true},
      // No precedence: (second & first) | third.
      {3, "DMTTOPTION_2 & DMTTOPTION_1 | !DMTTOPTION_3", true},
      {3, "DMTTOPTION_2 & DMTTOPTION_1 | DMTTOPTION_3", false},
      // An unknown name is false with or without "!".
      {1, "NO_SUCH_VALUE", false},
      {1, "!NO_SUCH_VALUE", false},
      {2, "NO_SUCH_VALUE | DMTTOPTION_1", true},
      // After a true result a "|" operand is not looked at.
      {2, "DMTTOPTION_1 | NO_SUCH_VALUE", true},
      {1, "", false},
      {1, "!", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.expression) + " with " + std::to_string(c.copies) + " copies");
    Copies(c.copies);
    EXPECT_EQ(EvalConditionOptionExpression(c.expression, cond_), c.expected);
  }
  // An expression longer than the read limit does not run past it.
  std::string long_name(5000, 'A');
  EXPECT_FALSE(EvalConditionOptionExpression(long_name.c_str(), cond_));
}

// Keys have the form ConditionOption<group>_<alternative>. The alternatives of a group are joined
// by "or" and read upwards from 0 until one holds or a key is missing; the groups are joined by
// "and".
TEST_F(ConditionOptionTest, GroupsPassWhenOneAlternativeHoldsInEveryGroup) {
  Load(kConditionRules);
  Copies(3);  // the second value is excluded, the first and third are not
  // These two names stand for a true and a false expression only under the copy count set above.
  // With Copies(2) their meanings would swap.
  const std::string yes = "DMTTOPTION_2";
  const std::string no = "DMTTOPTION_1";
  struct Case {
    const char* name;
    std::string section;
    bool passes;
  };
  // With 0_0 false and 0_2 true, the missing 0_1 ends group 0 before the true entry is reached, so
  // the file fails. With 1_0 alone, group 0 has no first key and is skipped, so group 1 decides.
  // In the group-nine case 9_0 is false and 9_1 is missing, which shows that groups up to 9 are
  // read.
  const Case cases[] = {
      {"no condition section", "", true},
      {"first alternative holds", "ConditionOption0_0=" + yes, true},
      {"second alternative holds", "ConditionOption0_0=" + no + "\r\nConditionOption0_1=" + yes, true},
      {"no alternative holds", "ConditionOption0_0=" + no + "\r\nConditionOption0_1=" + no, false},
      {"a missing alternative ends the group", "ConditionOption0_0=" + no + "\r\nConditionOption0_2=" + yes, false},
      {"every group must hold", "ConditionOption0_0=" + yes + "\r\nConditionOption1_0=" + no, false},
      {"a failed group ends the test", "ConditionOption0_0=" + no + "\r\nConditionOption1_0=" + yes, false},
      {"a group without its first key is skipped", "ConditionOption1_0=" + yes, true},
      {"a later group still counts", "ConditionOption1_0=" + no, false},
      {"group nine", "ConditionOption0_0=" + yes + "\r\nConditionOption9_9=" + no + "\r\nConditionOption9_0=" + no,
       false},
      {"an empty expression fails", "ConditionOption0_0=", false},
  };
  const std::u16string file = InRoot(u"cond.qsd");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first case gets a file with no [condition] section at all, which is a different input
    // from a section that is there but holds a failing entry.
    Write(file, c.section.empty() ? "[us]\r\nx=1\r\n" : "[condition]\r\n" + c.section + "\r\n");
    EXPECT_EQ(CheckConditionOptions(file.c_str(), cond_), c.passes);
  }

  // Without the condition-option item in the description every file passes.
  Write(file, "[condition]\r\nConditionOption0_0=" + no + "\r\n");
  // The same entry would fail on cond_, where it names a value that is not excluded. On ctx_ it
  // passes, so the description decides and not the file.
  EXPECT_TRUE(CheckConditionOptions(file.c_str(), ctx_));
}

// ---------------------------------------------------------------- imports

TEST_F(SettingSectionsTest, ImportedPresetsAreCheckedAndConfined) {
  // The [disable] section is keyed by model name: an entry of 1 for the own model shuts the file
  // out, while 0 does not, and entries for other models have no effect.
  const std::string model = Narrow(model_);
  struct Case {
    const char* name;
    std::string text;
    uint32_t flags;
    bool appended;
  };
  const Case cases[] = {
      {"plain file", "[us]\r\ndmCopies=1\r\n", kImportCheckFile, true},
      {"disabled for this model", "[disable]\r\n" + model + "=1\r\n", kImportCheckFile, false},
      {"disabled without the check", "[disable]\r\n" + model + "=1\r\n", 0, true},
      {"disabled for another model", "[disable]\r\nOther Model=1\r\n" + model + "=0\r\n", kImportCheckFile, true},
  };
  // Counts the listed presets and also numbers the files. The first case lists import0; the second
  // writes import1 and is refused; the third writes import1 again with new content and is listed;
  // the fourth takes import2, which brings the count to 3.
  int expected_count = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::u16string file = InRoot(Wide(std::string("import") + std::to_string(expected_count) + ".qsd"));
    Write(file, c.text);
    // The call returns 1 even for a disabled file that was left out of the list, so the result
    // alone does not tell whether a preset was added. The count below does.
    EXPECT_EQ(AddImportedPreset(settings_ini_.c_str(), file.c_str(), u"", nullptr, c.flags, ctx_), 1);
    if (c.appended) {
      ++expected_count;
      const std::vector<PresetEntry> list = ListPresets(ctx_);
      ASSERT_EQ(static_cast<int>(list.size()), expected_count);
      // A new preset goes to the end of the list. The import was given neither a name nor a
      // comment; the name becomes "NoName" and the comment stays empty.
      EXPECT_EQ(list.back().path, file);
      EXPECT_EQ(list.back().name, u"NoName");
      EXPECT_EQ(list.back().comment, u"");
    }
    EXPECT_EQ(GetPresetCount(ctx_), expected_count);
  }

  // Paths that leave the driver's folders are never listed.
  WCHAR windows[MAX_PATH] = {};
  BuildWindowsDirPath(windows, MAX_PATH, u"evil.qsd");
  // Covers a relative path, a network share, the Windows folder and paths with "." or ".." parts.
  // The "\.\" path would still resolve inside the data root and is refused all the same, so the
  // check goes by the form of the path too. The flags are 0, so the model check plays no part.
  for (const std::u16string& refused :
       {std::u16string(u"relative.qsd"), std::u16string(u"\\\\server\\share\\x.qsd"), std::u16string(windows),
        data_root_ + u"\\..\\evil.qsd", data_root_ + u"\\.\\evil.qsd"}) {
    SCOPED_TRACE(Narrow(refused));
    EXPECT_EQ(AddImportedPreset(nullptr, refused.c_str(), u"n", u"c", 0, ctx_), 0);
  }
  EXPECT_EQ(GetPresetCount(ctx_), expected_count);

  // Quality sets take "NoName" too.
  const std::u16string quality = InRoot(u"q.qst");
  Write(quality, "[x]\r\n");
  EXPECT_EQ(AddImportedQualitySet(nullptr, quality.c_str(), nullptr, 0, ctx_), 1);
  // The first quality set is stored with index 0 in the printer's section, which is where the
  // substituted name must turn up.
  EXPECT_EQ(Ini(settings_ini_, GetPrinterName(ctx_), u"QualityList0Name"), u"NoName");
  EXPECT_EQ(AddImportedQualitySet(nullptr, u"relative.qst", u"x", 0, ctx_), 0);
}

TEST_F(SettingSectionsTest, FilesOfTheTintBlockModelNeedTheirWatermarkOff) {
  const std::string watermark = Narrow(Key(items::tdmFuncSelectWaterMark));
  const std::string printer = Narrow(GetPrinterName(ctx_));
  const std::string language = Narrow(language_);
  struct Case {
    const char* name;
    uint32_t tint_block_ui;
    const char16_t* file;
    std::string text;
    bool passes;
  };
  // The extension picks the section that is read: ".qsr" files keep the entry under the printer's
  // name, ".qsd" files under the language section. So d.qsr passes although it holds the entry
  // with 1, because that entry is in the other section. f.QSD shows that case does not matter and
  // that a missing entry passes. A ".qst" is refused as soon as the tint-block UI is on.
  const Case cases[] = {
      {"tint-block UI off", 0, u"a.qst", "[" + printer + "]\r\n" + watermark + "=1\r\n", true},
      {"qsr, watermark off", 1, u"b.qsr", "[" + printer + "]\r\n" + watermark + "=0\r\n", true},
      {"qsr, watermark on", 1, u"c.qsr", "[" + printer + "]\r\n" + watermark + "=1\r\n", false},
      {"qsr, read in the printer section", 1, u"d.qsr", "[" + language + "]\r\n" + watermark + "=1\r\n", true},
      {"qsd, watermark on", 1, u"e.qsd", "[" + language + "]\r\n" + watermark + "=1\r\n", false},
      {"qsd, no entry", 1, u"f.QSD", "[" + language + "]\r\n", true},
      {"another extension", 1, u"g.qst", "[" + printer + "]\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The item is set anew for each case, since ctx_ is shared by the loop and would otherwise
    // carry over the previous value.
    SetItemValue(ctx_, items::tdmFunc2SelectTintBlockUI, c.tint_block_ui);
    const std::u16string file = InRoot(c.file);
    Write(file, c.text);
    EXPECT_EQ(CheckSettingFileModel(file.c_str(), ctx_), c.passes);
  }
}

TEST_F(SettingSectionsTest, PathMacrosPlaceNamesInTheDriverFolders) {
  WCHAR system[MAX_PATH] = {};
  ASSERT_TRUE(GetSystemFolder(system, MAX_PATH));
  const std::u16string system_dir = system;
  // Cuts after the last backslash and keeps it, so a system folder "C:\Windows\System32" gives
  // "C:\Windows\" and a file name can be appended directly.
  const std::u16string system_parent = system_dir.substr(0, system_dir.rfind(u'\\') + 1);
  WCHAR windows[MAX_PATH] = {};
  BuildWindowsDirPath(windows, MAX_PATH, u"a.qst");
  const std::u16string absolute = data_root_ + u"\\given.qst";

  struct Case {
    DWORD major;  // Windows version
    int32_t mode;
    std::u16string path;
    std::u16string expected;
  };
  // On version 10 with mode 1, "%sysdir%" leads to the data root, while "%windir%", ".\" and a
  // bare name lead to the driver folder. With mode 0 they lead to the system's own folders, and on
  // version 4 the system folder is used even with mode 1. A leading "..\" goes to the system
  // folder's parent in both modes, and an absolute path is left alone.
  const Case cases[] = {
      {10, 1, u"%SYSDIR%\\a.qst", data_root_ + u"\\a.qst"},
      {10, 1, u"%windir%\\a.qst", driver_dir_ + u"a.qst"},
      {10, 1, u".\\a.qst", driver_dir_ + u"a.qst"},
      {10, 1, u"a.qst", driver_dir_ + u"a.qst"},
      {10, 1, u"..\\a.qst", system_parent + u"a.qst"},
      {10, 1, absolute, absolute},
      {10, 0, u"%sysdir%\\a.qst", system_dir + u"\\a.qst"},
      {10, 0, u"%WinDir%\\a.qst", windows},
      {10, 0, u".\\a.qst", system_dir + u"\\a.qst"},
      {10, 0, u"a.qst", system_dir + u"\\a.qst"},
      {10, 0, u"..\\a.qst", system_parent + u"a.qst"},
      {4, 1, u"%sysdir%\\a.qst", system_dir + u"\\a.qst"},
      {4, 1, u"a.qst", system_dir + u"\\a.qst"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.path) + " mode " + std::to_string(c.mode) + " version " + std::to_string(c.major));
    standin::VersionSettings version;
    version.major = c.major;
    standin::SetVersionSettings(version);
    // Without this reset a case could still see the version that was cached for the one before it,
    // and the expected folders depend on that version.
    ResetEnvironmentCaches();
    WCHAR path[MAX_PATH] = {};
    // The expansion works in place, so the path is copied to a full-size buffer with room for the
    // longer result.
    CopyTextTerminated(path, MAX_PATH, c.path.c_str());
    EXPECT_EQ(ExpandPathMacros(path, MAX_PATH, c.mode, ctx_), 1);
    EXPECT_EQ(std::u16string(path), c.expected);
  }
  standin::SetVersionSettings({});
  ResetEnvironmentCaches();

  // Too long: a macro path of MAX_PATH characters, or a result that does
  // not fit; the path is left as it was.
  std::u16string long_macro = u"%sysdir%\\" + std::u16string(MAX_PATH, u'x');
  // The macro and its backslash take 9 characters and the rest 260, so the text is 269 characters
  // long. The buffer holds all of it with its terminator, so the refusal concerns the length of
  // the path and not a cut-off input.
  std::vector<WCHAR> buffer(long_macro.begin(), long_macro.end());
  buffer.push_back(0);
  EXPECT_EQ(ExpandPathMacros(buffer.data(), buffer.size(), 1, ctx_), 0);
  EXPECT_EQ(std::u16string(buffer.data()), long_macro);
  // The bare name needs 6 of the 16 units with its terminator, but the driver folder put in front
  // of it no longer fits. The call must then fail without leaving a half-built path.
  WCHAR small[16] = u"a.qst";
  EXPECT_EQ(ExpandPathMacros(small, 16, 1, ctx_), 0);
  EXPECT_EQ(std::u16string(small), u"a.qst");

  // Resolving a setting file also wants a short extension and a path inside
  // the driver's folders.
  struct Resolve {
    const char16_t* path;
    int32_t expected;
  };
  // The last entry would come out inside the driver folder once "sub\.." is resolved, yet it is
  // refused: a ".." part is enough. A name without an extension and one with the five-letter
  // "qsttt" are refused as well.
  const Resolve resolves[] = {
      {u"%sysdir%\\user0001.qst", 1}, {u"preset.qsr", 1},
      {u"%sysdir%\\noextension", 0},  {u"%sysdir%\\long.qsttt", 0},
      {u"%sysdir%\\..\\..\\x.qst", 0}, {u"..\\..\\x.qst", 0},
      {u"%windir%\\sub\\..\\x.qst", 0},
  };
  for (const Resolve& r : resolves) {
    SCOPED_TRACE(Narrow(r.path));
    WCHAR path[MAX_PATH] = {};
    CopyTextTerminated(path, MAX_PATH, r.path);
    EXPECT_EQ(ResolveSettingFilePath(path, MAX_PATH, ctx_), r.expected);
  }

  // A relative name is placed in the driver folder, not in the data root or the current directory.
  // An absolute path comes back unchanged.
  WCHAR relative[MAX_PATH] = u"defaults.qsr";
  EXPECT_TRUE(MakeAbsoluteSettingPath(relative, MAX_PATH, ctx_));
  EXPECT_EQ(std::u16string(relative), driver_dir_ + u"defaults.qsr");
  WCHAR given[MAX_PATH] = {};
  CopyTextTerminated(given, MAX_PATH, absolute.c_str());
  EXPECT_TRUE(MakeAbsoluteSettingPath(given, MAX_PATH, ctx_));
  EXPECT_EQ(std::u16string(given), absolute);
}

TEST_F(SettingSectionsTest, DataCopyNamesLandInTheDataRoot) {
  WCHAR path[MAX_PATH] = {};
  // The folder of the source is dropped and the file name kept, with a new extension that depends
  // on the kind of copy: "user0042.qst" becomes "user0042.qsq" and "preset.qsr" becomes
  // "preset.qsd".
  EXPECT_TRUE(MakeQualityFilePath(path, u"D:\\elsewhere\\user0042.qst", MAX_PATH, ctx_));
  EXPECT_EQ(std::u16string(path), data_root_ + u"\\user0042.qsq");
  EXPECT_TRUE(MakeDataCopyPath(path, u"D:\\x\\preset.qsr", MAX_PATH, kSettingPresetItems, ctx_));
  EXPECT_EQ(std::u16string(path), data_root_ + u"\\preset.qsd");
  EXPECT_FALSE(MakeDataCopyPath(path, u"D:\\x\\preset.qsr", MAX_PATH, 0, ctx_));
  // path still held the result of the previous call, so the empty text proves that a refused call
  // clears the output. Callers cannot mistake an old path for a new one.
  EXPECT_EQ(path[0], 0);
  EXPECT_FALSE(MakeQualityFilePath(path, u"D:\\x\\user0042.qst", 8, ctx_));
  EXPECT_EQ(path[0], 0);
  // The dot belongs to the folder "x.y", not to the file name, so nothing is cut off and ".qsd" is
  // appended to "name".
  EXPECT_TRUE(MakeQsdFileName(path, u"D:\\x.y\\name", MAX_PATH));
  EXPECT_EQ(std::u16string(path), u"D:\\x.y\\name.qsd");
}

// ---------------------------------------------------------------- data-file copy

TEST_F(SettingSectionsTest, CopySettingFileTakesSectionsItemsAndReadonlyAndLeavesTheDevmode) {
  const std::string language = Narrow(language_);
  const std::u16string printer = GetPrinterName(ctx_);
  const std::u16string source = InRoot(u"source.qsd");
  const std::u16string destination = InRoot(u"dest.qst");
  Write(source, "[condition]\r\nConditionOption0_0=DMTTOPTION_1\r\n[disable]\r\nSome Model=1\r\n[" + language +
                    "]\r\nReadonly=1\r\ndmOrientation=2\r\ndmCopies=5\r\n");
  // The destination starts with an old condition entry and an unrelated section. The [condition]
  // section must be replaced as a whole, so that 9_9 disappears, while [other] has to survive.
  Write(destination, "[condition]\r\nConditionOption9_9=OLD\r\n[other]\r\nkeep=1\r\n");
  // Both items get values that differ from the source's 2 and 5. If the copy left the source's
  // values in the caller's devmode, the two checks on ctx_ below would fail.
  SetItemValue(ctx_, items::dmOrientation, 1);
  SetItemValue(ctx_, items::dmCopies, 1);

  ASSERT_NE(CopySettingFile(destination.c_str(), source.c_str(), kSettingPresetItems, ctx_), 0);
  EXPECT_EQ(Ini(destination, u"condition", u"ConditionOption0_0"), u"DMTTOPTION_1");
  EXPECT_EQ(Ini(destination, u"condition", u"ConditionOption9_9"), kNone);
  EXPECT_EQ(Ini(destination, u"disable", u"Some Model"), u"1");
  EXPECT_EQ(Ini(destination, u"other", u"keep"), u"1");
  EXPECT_EQ(Ini(destination, printer, u"QstVersion"), u"334");
  EXPECT_EQ(Ini(destination, printer, u"QstMachine"), u"123");
  // The source is a ".qsd" with its items under the language section, and the destination is a
  // ".qst" that holds them under the printer's name, so the copy moves them from one section to
  // the other.
  EXPECT_EQ(Ini(destination, printer, u"dmOrientation"), u"2");
  EXPECT_EQ(Ini(destination, printer, u"dmCopies"), u"5");
  EXPECT_EQ(Ini(destination, printer, u"Readonly"), u"1");
  EXPECT_EQ(Ini(destination, printer, Key(items::tdmMachineID)), kNone) << "preset members only";
  EXPECT_EQ(Value(ctx_, items::dmOrientation), 1u);
  EXPECT_EQ(Value(ctx_, items::dmCopies), 1u);

  // A source without sections of its own clears the destination's; without
  // "Readonly" none is written.
  const std::u16string bare = InRoot(u"bare.qsd");
  const std::u16string second = InRoot(u"second.qst");
  Write(bare, "[" + language + "]\r\ndmCopies=3\r\n");
  Write(second, "[condition]\r\nConditionOption0_0=X\r\n[disable]\r\nM=1\r\n");
  ASSERT_NE(CopySettingFile(second.c_str(), bare.c_str(), kSettingPresetItems, ctx_), 0);
  EXPECT_EQ(Ini(second, u"condition", u"ConditionOption0_0"), kNone);
  EXPECT_EQ(Ini(second, u"disable", u"M"), kNone);
  EXPECT_EQ(Ini(second, printer, u"Readonly"), kNone);
  EXPECT_EQ(Ini(second, printer, u"dmCopies"), u"3");

  // Refused: an absent source, or a destination outside the driver's folders.
  const std::string before = Read(destination);
  EXPECT_EQ(CopySettingFile(destination.c_str(), InRoot(u"missing.qsd").c_str(), kSettingPresetItems, ctx_), 0);
  // Comparing the whole text shows that the missing source was noticed before anything in the
  // destination was changed, including the sections that a copy would have cleared.
  EXPECT_EQ(Read(destination), before);
  const std::u16string outside = data_root_ + u"\\..\\outside.qst";
  EXPECT_EQ(CopySettingFile(outside.c_str(), source.c_str(), kSettingPresetItems, ctx_), 0);
  EXPECT_FALSE(Exists(outside));
}

TEST_F(SettingSectionsTest, BatchCustomSizesComeFromTheModelsDefaultFile) {
  const std::string language = Narrow(language_);
  const std::u16string data_file = GetDriverDataFilePath(ctx_);
  const std::u16string destination = InRoot(u"batch.ini");
  // The data file supplies two things: the name of the default file, found in the driver folder,
  // and the number of sizes to take. The sizes themselves come from that second file.
  Write(data_file, "[" + language + "]\r\nDefaultQst=defaults.qsr\r\nFreeSizeCount=2\r\n");
  const std::string width = Narrow(Key(items::wdmFreeSizeWidth));
  const std::string name = Narrow(Key(items::wdmFreeSizeName));
  // Three slots for a count of two: slot 0 is complete, slot 1 has a width key without a value,
  // and slot 2 lies beyond the count and must not be copied.
  Write(InDriverDir(u"defaults.qsr"), "[" + Narrow(Section(u"FreeSize", 0)) + "]\r\n" + name + "=Card\r\n" + width +
                                          "=1200\r\n[" + Narrow(Section(u"FreeSize", 1)) + "]\r\n" + name +
                                          "=Empty\r\n" + width + "=\r\n[" + Narrow(Section(u"FreeSize", 2)) +
                                          "]\r\n" + name + "=Beyond\r\n");
  Write(destination, "[" + Narrow(Section(u"FreeSize", 1)) + "]\r\n" + width + "=777\r\n");
  // The time is rounded down to whole seconds, so it can be compared exactly after a trip through
  // the file system, and moved back a day, so any write that is not undone shows up as a different
  // time.
  const auto written_at =
      std::chrono::floor<std::chrono::seconds>(std::filesystem::last_write_time(HostPath(data_file))) -
      std::chrono::hours(24);
  std::filesystem::last_write_time(HostPath(data_file), written_at);

  ASSERT_EQ(ImportBatchCustomSizes(destination.c_str(), data_file.c_str(), ctx_), 1);
  EXPECT_EQ(Ini(destination, Section(u"FreeSize", 0), Key(items::wdmFreeSizeName)), u"Card");
  EXPECT_EQ(Ini(destination, Section(u"FreeSize", 0), Key(items::wdmFreeSizeWidth)), u"1200");
  EXPECT_EQ(Ini(destination, Section(u"FreeSize", 1), Key(items::wdmFreeSizeName)), u"Empty");
  EXPECT_EQ(Ini(destination, Section(u"FreeSize", 1), Key(items::wdmFreeSizeWidth)), u"777") << "empty: not copied";
  EXPECT_EQ(Ini(destination, Section(u"FreeSize", 2), Key(items::wdmFreeSizeName)), kNone) << "beyond the count";
  // The import writes this marker into the data file, yet the file time checked next is unchanged.
  // The time therefore has to be put back after the write.
  EXPECT_EQ(Ini(data_file, u"BatchInstallDone", u"BatchInstallDone"), u"1");
  EXPECT_EQ(std::filesystem::last_write_time(HostPath(data_file)), written_at);

  // A default file named outside the driver's folders is not read.
  Write(data_file, "[" + language + "]\r\nDefaultQst=..\\..\\defaults.qsr\r\nFreeSizeCount=2\r\n");
  // Write replaced the file and with it the marker of the first import, so the marker has no share
  // in this 0. The default file's path is what differs.
  EXPECT_EQ(ImportBatchCustomSizes(destination.c_str(), data_file.c_str(), ctx_), 0);
}

// ---------------------------------------------------------------- stored lists

TEST_F(SettingSectionsTest, CopyStoredListsCopiesSizesStampsAndKeysUnderTheMutex) {
  InstallProbe(ctx_);
  const std::string language = Narrow(language_);
  const std::u16string source = InRoot(u"source.ini");
  const std::u16string destination = InRoot(u"dest.ini");
  const std::string name = Narrow(Key(items::wdmFreeSizeName));
  const std::string width = Narrow(Key(items::wdmFreeSizeWidth));
  const std::string kind = Narrow(Key(items::tdmWmKind));
  const std::string wm_char = Narrow(Key(items::wdmWmChar));
  // Slot 0 carries a version, slot 1 has a name key without a value and no version, and slot 2 is
  // not covered by the count of 2. Together they show what is copied, what is written empty and
  // what is left out.
  Write(source, "[" + language +
                    "]\r\nFreeSizeCount=2\r\nStampCount=1\r\nQstVersion=334\r\nbIsBIDISupportForTQDX=1\r\n[" +
                    Narrow(Section(u"FreeSize", 0)) + "]\r\nQstVersion=334\r\n" + name + "=Card\r\n" + width +
                    "=1200\r\n[" + Narrow(Section(u"FreeSize", 1)) + "]\r\n" + name + "=\r\n[" +
                    Narrow(Section(u"FreeSize", 2)) + "]\r\n" + name + "=Uncounted\r\n[" +
                    Narrow(Section(u"Stamp", 0)) + "]\r\n" + kind + "=1\r\n" + wm_char + "=DRAFT\r\n");

  ASSERT_EQ(CopyStoredLists(destination.c_str(), source.c_str(), ctx_), 1);
  EXPECT_EQ(Ini(destination, language_, u"FreeSizeCount"), u"2");
  EXPECT_EQ(Ini(destination, language_, u"StampCount"), u"1");
  EXPECT_EQ(Ini(destination, language_, u"QstVersion"), u"334");
  EXPECT_EQ(Ini(destination, language_, u"bIsBIDISupportForTQDX"), u"1");
  EXPECT_EQ(Ini(destination, language_, u"bIsBIDISupportForTQDXFont"), u"") << "copied as it is: empty";
  EXPECT_EQ(Ini(destination, Section(u"FreeSize", 0), u"QstVersion"), u"334");
  EXPECT_EQ(Ini(destination, Section(u"FreeSize", 0), Key(items::wdmFreeSizeWidth)), u"1200");
  EXPECT_EQ(Ini(destination, Section(u"FreeSize", 1), u"QstVersion"), kNone) << "an empty version is left out";
  EXPECT_EQ(Ini(destination, Section(u"FreeSize", 1), Key(items::wdmFreeSizeName)), u"");
  EXPECT_EQ(Ini(destination, Section(u"FreeSize", 1), Key(items::wdmFreeSizeTray)), u"");
  EXPECT_EQ(Ini(destination, Section(u"FreeSize", 2), Key(items::wdmFreeSizeName)), kNone);
  EXPECT_EQ(Ini(destination, Section(u"Stamp", 0), Key(items::wdmWmChar)), u"DRAFT");
  EXPECT_EQ(Ini(destination, Section(u"Stamp", 0), Key(items::wdmWMFuncSelectOrder)), u"");
  ASSERT_EQ(probe_.copies.size(), 1u);
  // Zero tells the modules that the destination was not current, so the lists themselves were
  // copied as well. The second call below reports 1.
  EXPECT_EQ(probe_.copies[0].current, 0u);
  EXPECT_EQ(std::u16string(probe_.copies[0].source), source);
  EXPECT_EQ(std::u16string(probe_.copies[0].destination), destination);
  EXPECT_TRUE(probe_.held[kEventCopyLists]) << "the copy runs under DriverMutex";

  // A destination of the current version only lets the modules copy theirs.
  const std::u16string current = InRoot(u"current.ini");
  // 301 counts as current although the source says 334, so equal versions are not required; 299
  // further down does not count as current. For a current destination the lists stay as they are,
  // but the event still goes out.
  Write(current, "[" + language + "]\r\nQstVersion=301\r\n");
  ASSERT_EQ(CopyStoredLists(current.c_str(), source.c_str(), ctx_), 1);
  EXPECT_EQ(Ini(current, language_, u"FreeSizeCount"), kNone);
  ASSERT_EQ(probe_.copies.size(), 2u);
  EXPECT_EQ(probe_.copies[1].current, 1u);

  // A destination of another series, and counts beyond the lists' bounds.
  const std::u16string outdated = InRoot(u"outdated.ini");
  Write(outdated, "[" + language + "]\r\nQstVersion=299\r\n");
  // The count is copied as it stands, 99, while the sections stop at ten: index 9 is written, with
  // empty entries, and index 10 is not, even though the source has one. A negative stamp count
  // copies no stamp.
  Write(source, "[" + language + "]\r\nFreeSizeCount=99\r\nStampCount=-4\r\n[" + Narrow(Section(u"FreeSize", 10)) +
                    "]\r\n" + name + "=Eleventh\r\n");
  ASSERT_EQ(CopyStoredLists(outdated.c_str(), source.c_str(), ctx_), 1);
  EXPECT_EQ(Ini(outdated, language_, u"FreeSizeCount"), u"99");
  EXPECT_EQ(Ini(outdated, Section(u"FreeSize", 9), Key(items::wdmFreeSizeName)), u"");
  EXPECT_EQ(Ini(outdated, Section(u"FreeSize", 10), Key(items::wdmFreeSizeName)), kNone);
  EXPECT_EQ(Ini(outdated, Section(u"Stamp", 0), Key(items::wdmWmChar)), kNone);
}

// Sets a driver data file with the model's defaults against a settings file that each step writes
// itself. The two use different texts and widths, so each value read back shows which file it came
// from.
class RepairStoredListsTest : public SettingSectionsTest {
 protected:
  // The driver data file holds two default stamps (the first with the text
  // "DEFAULT") and the ten default custom sizes.
  void SetUp() override {
    SettingSectionsTest::SetUp();
    std::string data = "[" + Narrow(language_) + "]\r\nStampCount=2\r\nFreeSizeCount=10\r\n";
    for (int stamp = 0; stamp < 2; ++stamp) data += StampSection(stamp, stamp == 0 ? "DEFAULT" : "SECOND", "", {});
    // Default widths are 5000 plus the slot, while CompleteSizes uses 100 plus the slot. For slot
    // 3, 5003 therefore means the model's default and 103 the user's own entry.
    for (int slot = 0; slot < 10; ++slot) data += SizeSection(slot, 5000 + slot, "");
    Write(GetDriverDataFilePath(ctx_), data);
  }
  // A stamp section of kind 1 with every entry, less those named.
  std::string StampSection(int index, const std::string& text, const std::string& opacity,
                           const std::vector<ItemNumber>& without) {
    std::string section = "[" + Narrow(Section(u"Stamp", index)) + "]\r\n";
    for (ItemNumber item : {117, 958, 959, 960, 961, 962, 963, 964, 965, 966, 967, 118, 968, 969,
                            970, 971, 972, 973, 974, 975, 952, 953, 954, 955, 956, 1113, 1130}) {
      // Leaves the key out completely. That is what makes a stamp incomplete here, as opposed to a
      // key with some other value.
      if (std::find(without.begin(), without.end(), item) != without.end()) continue;
      std::string value = "0";
      if (item == items::tdmWmKind) value = "1";
      if (item == items::wdmWmChar) value = text;
      // Without an opacity from the caller the entry keeps "0", as in the default stamps. The
      // tests pass "1" where they need to recognise the user's own entry after a repair.
      if (item == items::wdmWmOpaque && !opacity.empty()) value = opacity;
      section += Narrow(Key(static_cast<ItemNumber>(item))) + "=" + value + "\r\n";
    }
    return section;
  }
  std::string SizeSection(int slot, int width, const std::string& without) {
    std::string section = "[" + Narrow(Section(u"FreeSize", slot)) + "]\r\n";
    // Relies on the custom size items having consecutive numbers from the name to the orientation,
    // so the loop writes one key for each.
    for (ItemNumber item = items::wdmFreeSizeName; item <= items::wdmFreeSizeOrient; ++item) {
      const std::string key = Narrow(Key(item));
      if (key == without) continue;
      section += key + "=" + (item == items::wdmFreeSizeName ? "Size" : item == items::wdmFreeSizeWidth
                                                                          ? std::to_string(width)
                                                                          : "1") + "\r\n";
    }
    return section;
  }
  std::string CompleteSizes(const std::string& slot3_without) {
    std::string text;
    // Only slot 3 can lose a key and the other nine are always complete, so a test knows exactly
    // which slot caused a repair.
    for (int slot = 0; slot < 10; ++slot) text += SizeSection(slot, 100 + slot, slot == 3 ? slot3_without : "");
    return text;
  }
};

TEST_F(RepairStoredListsTest, OnlyIncompleteListsTakeTheModelsDefaults) {
  const std::string head = "[" + Narrow(language_) + "]\r\nStampCount=1\r\nFreeSizeCount=10\r\n";
  const std::string image = Narrow(Key(items::wdmWmImage));

  // A kind-1 stamp needs no image entries: nothing is repaired.
  const std::string complete =
      head + StampSection(0, "MINE", "1", {items::wdmWmImage, items::wdmWmImageName}) + CompleteSizes("");
  Write(settings_ini_, complete);
  RepairStoredLists(ctx_);
  // The comparison covers the whole file, so it would also notice reordered keys, a changed count
  // or a section saved again with the same values.
  EXPECT_EQ(Read(settings_ini_), complete);

  // A kind-1 stamp without its text is saved again over the defaults, and
  // the count rises to the model's.
  InstallProbe(ctx_);
  // The user's stamp 0 lacks its text and has opacity "1". After the repair it has "DEFAULT" from
  // the model's stamp 0 and still its own "1", while stamp 1 is new and the count goes from 1 to
  // 2.
  Write(settings_ini_, head + StampSection(0, "", "1", {items::wdmWmChar}) + CompleteSizes(""));
  // Taken before the repair, to show that saving the stamps through ctx_ leaves its devmode
  // settings as they were.
  const uint32_t orientation = Value(ctx_, items::dmOrientation);
  RepairStoredLists(ctx_);
  EXPECT_EQ(Ini(settings_ini_, language_, u"StampCount"), u"2");
  EXPECT_EQ(Ini(settings_ini_, Section(u"Stamp", 0), Key(items::wdmWmChar)), u"DEFAULT");
  EXPECT_EQ(Ini(settings_ini_, Section(u"Stamp", 0), Key(items::wdmWmOpaque)), u"1") << "existing entries stay";
  EXPECT_EQ(Ini(settings_ini_, Section(u"Stamp", 1), Key(items::wdmWmChar)), u"SECOND");
  EXPECT_EQ(Ini(settings_ini_, Section(u"FreeSize", 3), Key(items::wdmFreeSizeWidth)), u"103") << "sizes untouched";
  EXPECT_TRUE(probe_.held[kEventHistoryPushed]) << "the repair runs under DriverMutex";
  EXPECT_EQ(Value(ctx_, items::dmOrientation), orientation);

  // A custom size without its width puts the model's ten sizes back.
  Write(settings_ini_, head + StampSection(0, "MINE", "", {}) + CompleteSizes(Narrow(Key(items::wdmFreeSizeWidth))));
  RepairStoredLists(ctx_);
  EXPECT_EQ(Ini(settings_ini_, language_, u"FreeSizeCount"), u"10");
  EXPECT_EQ(Ini(settings_ini_, Section(u"FreeSize", 3), Key(items::wdmFreeSizeWidth)), u"5003");
  // One missing width in slot 3 is enough to replace all ten sizes, so slot 0 changes from 100 to
  // 5000 although it was complete. Stamps and sizes are judged separately, and the complete stamp
  // keeps "MINE".
  EXPECT_EQ(Ini(settings_ini_, Section(u"FreeSize", 0), Key(items::wdmFreeSizeWidth)), u"5000");
  EXPECT_EQ(Ini(settings_ini_, Section(u"Stamp", 0), Key(items::wdmWmChar)), u"MINE");
}

// ---------------------------------------------------------------- first-use preferences

TEST_F(SettingSectionsTest, FirstUsePreferencesAreTakenOverOnceAndTheUserCodeStaysWithItsUser) {
  // Two files of the same name are involved: one in the data root, shared by the printer's users,
  // and one in the user's own folder. The general preferences belong in the first, the user code
  // in the second.
  const std::u16string shared = InRoot(kFirstUsePreferencesFileName);
  WCHAR user_folder[MAX_PATH] = {};
  ASSERT_TRUE(GetUserDataFolder(user_folder, MAX_PATH));
  CreateDirectoryW(user_folder, nullptr);
  const std::u16string per_user = std::u16string(user_folder) + u"\\" + kFirstUsePreferencesFileName;
  const std::string section = "[" + Narrow(kPrinter) + "]\r\n";
  // The installer's preferences, with a user code that another user (or an
  // older release) left in the shared file.
  Write(shared, section + "TqdxInstDone=0\r\nDispLang=1\r\nDefPaper=1\r\nDefUnit=1\r\nUserCode=1\r\n"
                          "UserCodeString=STOLEN\r\n");
  Write(per_user, section + "UserCode=1\r\nUserCodeFIX=1\r\nUserCodeString=1234\r\n");

  ApplyFirstUsePreferences(nullptr, ctx_);
  EXPECT_EQ(Value(ctx_, items::tdmLanguageID), 1u);
  EXPECT_EQ(Value(ctx_, items::tdmDspLanguageID), 1u);
  EXPECT_EQ(Value(ctx_, items::tdmDspUnit), 1u);
  // The one DefPaper entry goes into three items: the paper size and the two checked after it. A
  // change to how it is taken over has to keep them in step.
  EXPECT_EQ(Value(ctx_, items::dmPaperSize), 1u);
  EXPECT_EQ(Value(ctx_, items::tdmBodyPrint), 1u);
  EXPECT_EQ(Value(ctx_, items::tdmPfectBindFinSize), 1u);
  EXPECT_EQ(Value(ctx_, items::tdmLogCodeUse), 1u);
  EXPECT_EQ(Value(ctx_, items::tdmUserCodeFIX), 1u);
  EXPECT_EQ(Text(ctx_, items::tdmLogCode), u"1234");
  // The installer's file had 0 here. The 1 records that its values have been taken, so the next
  // context to apply the preferences uses the locale instead.
  EXPECT_EQ(Ini(shared, kPrinter, u"TqdxInstDone"), u"1");

  // The second time the locale decides (a British one here: A4 and metric)
  // and the installer's values are not taken again.
  standin::SetUserLanguage(0x0809);
  DriverContext* second = NewContext();
  ASSERT_NE(second, nullptr);
  ApplyFirstUsePreferences(nullptr, second);
  EXPECT_EQ(Value(second, items::dmPaperSize), 9u);
  EXPECT_EQ(Value(second, items::tdmDspUnit), 0u);
  EXPECT_EQ(Value(second, items::tdmLanguageID), 1u);
  EXPECT_EQ(Text(second, items::tdmLogCode), u"");
  // Applying the locale's choice also writes it back: the installer's paper 1 in the shared file
  // has become 9.
  EXPECT_EQ(Ini(shared, kPrinter, u"DefPaper"), u"9");

  // Values out of range are the locale's.
  Write(shared, section + "TqdxInstDone=0\r\nDispLang=77\r\nDefPaper=300\r\nDefUnit=5\r\n");
  ASSERT_TRUE(ReadFirstUsePreferences(nullptr, second));
  const FirstUsePreferences* words = GetFirstUsePreferences(second);
  // Each entry is out of range and is replaced on its own. Language 77 becomes 1, and under the
  // British locale set above paper 300 becomes A4 and unit 5 becomes 0.
  EXPECT_EQ(words->language, 1u);
  EXPECT_EQ(words->paper, kPaperA4);
  EXPECT_EQ(words->unit, 0u);
  // The first read already marked the values as taken, so a second read of the same file reports
  // that there is nothing new.
  EXPECT_FALSE(ReadFirstUsePreferences(nullptr, second)) << "taken once";

  // Saving writes the preferences and keeps the user code for this user
  // only; the shared file loses the old copy.
  SetItemValue(ctx_, items::tdmLocaleID, 5);
  SetItemValue(ctx_, items::tdmDspUnit, 1);
  ASSERT_TRUE(SetItemText(ctx_, FindItem(ctx_, items::tdmLogCode), u"9876"));
  Write(shared, section + "UserCodeString=STOLEN\r\nMRUUserCode=STOLEN\r\n");
  ASSERT_EQ(SaveFirstUsePreferences(nullptr, ctx_), 1);
  // The searches run over the raw text, so they find a left-over code under any key or section.
  // "UserCode" also matches the key "MRUUserCode", so that entry has to be gone as well.
  const std::string saved = Read(shared);
  EXPECT_EQ(saved.find("STOLEN"), std::string::npos);
  EXPECT_EQ(saved.find("9876"), std::string::npos);
  EXPECT_EQ(saved.find("UserCode"), std::string::npos);
  EXPECT_EQ(Ini(shared, kPrinter, u"DefPaper"), u"1");
  EXPECT_EQ(Ini(shared, kPrinter, u"DefUnit"), u"1");
  EXPECT_EQ(Ini(shared, kPrinter, u"TqdxInstDone"), u"1") << "taken over at once";
  EXPECT_EQ(Ini(per_user, kPrinter, u"UserCodeString"), u"9876");
  EXPECT_EQ(GetFirstUsePreferences(ctx_)->paper, kPaperLetter);
}

// Without the installer's preferences, the first use takes paper, unit and
// region from the user locale's country: the machine's own setting when it
// has one, else the country of the user's locale.
TEST_F(SettingSectionsTest, FirstUseDefaultsFollowTheLocalesCountry) {
  struct Case {
    const char* what;
    LANGID locale;
    const char16_t* country_setting;  // "iCountry" of the user's International settings
    uint32_t paper, unit, region;
  };
  // A readable country setting wins over the locale: 0x0409 with "33" gives A4 and region 0, and
  // 0x0407 with "55" gives Letter and region 5. "1x" is not read as 1 with something after it but
  // discarded, so the locale decides.
  const Case cases[] = {
      {"United States, no setting", 0x0409, nullptr, kPaperLetter, 1, 1},
      {"Canada, no setting", 0x1009, nullptr, kPaperLetter, 1, 2},
      {"Mexico, no setting", 0x080A, nullptr, kPaperLetter, 1, 5},
      {"Germany, no setting", 0x0407, nullptr, kPaperA4, 0, 0},
      {"United Kingdom, no setting", 0x0809, nullptr, kPaperA4, 0, 0},
      {"United States set to France", 0x0409, u"33", kPaperA4, 0, 0},
      {"Germany set to Brazil", 0x0407, u"55", kPaperLetter, 1, 5},
      {"Germany set to Russia", 0x0407, u"7", kPaperA4, 0, 0},
      {"malformed setting", 0x0409, u"1x", kPaperLetter, 1, 1},
      {"empty setting", 0x0407, u"", kPaperA4, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    standin::SetUserLanguage(c.locale);
    HKEY international = nullptr;
    ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, u"Control Panel\\International", &international), ERROR_SUCCESS);
    if (c.country_setting != nullptr) {
      const std::u16string text = c.country_setting;
      // The size of a REG_SZ value is given in bytes and includes the terminator, so "33" is
      // stored as (2 + 1) * 2 = 6 bytes.
      ASSERT_EQ(RegSetValueExW(international, u"iCountry", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                               static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR))),
                ERROR_SUCCESS);
    } else {
      // The registry value outlives a loop pass, so a case without a setting has to delete it. A
      // result for a value that does not exist is of no interest.
      RegDeleteValueW(international, u"iCountry");
    }
    RegCloseKey(international);

    DriverContext* c1 = NewContext();
    ASSERT_NE(c1, nullptr);
    ApplyFirstUsePreferences(nullptr, c1);
    EXPECT_EQ(Value(c1, items::dmPaperSize), c.paper);
    EXPECT_EQ(Value(c1, items::tdmBodyPrint), c.paper);
    EXPECT_EQ(Value(c1, items::tdmDspUnit), c.unit);
    EXPECT_EQ(Value(c1, items::tdmLocaleID), c.region);
    // The shared file exists from the first pass on, so this also shows that each new use writes
    // the current locale's paper over the previous one.
    EXPECT_EQ(Ini(InRoot(kFirstUsePreferencesFileName), kPrinter, u"DefPaper"), Wide(std::to_string(c.paper)));

    // The locale's default paper, as a loaded setting file takes it.
    DriverContext* c2 = NewContext();
    ASSERT_NE(c2, nullptr);
    // No case expects region 9, so the check on the item below can pass only if
    // ApplyLocaleDefaultPaper has set it again.
    SetItemValue(c2, items::tdmLocaleID, 9);
    ApplyLocaleDefaultPaper(c2);
    EXPECT_EQ(GetFirstUseDefaultPaper(c2), c.paper);
    EXPECT_EQ(Value(c2, items::tdmLocaleID), c.region);
  }
}

TEST_F(SettingSectionsTest, LocaleRegionsAndLanguages) {
  struct Region {
    const char16_t* country;
    uint16_t region;
  };
  // Only the codes 1, 2, 52 and 55 have a region of their own, with the last two sharing region 5.
  // Other codes, and a null pointer, give 0.
  for (const Region& r : {Region{u"1", 1}, Region{u"2", 2}, Region{u"52", 5}, Region{u"55", 5}, Region{u"33", 0},
                          Region{u"7", 0}, Region{u"44", 0}, Region{u"", 0}, Region{nullptr, 0}}) {
    SCOPED_TRACE(r.country != nullptr ? Narrow(r.country) : "null");
    EXPECT_EQ(RegionFromCountryCode(r.country), r.region);
  }
  struct Language {
    LANGID locale;
    int32_t language;
  };
  // A locale with a sub-language matches only a row that names the same
  // one; a locale without one matches its primary language's first row.
  for (const Language& l : {Language{0x0409, 0xFFFF}, Language{0x0809, 0xFFFF}, Language{0x0411, 0xFFFF},
                            Language{0x0804, 16}, Language{0x0404, 17}, Language{0x0407, 0xFFFF},
                            Language{0x0436, 0xFFFF}, Language{0x0009, 1}, Language{0x0011, 0},
                            Language{0x0004, 16}}) {
    SCOPED_TRACE(l.locale);
    standin::SetUserLanguage(l.locale);
    // The low ten bits of a LANGID are the primary language and the rest the sub-language. 0x0009
    // has no sub-language and gives 1, while 0x0409 and 0x0809 name one that no row has and give
    // 0xFFFF. 0x0804 and 0x0404 each have a row, 16 and 17, and the bare 0x0004 takes the first of
    // the two.
    EXPECT_EQ(GetUserLocaleLanguage(), l.language);
  }
}

// ---------------------------------------------------------------- default section

TEST_F(SettingSectionsTest, DefaultSectionRoundTripsUnderTheMutex) {
  InstallProbe(ctx_);
  const std::u16string section = std::u16string(GetPrinterName(ctx_)) + kDefaultSectionSuffix;
  // Nothing has been saved yet, so the load must report failure instead of filling the context
  // from a missing section.
  EXPECT_FALSE(LoadDefaultSection(ctx_));

  SetItemValue(ctx_, items::dmCopies, 7);
  // The machine entry decides whether the section counts as present, as the end of this test
  // shows, so it gets a value before the save.
  SetItemValue(ctx_, items::tdmMachineID, 3);
  ASSERT_EQ(SaveDefaultSection(ctx_), 1);
  EXPECT_TRUE(probe_.held[kEventSettingFileSaved]) << "the splice runs under DriverMutex";
  EXPECT_EQ(Ini(settings_ini_, section, u"dmCopies"), u"7");
  EXPECT_EQ(Ini(settings_ini_, section, u"QstVersion"), u"334");
  EXPECT_EQ(Ini(settings_ini_, section, Key(items::tdmLogCode)), kNone) << "no secret in the section";

  DriverContext* other = NewContext();
  ASSERT_NE(other, nullptr);
  SetItemValue(other, items::dmCopies, 2);
  // The probe moves from ctx_ to the second context. The map is cleared because it keeps the first
  // reading of each event, and RemoveProbe runs before InstallProbe because the latter overwrites
  // the one kept callback; otherwise the module of ctx_ would never get its own back.
  probe_.held.clear();
  RemoveProbe();
  InstallProbe(other);
  ASSERT_TRUE(LoadDefaultSection(other));
  EXPECT_EQ(Value(other, items::dmCopies), 7u);
  EXPECT_TRUE(probe_.held[kEventFieldVeto]) << "the load runs under DriverMutex";
  EXPECT_TRUE(DriverMutexFreeElsewhere()) << "and releases it";

  // A section whose machine entry is empty does not exist.
  WriteIniString(section.c_str(), Key(items::tdmMachineID).c_str(), u"", settings_ini_.c_str());
  // Set back to 2 so that a load which wrongly went ahead would show up as the stored 7.
  SetItemValue(other, items::dmCopies, 2);
  EXPECT_FALSE(LoadDefaultSection(other));
  EXPECT_EQ(Value(other, items::dmCopies), 2u);
}

// ---------------------------------------------------------------- printer section

TEST_F(SettingSectionsTest, PrinterSectionKeysByMode) {
  const std::u16string printer = GetPrinterName(ctx_);
  // Two path keys differ only in their ending. The one with "2k" is taken and stored without the
  // ending, so "C:\merge" arrives and "C:\old" does not. The preview path has no value and is
  // stored that way, and MergeSubKey, absent from this file, is still written, empty.
  Write(GetDriverDataFilePath(ctx_), "[" + Narrow(language_) +
                                         "]\r\nMergeKey=model-key\r\nDrvDefJobMergePath2k=C:\\merge\r\n"
                                         "DrvDefJobMergePathnt=C:\\old\r\nDrvDefPreviewPath2k=\r\n");
  ASSERT_EQ(InitPrinterSectionKeys(ctx_, kSectionKeysFromDataFile, nullptr), 1);
  EXPECT_EQ(Ini(settings_ini_, printer, u"MergeKey"), u"model-key");
  EXPECT_EQ(Ini(settings_ini_, printer, u"DrvDefJobMergePath"), u"C:\\merge");
  EXPECT_EQ(Ini(settings_ini_, printer, u"DrvDefPreviewPath"), u"");
  EXPECT_EQ(Ini(settings_ini_, printer, u"MergeSubKey"), u"");
  EXPECT_EQ(Ini(settings_ini_, printer, u"PresetRefresh"), u"0");

  // The refresh leaves keys the data file gives alone.
  WriteIniString(printer.c_str(), u"MergeKey", u"user-key", settings_ini_.c_str());
  // MergeKey is given by the data file, so the refresh keeps the user's value instead of restoring
  // "model-key". PresetRefresh changes from 0 to 1 in this mode.
  ASSERT_EQ(InitPrinterSectionKeys(ctx_, kSectionKeysRefresh, nullptr), 1);
  EXPECT_EQ(Ini(settings_ini_, printer, u"MergeKey"), u"user-key");
  EXPECT_EQ(Ini(settings_ini_, printer, u"PresetRefresh"), u"1");

  ASSERT_EQ(InitPrinterSectionKeys(ctx_, kSectionKeysDefaultQst, u"C:\\d.qsr"), 1);
  EXPECT_EQ(Ini(settings_ini_, printer, u"DefaultQst"), u"C:\\d.qsr");
  // The modes differ in the keys they touch and in what a null path means. For the default file it
  // is refused with 0 and changes nothing expected later; in the batch mode below it removes
  // BatchInstQst and leaves DefaultQst alone. The install mode writes the same path to both.
  EXPECT_EQ(InitPrinterSectionKeys(ctx_, kSectionKeysDefaultQst, nullptr), 0);
  ASSERT_EQ(InitPrinterSectionKeys(ctx_, kSectionKeysInstallQst, u"C:\\i.qsr"), 1);
  EXPECT_EQ(Ini(settings_ini_, printer, u"DefaultQst"), u"C:\\i.qsr");
  EXPECT_EQ(Ini(settings_ini_, printer, u"BatchInstQst"), u"C:\\i.qsr");
  ASSERT_EQ(InitPrinterSectionKeys(ctx_, kSectionKeysBatchQst, nullptr), 1);
  EXPECT_EQ(Ini(settings_ini_, printer, u"BatchInstQst"), kNone);
  EXPECT_EQ(Ini(settings_ini_, printer, u"DefaultQst"), u"C:\\i.qsr");
  // A mode number that is not known is refused with 0, even when a path is given.
  EXPECT_EQ(InitPrinterSectionKeys(ctx_, 9, u"x"), 0);
}

TEST_F(SettingSectionsTest, ChapterLimitsAndSettingsRequest) {
  const std::u16string printer = GetPrinterName(ctx_);
  WriteIniString(printer.c_str(), u"ChapterMax", u"12", settings_ini_.c_str());
  LoadChapterLimits(ctx_);
  EXPECT_EQ(Value(ctx_, items::wdmChapterMax), 12u);
  // ChapterTrayMax was not written to the settings file, and its limit comes out as 0 rather than
  // as an error.
  EXPECT_EQ(Value(ctx_, items::wdmChapterTrayMax), 0u);

  InstallProbe(ctx_);
  EXPECT_EQ(RequestChapterSettings(ctx_), 1);  // no module answers
  // The answer is a 64-bit word with 5 in its upper half and 7 in its lower. The request returns
  // 7, so the upper half is not part of its result.
  probe_.chapter_answer = 0x500000007ull;
  EXPECT_EQ(RequestChapterSettings(ctx_), 7);
}

}  // namespace
