// Device capabilities: the single values of the model record, printer data
// and the stored DEVMODE; the lists of a context, each answering as many
// entries as it writes and leaving out what the rules exclude under the
// caller's DEVMODE; the locked N-up and colour answers, which read the
// stored DEVMODE only when it is a whole one of this model; the resolution
// table's lookups.
#include "code64/ui64/entry/device_capabilities.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../core/model_context.h"
#include "code64/common/core/context_cache.h"
#include "code64/common/core/extension_modules.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/paths.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/core/devmode_sizes.h"
#include "code64/common/model/description_cache.h"
#include "code64/common/store/custom_sizes.h"
#include "code64/common/store/printer_data_access.h"
#include "code64/ui64/entry/document_properties.h"
#include "item_numbers.h"
#include "model_printer.h"
#include "platform/win32.h"

namespace {

using tqdx::test::DescribedContextTest;
using tqdx::test::MachineRootTest;

// Output buffers are filled with this byte before a call, so a write beyond the promised entries
// shows up as a changed byte.
constexpr uint8_t kSentinel = 0xA5;
constexpr SHORT kPortrait = 1;  // dmOrientation
constexpr SHORT kLandscape = 2;
// This is -1 seen as a DWORD. ListOf casts answers back to int32_t, where the same value reads as
// -1.
constexpr DWORD kFailed = 0xFFFFFFFF;

// The model's description with rules of its own: A5 and 1200 dpi are
// excluded on a landscape sheet, and the paper list ends with the
// document's user size and the first custom size.
std::string CapabilityDescription() {
  // The model's own description is read and then patched as text, so the tests keep its real items
  // and conditions and add only the rules they need.
  std::ifstream in(tqdx::testkit::ModelDataPath("model/TQDX4500.TDD"), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string description;
  for (char c : text.str()) {
    // Carriage returns are dropped so that the patterns below, which end their lines with a bare
    // line feed, match whichever line ending the file has.
    if (c != '\r') description.push_back(c);
  }
  // The model's own ten custom sizes are taken out: this description lists
  // the user size and the first custom size, with sizes of their own.
  std::istringstream model_lines(description);
  description.clear();
  for (std::string line; std::getline(model_lines, line);) {
    // The search matches a prefix, so a line naming a paper whose number starts with 3 is dropped
    // as a whole. The *SlotPaper lines are spared because one such line lists the papers of a
    // tray, and losing it would lose the tray's other papers too.
    if (line.rfind("*SlotPaper", 0) != 0 && line.find("DMPAPERSIZE_3") != std::string::npos) continue;
    for (int paper = 384; paper <= 393; ++paper) {
      const std::string held = " DMPAPERSIZE_" + std::to_string(paper);
      // The leading space belongs to the erased text, so the remaining names of the list stay
      // separated by one space. The search starts again after each removal until the name is gone
      // from the line.
      for (size_t at = line.find(held); at != std::string::npos; at = line.find(held)) line.erase(at, held.size());
    }
    // std::getline takes the line feed off, so it is put back for the multi-line patterns that
    // follow.
    description += line + "\n";
  }
  // Only the first match is replaced. A pattern that the model's description does not contain
  // fails the test with its text, instead of leaving a rule out and making later answers puzzling.
  auto replace = [&](const std::string& from, const std::string& to) {
    const size_t at = description.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) description.replace(at, from.size(), to);
  };
  // The order of these lines is the order of the lists: 256 and 384 come after 20 and so become
  // the last two entries in the paper answers.
  replace("*ZKP_dmPaperSize DMPAPERSIZE_20: \"COM10\"\n",
          "*ZKP_dmPaperSize DMPAPERSIZE_20: \"COM10\"\n"
          "*ZKP_dmPaperSize DMPAPERSIZE_256: \"CUSTOM\"\n"
          "*ZKP_dmPaperSize DMPAPERSIZE_384: \"CUSTOM1\"\n");
  // Both papers are described as 2100 x 2970. The lists do not use that figure for the custom
  // size, which is read from its slot and comes out as 0x0 while the slot is empty.
  replace("*PageMMValue Env10 DMPAPERSIZE_20: \"1048 2413\"\n",
          "*PageMMValue Env10 DMPAPERSIZE_20: \"1048 2413\"\n"
          "*PageMMValue User DMPAPERSIZE_256: \"2100 2970\"\n"
          "*PageMMValue Custom1 DMPAPERSIZE_384: \"2100 2970\"\n");
  // Each new rule ties one value to the condition LandscapePages, which the model's description
  // has to define already: paper 11, and resolution code 4, which is 1200 dpi.
  replace("*% Assignments: setting, value.",
          "*Item 7=PaperValues: { { DMPAPERSIZE_11 LandscapePages NULL NULL } }\n"
          "*Item 8=ResolutionValues: { { TDMDSTRESOLUTIONW_4 LandscapePages NULL NULL } }\n\n"
          "*% Assignments: setting, value.");
  // The rules take effect only once a row refers to them. The fourth name of a row holds the value
  // rules; it was NULL for the paper and for the resolution.
  replace("{ ZKP_dmPaperSize NULL NULL NULL StoredPaperAlert PaperChanged DuplexCheck NULL }",
          "{ ZKP_dmPaperSize NULL NULL PaperValues StoredPaperAlert PaperChanged DuplexCheck NULL }");
  replace("{ ZKP_tdmDstResolutionW NULL ResolutionLocked NULL ResolutionNote NULL NULL ResolutionLocked }",
          "{ ZKP_tdmDstResolutionW NULL ResolutionLocked ResolutionValues ResolutionNote NULL NULL ResolutionLocked }");
  return description;
}

// An extension event hook that asks for the excluded values of one list.
uint32_t g_shown_event = 0;
// The hook is a plain function, so the event it should answer reaches it through the global. For
// that event it writes 1 through the argument and returns 1; for others it returns 0 and leaves
// the argument alone.
int32_t ShowExcludedEvent(DriverContext*, uint32_t event_code, void* argument, void*) {
  if (event_code != g_shown_event || argument == nullptr) return 0;
  *static_cast<int32_t*>(argument) = 1;
  return 1;
}

// Each test gets a freshly installed printer using the patched description. Caps goes through the
// driver's entry point with a printer handle, while Context hands out a context for calling the
// list functions directly, where items and module hooks can be set first.
class DeviceCapabilitiesTest : public MachineRootTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    const std::string path = root() + "/devcaps.TDD";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the installation below uses it.
    std::ofstream(path, std::ios::binary) << CapabilityDescription();
    printer_ = tqdx::testkit::InstallPrinterWithDescription(name_, u"Caps Driver", u"DEVCAPS.TDD", path);
    ASSERT_NE(printer_, nullptr);
  }
  // The contexts were opened on the printer handle, so they go before it is closed. The global
  // event is reset so that a hook from one test cannot answer in the next.
  void TearDown() override {
    for (DriverContext* context : contexts_) DestroyDriverContext(context, kReleaseFree);
    if (printer_ != nullptr) ClosePrinter(printer_);
    g_shown_event = 0;
    MachineRootTest::TearDown();
  }

  DWORD Caps(WORD index, void* output = nullptr, DEVMODEW* devmode = nullptr) {
    return DrvDeviceCapabilitiesBody(printer_, name_, index, output, devmode);
  }
  // A context of the printer (description and DEVMODE), freed with the test.
  DriverContext* Context() {
    // The check is an EXPECT because an ASSERT cannot be used in a function that returns a value.
    // Callers therefore test for null themselves before they go on.
    DriverContext* context = tqdx::test::OpenModelContext(printer_);
    EXPECT_NE(context, nullptr);
    if (context != nullptr) contexts_.push_back(context);
    return context;
  }
  // The printer's settings as an application gets them, turned to the
  // orientation given.
  std::vector<uint8_t> Settings(SHORT orientation) {
    // The buffer covers the public and the private part of the DEVMODE. The locked N-up and colour
    // answers later depend on that private part being present.
    std::vector<uint8_t> bytes(GetDevmodeSize());
    EXPECT_EQ(DrvDocumentPropertiesBody(nullptr, printer_, name_, Devmode(bytes), nullptr, DM_OUT_BUFFER), IDOK);
    Devmode(bytes)->dmOrientation = orientation;
    // A DEVMODE member counts only when its bit in dmFields is set, so the orientation needs both
    // lines.
    Devmode(bytes)->dmFields |= DM_ORIENTATION;
    return bytes;
  }
  static DEVMODEW* Devmode(std::vector<uint8_t>& bytes) { return reinterpret_cast<DEVMODEW*>(bytes.data()); }
  // Makes `bytes` the printer's stored DEVMODE.
  void StoreDevmode(std::vector<uint8_t>& bytes) {
    // The first GetPrinterW call has no buffer and is expected to fail; it is made for the size it
    // leaves in needed.
    DWORD needed = 0;
    GetPrinterW(printer_, 2, nullptr, 0, &needed);
    // The elements are 64 bits wide because the structure placed in the buffer holds pointers and
    // must be aligned for them. Dividing by 8 and adding 1 covers a remainder: 1001 bytes give 126
    // elements, or 1008 bytes.
    std::vector<uint64_t> block(needed / 8 + 1);
    ASSERT_TRUE(GetPrinterW(printer_, 2, reinterpret_cast<LPBYTE>(block.data()),
                            static_cast<DWORD>(block.size() * 8), &needed));
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(block.data());
    // The rest of the structure keeps the values just read, so only the DEVMODE is replaced. The
    // pointer refers to the caller's vector, which has to stay alive until SetPrinterW returns.
    info->pDevMode = Devmode(bytes);
    ASSERT_TRUE(SetPrinterW(printer_, 2, reinterpret_cast<LPBYTE>(info), 0)) << GetLastError();
  }
  void SetLockBits(const char16_t* name, uint8_t bits) {
    ASSERT_EQ(SetPrinterDataValue(printer_, &bits, 1, name), 1);
  }
  // Lets the first extension module of the context ask for the excluded
  // values of the list the event belongs to.
  static void ShowExcluded(DriverContext* context, uint32_t event) {
    ASSERT_NE(context->state->extension_modules, nullptr);
    g_shown_event = event;
    // Only this context's module entry is overwritten, so a context opened later does not have the
    // hook until it is installed there too.
    context->state->extension_modules[0].event = ShowExcludedEvent;
  }

  HANDLE printer_ = nullptr;
  WCHAR name_[32] = u"Caps Printer";

 private:
  std::vector<DriverContext*> contexts_;
};

// Answers as one list of numbers: WORDs, POINTs and pairs as their LONGs,
// names as strings, DWORDs.
enum class Form { kWords, kLongPairs, kNames24, kNames64, kDwords };

// The name forms are fixed-width fields of UTF-16 units: 24 of them make 48 bytes and 64 make 128.
// These widths decide both where entry i starts and where the untouched area begins.
size_t EntryBytes(Form form) {
  switch (form) {
    case Form::kWords: return sizeof(WORD);
    case Form::kLongPairs: return 2 * sizeof(LONG);
    case Form::kNames24: return 24 * sizeof(WCHAR);
    case Form::kNames64: return 64 * sizeof(WCHAR);
    case Form::kDwords: return sizeof(DWORD);
  }
  return 0;
}

std::string Entry(const std::vector<uint8_t>& out, Form form, size_t i) {
  const uint8_t* at = out.data() + i * EntryBytes(form);
  switch (form) {
    case Form::kWords: {
      WORD value = 0;
      // The values are copied out of a byte buffer rather than read through a cast pointer, which
      // avoids questions of alignment and aliasing.
      std::memcpy(&value, at, sizeof value);
      return std::to_string(value);
    }
    case Form::kLongPairs: {
      LONG pair[2] = {};
      std::memcpy(pair, at, sizeof pair);
      return std::to_string(pair[0]) + "x" + std::to_string(pair[1]);
    }
    case Form::kDwords: {
      DWORD value = 0;
      std::memcpy(&value, at, sizeof value);
      return std::to_string(value);
    }
    default: {
      const size_t chars = EntryBytes(form) / sizeof(WCHAR);
      std::u16string name(chars, 0);
      std::memcpy(name.data(), at, EntryBytes(form));
      // The name ends at its first null. If the field has none, the full width is kept, so a
      // missing terminator shows up as an overlong name instead of a read past the field.
      name.resize(name.find(u'\0') == std::u16string::npos ? chars : name.find(u'\0'));
      // Each UTF-16 unit is narrowed to one char, which keeps only plain ASCII names intact. The
      // names expected in these tests are of that kind.
      return std::string(name.begin(), name.end());
    }
  }
}

// What a list call wrote: its entries, after checking that the call without
// an output answered the same count and that nothing past the entries was
// touched; a name entry is zero-filled after its name.
template <typename Call>
std::vector<std::string> ListOf(Call call, Form form) {
  // The cast turns the DWORD 0xFFFFFFFF into -1, so failures of the entry point and of the int32_t
  // list functions are handled alike.
  const auto count = static_cast<int32_t>(call(nullptr));
  // An empty or failed list becomes a single text such as "answer 0" or "answer -1". A case can
  // then expect it in the same field as real entries.
  if (count <= 0) return {"answer " + std::to_string(count)};
  // Room for two more entries is added and stays filled with the sentinel. Three WORD entries give
  // a buffer of 10 bytes, of which bytes 6 to 9 must be untouched.
  std::vector<uint8_t> out((static_cast<size_t>(count) + 2) * EntryBytes(form), kSentinel);
  EXPECT_EQ(static_cast<int32_t>(call(out.data())), count);
  for (size_t i = static_cast<size_t>(count) * EntryBytes(form); i < out.size(); ++i) {
    EXPECT_EQ(out[i], kSentinel) << "byte " << i << " past the " << count << " entries";
  }
  std::vector<std::string> entries;
  for (size_t i = 0; i < static_cast<size_t>(count); ++i) {
    entries.push_back(Entry(out, form, i));
    if (form == Form::kNames24 || form == Form::kNames64) {
      const size_t chars = EntryBytes(form) / sizeof(WCHAR);
      const uint8_t* field = out.data() + i * EntryBytes(form);
      // The check starts after the terminator. "A4" in a 64-unit field takes bytes 0 to 5, so
      // bytes 6 to 127 must be 0; a name of 63 units starts at 128 and leaves nothing to check.
      for (size_t b = (entries.back().size() + 1) * sizeof(WCHAR); b < chars * sizeof(WCHAR); ++b) {
        EXPECT_EQ(field[b], 0) << "entry " << i << " is not zero-filled";
      }
    }
  }
  return entries;
}

using Strings = std::vector<std::string>;

TEST_F(DeviceCapabilitiesTest, SingleValueIndexesAnswerTheModelRecord) {
  struct Case {
    WORD index;
    DWORD answer;
  };
  const Case cases[] = {
      {DC_SIZE, 220},
      {DC_EXTRA, 1016},
      {DC_VERSION, 0x401},
      {DC_DRIVER, 0x400},
      {DC_FILEDEPENDENCIES, 0},
      {DC_TRUETYPE, DCTT_BITMAP},
      {DC_ORIENTATION, 90},
      {DC_COPIES, 999},
      {DC_BINADJUST, kFailed},
      {DC_EMF_COMPLIANT, kFailed},
      {DC_DATATYPE_PRODUCED, kFailed},
      {DC_MANUFACTURER, kFailed},
      {DC_MODEL, kFailed},
      {DC_PERSONALITY, 1},
      {DC_PRINTRATE, 0},
      {DC_PRINTRATEUNIT, PRINTRATEUNIT_PPM},
      {DC_PRINTERMEM, kFailed},
      {DC_PRINTRATEPPM, 0},
      // A fresh printer has no DEVMODE of its own to tell its colour.
      {DC_COLORDEVICE, kFailed},
      {0, kFailed},
      {34, kFailed},
      {0xFFFF, kFailed},
      // 64.0 x 139.7 mm, the smallest custom size; 297.0 x 432.0 mm, A3's
      // width (wider than any custom size) and the longest custom size.
      {DC_MINEXTENT, (1397u << 16) | 640u},
      {DC_MAXEXTENT, (4320u << 16) | 2970u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "index " << c.index);
    EXPECT_EQ(Caps(c.index), c.answer);
  }
  std::vector<uint8_t> settings = Settings(kPortrait);
  // With a DEVMODE from the caller, the answer is that structure's own dmFields, including the
  // orientation bit set by Settings.
  EXPECT_EQ(Caps(DC_FIELDS, nullptr, Devmode(settings)), Devmode(settings)->dmFields);
  // Collation is offered once the hard disk is installed.
  EXPECT_EQ(Caps(DC_COLLATE), 0u);
  const uint32_t hard_disk = 1;
  ASSERT_EQ(SetPrinterDataValue(printer_, &hard_disk, sizeof hard_disk, u"HDD"), 1);
  ReleaseAgedContexts(true);  // a parked context still has the old options
  EXPECT_EQ(Caps(DC_COLLATE), 1u);
  // The staple types have no allowed values.
  EXPECT_EQ(Caps(DC_STAPLE), 0u);

  // The extent is delivered twice: packed in the return value with the length in the high word,
  // and in the POINTS structure when one is passed. Both have to agree.
  POINTS extent{};
  EXPECT_EQ(Caps(DC_MAXEXTENT, &extent), (4320u << 16) | 2970u);
  EXPECT_EQ(extent.x, 2970);
  EXPECT_EQ(extent.y, 4320);
}

// DC_TRUETYPE: device fonts may stand in for TrueType fonts when the
// printer's settings allow it.
TEST_F(DeviceCapabilitiesTest, TrueTypeFollowsThePrintersFontSetting) {
  EXPECT_EQ(Caps(DC_TRUETYPE), DCTT_BITMAP);
  std::vector<uint8_t> settings = Settings(kPortrait);
  // The lookup works without a context and gives the item's byte offset in the DEVMODE, so the
  // setting can be changed in the raw bytes.
  ItemDescriptor* front = FindItem(nullptr, items::tdmFrontFunc);
  ASSERT_NE(front, nullptr);
  // The next line writes at this offset, so it has to lie inside the buffer.
  ASSERT_LT(front->offset, settings.size());
  settings[front->offset] |= 0x1;
  StoreDevmode(settings);
  // A context parked by the first call would still hold the old settings, and the new font bit
  // would not be seen.
  ReleaseAgedContexts(true);
  EXPECT_EQ(Caps(DC_TRUETYPE), DCTT_BITMAP | DCTT_SUBDEV);
}

// The context of the answers is parked for the next call; a caller's
// settings must not stay in it.
TEST_F(DeviceCapabilitiesTest, ACallWithoutDevmodeAnswersForThePrintersOwnSettings) {
  // The landscape call comes first, so that settings left in the parked context would turn the
  // plain answer from 10 papers into 9, or from 3 resolutions into 2. The second round repeats it
  // with a context that has already served both kinds of call.
  std::vector<uint8_t> landscape = Settings(kLandscape);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(Caps(DC_PAPERS, nullptr, Devmode(landscape)), 9u);
    EXPECT_EQ(Caps(DC_PAPERS), 10u);
    EXPECT_EQ(Caps(DC_ENUMRESOLUTIONS, nullptr, Devmode(landscape)), 2u);
    EXPECT_EQ(Caps(DC_ENUMRESOLUTIONS), 3u);
  }
}

TEST_F(DeviceCapabilitiesTest, PersonalityIsTheLanguageInAZeroFilledField) {
  // The field is 32 UTF-16 units, or 64 bytes, and 16 more bytes guard its end. The four letters
  // take bytes 0 to 7, bytes 8 to 63 must be zero and bytes 64 to 79 keep the sentinel.
  std::vector<uint8_t> out(80, kSentinel);
  ASSERT_EQ(Caps(DC_PERSONALITY, out.data()), 1u);
  const std::u16string expected = u"TQDX";
  EXPECT_EQ(std::memcmp(out.data(), expected.data(), 8), 0);
  for (size_t i = 8; i < 64; ++i) EXPECT_EQ(out[i], 0) << i;
  for (size_t i = 64; i < out.size(); ++i) EXPECT_EQ(out[i], kSentinel) << i;
}

TEST_F(DeviceCapabilitiesTest, ListsAnswerAsManyEntriesAsTheyWriteAndLeaveOutExcludedValues) {
  struct Case {
    WORD index;
    Form form;
    Strings portrait;
    Strings landscape;
  };
  const Strings papers = {"1", "5", "7", "8", "9", "11", "13", "20", "256", "384"};
  const Strings landscape_papers = {"1", "5", "7", "8", "9", "13", "20", "256", "384"};
  // The user size as its items are (the description's A4 sheet) and the
  // custom size as its slot is (none set yet: the slot's own name).
  std::vector<uint8_t> portrait_settings = Settings(kPortrait);
  // The three paper lists run in parallel: index 5 in portrait is paper 11, 1480x2100 and "A5". In
  // landscape that entry disappears from all three and paper 13 moves up to index 5, so a caller
  // can still match them by index.
  const Case cases[] = {
      {DC_PAPERS, Form::kWords, papers, landscape_papers},
      {DC_PAPERSIZE, Form::kLongPairs,
       {"2159x2794", "2159x3556", "1842x2667", "2970x4200", "2100x2970", "1480x2100", "1820x2570", "1048x2413",
        "2100x2970", "0x0"},
       {"2159x2794", "2159x3556", "1842x2667", "2970x4200", "2100x2970", "1820x2570", "1048x2413", "2100x2970",
        "0x0"}},
      {DC_PAPERNAMES, Form::kNames64,
       {"Letter", "Legal", "Executive", "A3", "A4", "A5", "B5 (JIS)",
        "Envelope #10", "Custom size", "Custom size 1"},
       {"Letter", "Legal", "Executive", "A3", "A4", "B5 (JIS)", "Envelope #10",
        "Custom size", "Custom size 1"}},
      // Trays 2 and 3 are not installed.
      {DC_BINS, Form::kWords, {"7", "1", "4"}, {"7", "1", "4"}},
      {DC_BINNAMES, Form::kNames24,
       {"Auto select", "Tray 1", "Bypass tray"},
       {"Auto select", "Tray 1", "Bypass tray"}},
      {DC_ENUMRESOLUTIONS, Form::kLongPairs, {"300x300", "600x600", "1200x1200"}, {"300x300", "600x600"}},
      {DC_NUP, Form::kDwords, {"1", "2", "4", "9", "16"}, {"1", "2", "4", "9", "16"}},
      // No tray reports its paper yet.
      {DC_MEDIAREADY, Form::kNames64, {"answer 0"}, {"answer 0"}},
  };
  std::vector<uint8_t> landscape = Settings(kLandscape);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "index " << c.index);
    // Without a DEVMODE of the caller, then with one that turns the sheet.
    EXPECT_EQ(ListOf([&](void* out) { return Caps(c.index, out); }, c.form), c.portrait);
    EXPECT_EQ(ListOf([&](void* out) { return Caps(c.index, out, Devmode(landscape)); }, c.form), c.landscape);
    // The portrait DEVMODE follows the landscape one on purpose: the excluded values have to come
    // back once the condition no longer holds.
    EXPECT_EQ(ListOf([&](void* out) { return Caps(c.index, out, Devmode(portrait_settings)); }, c.form),
              c.portrait);
  }
}

TEST_F(DeviceCapabilitiesTest, ExcludedValuesAreListedOnlyWhenAModuleAsks) {
  struct Case {
    const char* what;
    uint32_t event;  // answered by a module; 0 none
    Strings bins;
    Strings resolutions;
  };
  const Case cases[] = {
      {"no module asks", 0, {"7", "1", "4"}, {"300x300", "600x600"}},
      // The second tray is bin 3, the third bin 2.
      {"event 33 shows the bins", kEventShowExcludedBins, {"7", "1", "3", "2", "4"}, {"300x300", "600x600"}},
      {"event 30 shows the resolutions", kEventShowExcludedResolutions, {"7", "1", "4"},
       {"300x300", "600x600", "1200x1200"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case opens its own context, so a module hook installed for one case is not present in
    // the next.
    DriverContext* context = Context();
    ASSERT_NE(context, nullptr);
    // Landscape makes the rules for A5 and 1200 dpi apply. The bins missing without a hook are
    // excluded for another reason, the trays that are not installed.
    SetItemValue(context, items::dmOrientation, kLandscape);
    if (c.event != 0) ShowExcluded(context, c.event);
    EXPECT_EQ(ListOf([&](void* out) { return ListBinNumbers(context, static_cast<WORD*>(out)); }, Form::kWords),
              c.bins);
    // For the names only the number of entries is compared, which must follow the bin numbers so
    // that both lists stay parallel.
    EXPECT_EQ(ListOf([&](void* out) { return ListBinNames(context, static_cast<WCHAR*>(out)); }, Form::kNames24)
                  .size(),
              c.bins.size());
    EXPECT_EQ(ListOf([&](void* out) { return ListResolutionPairs(context, static_cast<LONG*>(out)); },
                     Form::kLongPairs),
              c.resolutions);
    // Papers have no such event: A5 stays out.
    EXPECT_EQ(ListPaperNumbers(context, nullptr), 9);
  }
}

TEST_F(DeviceCapabilitiesTest, CustomSizesReportTheirSlotsRoundedUp) {
  DriverContext* context = Context();
  ASSERT_NE(context, nullptr);
  // The slots have to be set up before they are fetched and filled, since the size and the name of
  // a custom paper are read from them.
  InitCustomSizeSlots(context);
  CustomSizeSlot* slots = GetCustomSizeSlots(context);
  ASSERT_NE(slots, nullptr);
  // 1201 x 2401 in 1/1200 inch is 25.42 x 50.82 mm.
  slots[0].width = 1201;
  slots[0].length = 2401;
  std::memset(slots[0].size_name, 'N', sizeof slots[0].size_name);  // no terminator in the field
  // The user size uses the same unit. 12000 is exactly 2540 tenths of a millimetre and is not
  // rounded, while 6001 gives about 1270.2 and becomes 1271.
  SetItemValue(context, items::tdmPaperFreeSizeWidth, 12000);
  SetItemValue(context, items::tdmPaperFreeSizeLength, 6001);

  const Strings sizes =
      ListOf([&](void* out) { return ListPaperSizes(context, static_cast<POINT*>(out)); }, Form::kLongPairs);
  // The context is in portrait, so nothing is excluded: eight standard papers, then the user size
  // at index 8 and the custom size at index 9.
  ASSERT_EQ(sizes.size(), 10u);
  EXPECT_EQ(sizes[8], "2540x1271");  // the user size
  EXPECT_EQ(sizes[9], "255x509");
  const Strings names =
      ListOf([&](void* out) { return ListPaperNames(context, static_cast<WCHAR*>(out)); }, Form::kNames64);
  ASSERT_EQ(names.size(), 10u);
  // The name is cut to 63 characters, which leaves the last unit of the 64-unit entry for the
  // terminator.
  EXPECT_EQ(names[9], std::string(63, 'N'));
}

TEST_F(DeviceCapabilitiesTest, ReadyMediaNameEachReportedPaperOnce) {
  struct Tray {
    int tray;
    uint32_t reported;
    uint32_t paper;
  };
  struct Case {
    const char* what;
    std::vector<Tray> trays;
    Strings media;
  };
  // The second case lists its trays out of order. The answer goes by tray number: tray 0 gives the
  // slot's name, tray 3 gives Legal, tray 7 holds the same paper and adds nothing, and tray 31
  // gives A4.
  const Case cases[] = {
      {"two A4 trays", {{0, 1, 9}, {1, 1, 9}}, {"A4"}},
      {"in tray order, a custom size by its slot",
       {{3, 1, 5}, {0, 1, 384}, {7, 1, 5}, {31, 1, 9}},
       {"Slot name", "Legal", "A4"}},
      {"a tray that reports no paper, or is not reported", {{0, 1, 0}, {1, 0, 9}}, {"answer 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DriverContext* context = Context();
    ASSERT_NE(context, nullptr);
    InitCustomSizeSlots(context);
    // Slot 0 belongs to paper 384, the first custom size, so the ready media show this text
    // instead of a name from the description.
    std::strcpy(GetCustomSizeSlots(context)[0].size_name, "Slot name");
    for (const Tray& tray : c.trays) {
      // The items of the trays are numbered consecutively, so the zero-based tray index is added
      // to the first item of each group. A paper is listed only if the tray is reported and its
      // paper is not 0.
      SetItemValue(context, static_cast<ItemNumber>(items::tdmTrayField0 + tray.tray), tray.reported);
      SetItemValue(context, static_cast<ItemNumber>(items::tdmTray1Paper + tray.tray), tray.paper);
    }
    EXPECT_EQ(ListOf([&](void* out) { return ListReadyMedia(context, static_cast<WCHAR*>(out)); }, Form::kNames64),
              c.media);
  }
}

TEST_F(DeviceCapabilitiesTest, LockedNupListsOnePageAndTheStoredNup) {
  std::vector<uint8_t> model = Settings(kPortrait);
  // The copy stops after the public part, and dmDriverExtra is set to 0 so that the structure
  // matches its length. It is a valid DEVMODE, but without the private part that holds the N-up
  // setting.
  std::vector<uint8_t> public_only(model.begin(), model.begin() + GetPublicDevmodeSize());
  Devmode(public_only)->dmDriverExtra = 0;
  struct Case {
    const char* what;
    uint8_t bits;
    std::vector<uint8_t>* stored;  // null: none
    int kind;
    Strings pages;
  };
  // The kind is an index and not a page count: 0 stands for 1 page, 2 for 4 and 4 for 16, while 7
  // has no entry and falls back to 1. Bit 0x08 locks the setting and bit 0x10 lifts the lock
  // again.
  const Case cases[] = {
      {"not locked", 0x00, nullptr, 0, {"1", "2", "4", "9", "16"}},
      {"locked with the override", 0x18, nullptr, 0, {"1", "2", "4", "9", "16"}},
      // Without the printer's own settings the list cannot be written.
      {"locked without a stored DEVMODE", 0x08, nullptr, 0, {"answer 0"}},
      // Locked, the answer is always two entries; both are written.
      {"locked to one page", 0x08, &model, 0, {"1", "1"}},
      {"locked to 4 pages", 0x08, &model, 2, {"1", "4"}},
      {"locked to 16 pages", 0x08, &model, 4, {"1", "16"}},
      {"an index the table lacks", 0x08, &model, 7, {"1", "1"}},
      {"a stored DEVMODE of another driver", 0x08, &public_only, 2, {"answer 0"}},
  };
  // The order of the cases matters. A stored DEVMODE stays with the printer, so the cases that
  // need none must run before the first one that stores it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetLockBits(u"tdmLock000InfoBit", c.bits);
    if (c.stored != nullptr) {
      // The shortened DEVMODE may not reach as far as this byte, so it is written only where the
      // buffer contains it.
      if (c.stored->size() > devmode_at::kNupPostKind) {
        (*c.stored)[devmode_at::kNupPostKind] = static_cast<uint8_t>(c.kind);
      }
      StoreDevmode(*c.stored);
    }
    // ListOf cannot be used for these cases because its two calls disagree: asked for the count, a
    // locked printer answers 2 at once, but the writing call needs the stored settings and answers
    // 0. A caller has to go by the second answer.
    if (c.pages == Strings{"answer 0"}) {
      EXPECT_EQ(static_cast<int32_t>(Caps(DC_NUP, nullptr)), 2);
      DWORD out[2] = {kSentinel, kSentinel};
      EXPECT_EQ(static_cast<int32_t>(Caps(DC_NUP, out)), 0);
      continue;
    }
    EXPECT_EQ(ListOf([&](void* out) { return Caps(DC_NUP, out); }, Form::kDwords), c.pages);
  }
}

TEST_F(DeviceCapabilitiesTest, ColourAndDuplexFollowTheStoredSettingsAndLocks) {
  std::vector<uint8_t> model = Settings(kPortrait);
  std::vector<uint8_t> foreign = model;
  // The foreign DEVMODE keeps its full size and has only its private part zeroed. It must
  // therefore be refused for its contents, not its length.
  std::memset(foreign.data() + GetPublicDevmodeSize(), 0, GetPrivateDevmodeSize());
  struct Case {
    const char* what;
    std::vector<uint8_t>* stored;
    uint8_t machine_type;
    SHORT color;
    uint8_t lock_bits;
    DWORD answer;
  };
  // dmColor is 1 for monochrome and 2 for colour. On a colour machine, asking for monochrome
  // changes the answer to 0 only when lock bit 0x01 is set as well; a monochrome machine answers 0
  // although colour is asked for.
  const Case colour[] = {
      {"colour machine", &model, 0x01, 2, 0x00, 1},
      {"monochrome asked, not locked", &model, 0x01, 1, 0x00, 1},
      {"monochrome asked and colour locked", &model, 0x01, 1, 0x01, 0},
      {"colour asked and colour locked", &model, 0x01, 2, 0x01, 1},
      {"monochrome machine", &model, 0x00, 2, 0x00, 0},
      {"private part of another driver", &foreign, 0x01, 2, 0x00, kFailed},
  };
  for (const Case& c : colour) {
    SCOPED_TRACE(c.what);
    (*c.stored)[devmode_at::kMachineType] = c.machine_type;
    Devmode(*c.stored)->dmColor = c.color;
    StoreDevmode(*c.stored);
    SetLockBits(u"tdmLock001InfoBit", c.lock_bits);
    EXPECT_EQ(Caps(DC_COLORDEVICE), c.answer);
  }

  // This check has to come before the loop, which stores the Duplex value. An option that was
  // never stored answers a failure, unlike a stored 0, which answers 0.
  EXPECT_EQ(Caps(DC_DUPLEX), kFailed) << "the installed options were never stored";
  struct Duplex {
    uint32_t installed;
    uint8_t lock_bits;
    DWORD answer;
  };
  // Lock bit 0x20 makes the answer 1 even with the option stored as 0. Bit 0x08 of the same byte
  // locks the N-up setting and must not affect duplex.
  for (const Duplex& d : {Duplex{0, 0x00, 0}, Duplex{1, 0x00, 1}, Duplex{0, 0x20, 1}, Duplex{0, 0x08, 0}}) {
    // The lock bits are widened to int because a uint8_t would be printed as a character in the
    // trace.
    SCOPED_TRACE(testing::Message() << d.installed << " / " << int{d.lock_bits});
    ASSERT_EQ(SetPrinterDataValue(printer_, &d.installed, sizeof d.installed, u"Duplex"), 1);
    SetLockBits(u"tdmLock000InfoBit", d.lock_bits);
    EXPECT_EQ(Caps(DC_DUPLEX), d.answer);
  }
}

TEST_F(DeviceCapabilitiesTest, PrintRateIsTheDriverDataIniValueOfTheModel) {
  WCHAR ini[MAX_PATH] = {};
  ASSERT_TRUE(CopyDriverDataFilePath(printer_, ini, MAX_PATH));
  // A negative number and a word both count as 0. The null text comes last: it deletes the key
  // that the earlier rounds wrote, so that round tests a missing entry.
  for (const auto& [text, rate] : std::vector<std::pair<const char16_t*, DWORD>>{
           {u"35", 35}, {u"-4", 0}, {u"fast", 0}, {nullptr, 0}}) {
    SCOPED_TRACE(rate);
    ASSERT_TRUE(WritePrivateProfileStringW(u"Caps Driver", u"PPM", text, ini));
    EXPECT_EQ(Caps(DC_PRINTRATE), rate);
    // Both indexes must give the same figure, since DC_PRINTRATEUNIT reports pages per minute as
    // the unit.
    EXPECT_EQ(Caps(DC_PRINTRATEPPM), rate);
  }
}

TEST_F(DeviceCapabilitiesTest, APrinterThatCannotBeReadAnswersFailures) {
  HANDLE bogus = reinterpret_cast<HANDLE>(0x5151);
  // These indexes need something from the printer, be it settings, printer data or a context, and
  // must answer the failure value instead of 0, which a caller could take for an empty list.
  for (WORD index : {DC_FIELDS, DC_PAPERS, DC_BINNAMES, DC_MEDIAREADY, DC_DUPLEX, DC_COLORDEVICE}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(DrvDeviceCapabilitiesBody(bogus, name_, index, nullptr, nullptr), kFailed);
  }
  // The version is a fixed value of the driver, so even a handle that cannot be read gets the
  // normal answer.
  EXPECT_EQ(DrvDeviceCapabilitiesBody(bogus, name_, DC_VERSION, nullptr, nullptr), 0x401u);
}

// ---------------------------------------------------------------- descriptions of their own

// A described context that evaluates its rules.
class CapabilityListsTest : public DescribedContextTest {
 protected:
  void SetUp() override {
    DescribedContextTest::SetUp();
    // The conditions behind the exclusion rules are evaluated on this stack, so it has to exist
    // before a list is asked for. An answer of 0 means that it was allocated.
    ASSERT_EQ(AllocConditionStack(context_), 0);
  }
};

// A description without any item the lists read.
constexpr char kNoLists[] =
    "*OpenUI *ZKP_tdmTonerSave: Boolean\n*ZKP_tdmTonerSave True: \"ON\"\n*ZKP_tdmTonerSave False: \"OFF\"\n"
    "*DefaultZKP_tdmTonerSave: False\n*CloseUI\n";

TEST_F(CapabilityListsTest, ResolutionsComeFromEitherItemOrFallBackTo600) {
  constexpr char kNumericW[] =
      "*OpenUI *ZKP_tdmDstResolutionW: Numeric\n*NumericValue: 0 \"0 600 0 2400 1 0 1 1\"\n*CloseUI\n";
  const std::string codes =
      "*OpenUI *ZKP_tdmDstResolutionBoth: PickOne\n"
      "*ZKP_tdmDstResolutionBoth TDMDSTRESOLUTIONBOTH_6: \"200\"\n"
      "*ZKP_tdmDstResolutionBoth TDMDSTRESOLUTIONBOTH_1: \"300\"\n"
      "*ZKP_tdmDstResolutionBoth TDMDSTRESOLUTIONBOTH_3: \"600\"\n"
      "*DefaultZKP_tdmDstResolutionBoth: TDMDSTRESOLUTIONBOTH_3\n*CloseUI\n";
  struct Case {
    const char* what;
    std::string description;
    int32_t typed;  // tdmDstResolutionW's value
    Strings pairs;
  };
  // The codes 6, 1 and 3 are listed in the order of the description. One code that the table
  // lacks, 7, makes the whole list fall back to 600x600, although the others are known. A typed
  // 1200 counts only when both items are numeric; with one numeric item alone the answer is
  // 600x600.
  const Case cases[] = {
      {"no resolution item", kNoLists, 0, {"600x600"}},
      {"a number, no codes", kNumericW, 1200, {"600x600"}},
      {"codes", std::string(kNumericW) + codes, 0, {"200x200", "300x300", "600x600"}},
      {"a code the table lacks",
       std::string(kNumericW) + codes.substr(0, codes.find("*Default")) +
           "*ZKP_tdmDstResolutionBoth TDMDSTRESOLUTIONBOTH_7: \"??\"\n*CloseUI\n",
       0, {"600x600"}},
      {"both numbers, set", std::string(kNumericW) +
           "*OpenUI *ZKP_tdmDstResolutionBoth: Numeric\n*NumericValue: 0 \"0 3 0 37 1 0 1 1\"\n*CloseUI\n",
       1200, {"1200x1200"}},
      {"both numbers, not set", std::string(kNumericW) +
           "*OpenUI *ZKP_tdmDstResolutionBoth: Numeric\n*NumericValue: 0 \"0 3 0 37 1 0 1 1\"\n*CloseUI\n",
       0, {"600x600"}},
      {"every dpi value excluded",
       "*OpenUI *ZKP_tdmDstResolutionW: PickOne\n"
       "*ZKP_tdmDstResolutionW TDMDSTRESOLUTIONW_1: \"300\"\n"
       "*DefaultZKP_tdmDstResolutionW: TDMDSTRESOLUTIONW_1\n*CloseUI\n"
       "*OpenUI *ZKP_tdmTonerSave: Boolean\n*DefaultZKP_tdmTonerSave: False\n*CloseUI\n"
       "*Judge 1=Always: ZKP_tdmTonerSave == 0\n"
       "*Item 1=Values: { { TDMDSTRESOLUTIONW_1 Always NULL NULL } }\n"
       "*Exclusive: { { ZKP_tdmDstResolutionW NULL NULL Values NULL NULL NULL NULL } }\n",
       0, {"600x600"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Describe(c.description);
    SetItemValue(context_, items::tdmDstResolutionW, static_cast<ItemValue>(c.typed));
    EXPECT_EQ(ListOf([&](void* out) { return ListResolutionPairs(context_, static_cast<LONG*>(out)); },
                     Form::kLongPairs),
              c.pairs);
  }
}

TEST_F(CapabilityListsTest, PaperAndBinListsNeedTheirItemsOfTheirTypes) {
  struct Case {
    const char* what;
    std::string description;
    int32_t papers;
    int32_t bins;
  };
  // Papers must be a PickPage item and bins a PickSlot item; a plain PickOne list of papers is
  // refused with -1. A list whose only value is excluded also answers -1 and not 0, whereas the
  // resolutions fall back to 600 dpi.
  const Case cases[] = {
      {"neither item", kNoLists, -1, -1},
      {"papers as a plain list",
       "*OpenUI *ZKP_dmPaperSize: PickOne\n*ZKP_dmPaperSize DMPAPERSIZE_9: \"A4\"\n"
       "*DefaultZKP_dmPaperSize: DMPAPERSIZE_9\n*CloseUI\n",
       -1, -1},
      {"papers and bins",
       "*OpenUI *ZKP_dmPaperSize: PickPage\n*ZKP_dmPaperSize DMPAPERSIZE_9: \"A4\"\n"
       "*DefaultZKP_dmPaperSize: DMPAPERSIZE_9\n*PageMMValue A4 DMPAPERSIZE_9: \"2100 2970\"\n*CloseUI\n"
       "*OpenUI *ZKP_dmDefaultSource: PickSlot\n*ZKP_dmDefaultSource DMDEFAULTSOURCE_1: \"TRAY1\"\n"
       "*DefaultZKP_dmDefaultSource: DMDEFAULTSOURCE_1\n"
       "*SlotPaper Tray1 DMDEFAULTSOURCE_1: { DMPAPERSIZE_9 }\n*CloseUI\n",
       1, 1},
      {"every paper excluded",
       "*OpenUI *ZKP_dmPaperSize: PickPage\n*ZKP_dmPaperSize DMPAPERSIZE_9: \"A4\"\n"
       "*DefaultZKP_dmPaperSize: DMPAPERSIZE_9\n*PageMMValue A4 DMPAPERSIZE_9: \"2100 2970\"\n*CloseUI\n"
       "*OpenUI *ZKP_tdmTonerSave: Boolean\n*DefaultZKP_tdmTonerSave: False\n*CloseUI\n"
       "*Judge 1=Always: ZKP_tdmTonerSave == 0\n"
       "*Item 1=Values: { { DMPAPERSIZE_9 Always NULL NULL } }\n"
       "*Exclusive: { { ZKP_dmPaperSize NULL NULL Values NULL NULL NULL NULL } }\n",
       -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Describe(c.description);
    // The three paper lists and the two bin lists are checked against one number each, because a
    // caller sizes and matches them by the same count.
    EXPECT_EQ(ListPaperNumbers(context_, nullptr), c.papers);
    EXPECT_EQ(ListPaperSizes(context_, nullptr), c.papers);
    EXPECT_EQ(ListPaperNames(context_, nullptr), c.papers);
    EXPECT_EQ(ListBinNumbers(context_, nullptr), c.bins);
    EXPECT_EQ(ListBinNames(context_, nullptr), c.bins);
  }
}

// ---------------------------------------------------------------- helpers of other parts

TEST(ResolutionLookupsTest, FindRowsAndCodesInTableOrder) {
  const ResolutionRow* row = FindResolutionByCode(37);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->x_dpi, 1200);
  EXPECT_EQ(row->y_dpi, 1200);
  // The last code is 65539, whose low 16 bits are 3, a code the table has. It must not be found,
  // so the comparison has to use the full 32 bits.
  for (int32_t code : {0, 7, 38, -1, 65536 + 3}) EXPECT_EQ(FindResolutionByCode(code), nullptr) << code;

  struct Case {
    int32_t dpi;
    int32_t after;  // 0: the first code
    int32_t code;
  };
  // The next code is the following one in table order, not in numeric order: at 600 dpi, 19 leads
  // to 36 and 36 leads to 20. The answer 0 ends the walk and is also given for an unknown
  // resolution, such as 700, or an unknown starting code, such as 99.
  const Case cases[] = {
      {600, 0, 3},    {600, 3, 17},  {600, 19, 36}, {600, 36, 20}, {600, 23, 0},
      {300, 0, 1},    {300, 1, 34},  {300, 35, 0},  {150, 0, 33},  {0, 0, 0},
      {600, 99, 0},   {700, 0, 0},   {1200, 4, 37}, {200, 0, 6},   {2400, 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dpi << " after " << c.after);
    EXPECT_EQ(c.after == 0 ? FindResolutionCodeByDpi(c.dpi) : FindResolutionCodeByDpiAfter(c.dpi, c.after), c.code);
  }
}

TEST(ColourDeviceTest, TestByteBitReadsTheLowByteOnly) {
  EXPECT_EQ(TestByteBit(0x08, 0x08), 1);
  // The answer is normalised to 1: the masked value here is 0x10, and a caller comparing with 1
  // would miss it.
  EXPECT_EQ(TestByteBit(0x18, 0x10), 1);
  EXPECT_EQ(TestByteBit(0x07, 0x08), 0);
  // The bit is set in both arguments, but above the low byte, so it does not count.
  EXPECT_EQ(TestByteBit(0x100, 0x100), 0);
  // Without a DEVMODE the answer is 0, not a failure value.
  EXPECT_EQ(IsColorDeviceForDevmode(0, nullptr), 0);
}

}  // namespace
