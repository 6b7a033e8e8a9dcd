// The constraint API's work on a handle, as the exports hand it out: the
// base command text and its refusals, updates under the model's rules with
// the change text delivered once, value lists, installed-option values,
// watermark commands, and what each answer leaves on the handle.
#include "code64/exclude/exc/exc_commands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "api_printer_fixture.h"
#include "code64/common/core/context_cache.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/devmode_sizes.h"
#include "code64/exclude/exc/exc_handle.h"
#include "item_numbers.h"
#include "code64/common/store/quality_sets.h"
#include "platform/kernel/kernel.h"

namespace tqdx::test {
namespace {

constexpr char kPrinter[] = "Exc Command Office";

// The base the tests start from: the four keys every base needs and a few
// more, as a program would hand it over.
const std::string kSampleBase =
    "@PJL SET APLPAGESIZE = A4\r\n"
    "@PJL SET APLPAGELAYOUT = PORTRAIT\r\n"
    "@PJL SET PAPER = A4\r\n"
    "@PJL SET TRAY = ALL\r\n"
    "@PJL SET COPIES = 2\r\n"
    "@PJL SET DUPLEX = OFF\r\n"
    "@PJL SET COLLATE = OFF\r\n"
    "@PJL SET NUP = OFF\r\n";

class ExcCommandsTest : public ApiPrinterTest {
 protected:
  void SetUp() override {
    ApiPrinterTest::SetUp();
    SetUpApiPrinter(kPrinter);
    if (HasFatalFailure()) return;
    handle_ = OpenExcHandle(kPrinter);
    ASSERT_NE(handle_, nullptr);
  }
  void TearDown() override {
    FreeExcHandle(handle_);
    standin::InjectAllocationFailure(-1);
    ApiPrinterTest::TearDown();
  }

  // The base text the handle holds now ("" for none).
  std::string Base() const {
    int32_t length = 0;
    GetExcCommandBase(handle_, 0, nullptr, &length);
    std::vector<char> buffer(static_cast<size_t>(length) + 1, 0);
    if (length > 0 && GetExcCommandBase(handle_, length, buffer.data(), &length) != 0) return "<failed>";
    return std::string(buffer.data());
  }
  // The pending change text, fetched (so delivered).
  std::string Change() const {
    int32_t length = 0;
    GetExcCommandChange(handle_, 0, nullptr, &length);
    std::vector<char> buffer(static_cast<size_t>(length) + 1, 0);
    if (GetExcCommandChange(handle_, length, buffer.data(), &length) != 0) return "<failed>";
    return std::string(buffer.data());
  }
  // A multi-string answer as its strings joined by "|".
  template <typename Call>
  static std::string List(Call call, int32_t* result = nullptr) {
    int32_t size = 0;
    int32_t answer = call(0, nullptr, &size);
    std::vector<char> buffer(static_cast<size_t>(size) + 1, 0);
    if (answer == 1) answer = call(size, buffer.data(), &size);
    if (result != nullptr) *result = answer;
    std::string joined;
    for (size_t at = 0; at < static_cast<size_t>(size) && buffer[at] != 0;) {
      const std::string name(buffer.data() + at);
      joined += (joined.empty() ? "" : "|") + name;
      at += name.size() + 1;
    }
    return joined;
  }
  std::string Values(const char* key, int32_t test) const {
    return List([&](int32_t size, char* buffer, int32_t* needed) {
      return GetExcCommandValue(handle_, key, test, size, buffer, needed);
    });
  }

  ExcHandle* handle_ = nullptr;
};

// The sample base as the merge stores it: every line in the engine's own
// form.
std::string Normalised(const std::string& text) {
  std::string out;
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find("\r\n", at);
    out += text.substr(at, end - at) + " \r\n";
    at = end + 2;
  }
  return out;
}

// What a handle holds: its held items and values, its texts, its
// context's settings buffer, and the change state and event bits of every
// item with the pending events.
struct HandleState {
  std::vector<uint8_t> present;
  std::vector<int32_t> values;
  std::string base;
  int32_t change_length;
  std::vector<uint8_t> settings;
  std::vector<uint64_t> marks;
  bool operator==(const HandleState&) const = default;
};

HandleState StateOf(const ExcHandle* handle) {
  HandleState state;
  const uint8_t* present = handle->present;
  const int32_t* values = handle->values;
  state.present.assign(present, present + kExcItemSlots);
  state.values.assign(values, values + kExcItemSlots);
  const char* base = handle->base_text;
  state.base = base != nullptr ? base : "";
  state.change_length = handle->change_length;
  const DriverContext* context = handle->context;
  state.settings.assign(context->devmode, context->devmode + kPrivateDevmodeSize);
  for (int i = 0; i < context->items->count; ++i) {
    state.marks.push_back(context->items->rows[i].state);
    state.marks.push_back(context->items->rows[i].events);
  }
  state.marks.push_back(static_cast<uint64_t>(context->state->pending_events));
  return state;
}

// A well-formed text of exactly kExcLargestText bytes before its NUL: one
// byte more than a handle keeps. The last line takes the rest in blanks.
std::string LargestTextPlusOne(const std::string& first_lines) {
  const std::string line = "@PJL SET COPIES = 3\r\n";
  std::string text = first_lines;
  const auto limit = static_cast<size_t>(kExcLargestText);
  text.reserve(limit + 1);
  while (text.size() + 2 * line.size() < limit) text += line;
  const size_t blanks = limit - text.size() - line.size();
  text += "@PJL SET COPIES =" + std::string(blanks, ' ') + " 3\r\n";
  return text;
}

TEST_F(ExcCommandsTest, ABaseIsAppliedRecomposedAndStored) {
  const std::string unknown_line = "@PJL SET FROBNICATE = ON\r\n";
  std::string copies_5 = Normalised(kSampleBase);
  copies_5.replace(copies_5.find("COPIES = 2"), 10, "COPIES = 5");
  std::string without_duplex = Normalised(kSampleBase);
  without_duplex.erase(without_duplex.find("@PJL SET DUPLEX"), std::strlen("@PJL SET DUPLEX = OFF \r\n"));
  struct Case {
    const char* what;
    std::string text;
    int32_t result;
    std::string stored;  // the base afterwards
  };
  const Case cases[] = {
      {"the sample base: nothing changes", kSampleBase, 0, Normalised(kSampleBase)},
      {"a key the table does not know is dropped", kSampleBase + unknown_line, 0, Normalised(kSampleBase)},
      // Every line is applied in order: the last line of a key counts, and
      // the key keeps the place of its first line.
      {"a key twice: the last line counts", kSampleBase + "@PJL SET COPIES = 5\r\n", 0, copies_5},
      {"a key twice, the value the rules keep last", "@PJL SET DUPLEX = ON\r\n" + kSampleBase, 0,
       "@PJL SET DUPLEX = OFF \r\n" + without_duplex},
      {"extra blanks and no blank before the line end",
       "  @PJL   SET APLPAGESIZE =   A4\r\n@PJLSET APLPAGELAYOUT = PORTRAIT\r\n@PJL SET PAPER = A4\r\n"
       "@PJL SET TRAY = ALL\r\n",
       0,
       "@PJL SET APLPAGESIZE = A4 \r\n@PJL SET APLPAGELAYOUT = PORTRAIT \r\n@PJL SET PAPER = A4 \r\n"
       "@PJL SET TRAY = ALL \r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t change = -7;
    EXPECT_EQ(SetExcCommandBase(handle_, c.text.c_str(), &change), c.result);
    EXPECT_EQ(change, 0);
    EXPECT_EQ(Base(), c.stored);
    EXPECT_EQ(Change(), "");
    for (ItemNumber item : {items::dmPaperSize, items::dmOrientation, items::tdmOutPaperSize, items::dmDefaultSource}) {
      EXPECT_TRUE(IsExcItemHeld(handle_, item)) << item;
    }
  }
  // The values the base set are on the context too.
  EXPECT_EQ(GetItemValue(handle_->context, items::dmDefaultSource), 7u);
}

TEST_F(ExcCommandsTest, ABaseWithoutTheFourKeysResetsTheHandle) {
  const std::string without_layout = "@PJL SET APLPAGESIZE = A4\r\n@PJL SET PAPER = A4\r\n@PJL SET TRAY = ALL\r\n";
  struct Case {
    const char* what;
    const char* text;
  };
  const Case cases[] = {
      {"no APLPAGELAYOUT line", without_layout.c_str()},
      {"a TRAY value no option has", "@PJL SET APLPAGESIZE = A4\r\n@PJL SET APLPAGELAYOUT = PORTRAIT\r\n"
                                     "@PJL SET PAPER = A4\r\n@PJL SET TRAY = TRAY9\r\n"},
      {"an empty text", ""},
      {"no text", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(SetExcCommandBase(handle_, kSampleBase.c_str(), nullptr), 0);
    int32_t change = -7;
    EXPECT_EQ(SetExcCommandBase(handle_, c.text, &change), -2);
    EXPECT_EQ(change, 0);
    EXPECT_EQ(Base(), "");
    for (ItemNumber item = 1; item <= static_cast<ItemNumber>(kExcItemSlots); ++item) {
      ASSERT_FALSE(IsExcItemHeld(handle_, item)) << item;
    }
    // Nothing is held, so every update is ignored, and tested lists are
    // empty without a base.
    EXPECT_EQ(UpdateExcCommand(handle_, "@PJL SET DUPLEX = ON\r\n", &change), 0);
    EXPECT_EQ(change, 0);
    EXPECT_EQ(Values("TRAY", 1), "");
  }
}

TEST_F(ExcCommandsTest, AMalformedBaseResetsTheHandleAndKeepsTheLinesBeforeIt) {
  const ItemValue default_copies = GetItemValue(handle_->context, items::dmCopies);
  struct Case {
    const char* what;
    std::string text;
    std::vector<ItemNumber> held;  // the items held afterwards
    int32_t paper_size;            // dmPaperSize held afterwards, 0 when not held
  };
  const std::vector<ItemNumber> four = {items::dmOrientation, items::dmPaperSize, items::dmDefaultSource,
                                        items::tdmOutPaperSize};
  const Case cases[] = {
      {"the COPIES line lacks its line end",
       "@PJL SET APLPAGESIZE = A5\r\n@PJL SET APLPAGELAYOUT = PORTRAIT\r\n@PJL SET PAPER = A4\r\n"
       "@PJL SET TRAY = ALL\r\n@PJL SET COPIES = 2",
       four, 11},
      {"a lower-case second line", "@PJL SET APLPAGESIZE = A5\r\n@pjl set TRAY = ALL\r\n", {items::dmPaperSize}, 11},
      {"a key repeated before the malformed line", "@PJL SET APLPAGESIZE = A5\r\n@PJL SET APLPAGESIZE = A3\r\n@PJL\r\n",
       {items::dmPaperSize}, 8},
      {"LF alone", "@PJL SET APLPAGESIZE = A5\n", {}, 0},
      {"no blank before the equals sign", "@PJL SET APLPAGESIZE= A5\r\n", {}, 0},
      {"a value too long", "@PJL SET APLPAGESIZE = " + std::string(272, 'X') + "\r\n", {}, 0},
      // Well-formed, but one byte larger than a handle keeps: refused whole.
      {"a text too large", LargestTextPlusOne(kSampleBase), {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(SetExcCommandBase(handle_, kSampleBase.c_str(), nullptr), 0);
    ASSERT_EQ(UpdateExcCommand(handle_, "@PJL SET COPIES = 3\r\n", nullptr), 0);
    ASSERT_EQ(UpdateExcCommand(handle_, "@PJL SET DUPLEX = ON\r\n", nullptr), 1);
    int32_t change = -7;
    EXPECT_EQ(SetExcCommandBase(handle_, c.text.c_str(), &change), -1);
    EXPECT_EQ(change, 0);
    // Nothing of the earlier base survives: no base, no pending change, and
    // only what the lines before the malformed one set is held.
    EXPECT_EQ(Base(), "");
    EXPECT_EQ(Change(), "");
    std::vector<ItemNumber> held;
    for (ItemNumber item = 1; item <= static_cast<ItemNumber>(kExcItemSlots); ++item) {
      if (IsExcItemHeld(handle_, item)) held.push_back(item);
    }
    EXPECT_EQ(held, c.held);
    if (c.paper_size != 0) {
      EXPECT_EQ(GetExcItemValue(handle_, items::dmPaperSize), c.paper_size);
      EXPECT_EQ(GetItemValue(handle_->context, items::dmPaperSize), static_cast<ItemValue>(c.paper_size));
    }
    EXPECT_EQ(GetItemValue(handle_->context, items::dmCopies), default_copies) << "the context was opened afresh";
    const ItemValue paper_before = GetItemValue(handle_->context, items::dmPaperSize);
    // Without a base, tested lists are empty and an update of a held key is
    // applied but changes no text.
    EXPECT_EQ(Values("APLPAGESIZE", 1), "");
    EXPECT_EQ(UpdateExcCommand(handle_, "@PJL SET APLPAGESIZE = LETTER\r\n", &change), 0);
    EXPECT_EQ(change, 0);
    EXPECT_EQ(Base(), "");
    // LETTER where the base held the paper size; ignored where it did not.
    EXPECT_EQ(GetItemValue(handle_->context, items::dmPaperSize), c.paper_size != 0 ? 1u : paper_before);
  }
}

TEST_F(ExcCommandsTest, UpdatesApplyOneLineUnderTheRules) {
  const std::string base = Normalised(kSampleBase);
  std::string copies_3 = base;
  copies_3.replace(copies_3.find("COPIES = 2"), 10, "COPIES = 3");
  std::string copies_999 = base;
  copies_999.replace(copies_999.find("COPIES = 2"), 10, "COPIES = 999");
  struct Case {
    const char* what;
    const char* text;
    int32_t result;
    std::string change;
    std::string stored;
  };
  const Case cases[] = {
      {"duplex without a duplex unit is turned back", "@PJL SET DUPLEX = ON\r\n", 1, "@PJL SET DUPLEX = OFF \r\n",
       base},
      {"a copy count is taken", "@PJL SET COPIES = 3\r\n", 0, "", copies_3},
      // The number is clamped to the description's range; the change says
      // what was taken.
      {"a copy count beyond the range is clamped", "@PJL SET COPIES = 1000\r\n", 1, "@PJL SET COPIES = 999 \r\n",
       copies_999},
      // The later lines only say what was asked for: a tray the base keeps
      // shows as refused.
      {"only the first line is applied", "@PJL SET COPIES = 3\r\n@PJL SET TRAY = TRAY1\r\n", 1,
       "@PJL SET TRAY = ALL \r\n", copies_3},
      {"a key the base did not set is ignored", "@PJL SET MEDIATYPE = PLAIN\r\n", 0, "", base},
      {"a key the table does not know is ignored", "@PJL SET FROBNICATE = ON\r\n", 0, "", base},
      {"an installed-option key is ignored", "@PJL SET MEMORYSIZE = 512\r\n", 0, "", base},
      {"an empty text", "", 0, "", base},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(SetExcCommandBase(handle_, kSampleBase.c_str(), nullptr), 0);
    int32_t change = -7;
    EXPECT_EQ(UpdateExcCommand(handle_, c.text, &change), c.result);
    EXPECT_EQ(change, c.change.empty() ? 0 : static_cast<int32_t>(c.change.size() + 1));
    EXPECT_EQ(Change(), c.change);
    EXPECT_EQ(Base(), c.stored);
  }
}

TEST_F(ExcCommandsTest, AMalformedOrMissingUpdateKeepsThePendingChange) {
  ASSERT_EQ(SetExcCommandBase(handle_, kSampleBase.c_str(), nullptr), 0);
  ASSERT_EQ(UpdateExcCommand(handle_, "@PJL SET DUPLEX = ON\r\n", nullptr), 1);
  const HandleState before = StateOf(handle_);
  const std::string huge = LargestTextPlusOne("");
  struct Case {
    const char* what;
    const char* text;
    int32_t result;
  };
  const Case cases[] = {
      {"lower-case introducer", "@pjl SET COPIES = 3\r\n", -1},
      {"a well-formed text one byte larger than a handle keeps", huge.c_str(), -1},
      {"LF alone", "@PJL SET COPIES = 3\n", -1},
      {"no blank before the equals sign", "@PJL SET COPIES= 3\r\n", -1},
      {"no text", nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t change = -7;
    EXPECT_EQ(UpdateExcCommand(handle_, c.text, &change), c.result);
    EXPECT_EQ(change, -7);
    EXPECT_EQ(StateOf(handle_), before);
  }
  EXPECT_EQ(Change(), "@PJL SET DUPLEX = OFF \r\n");
}

TEST_F(ExcCommandsTest, TheChangeOfAnUpdateIsFetchedOnce) {
  ASSERT_EQ(SetExcCommandBase(handle_, kSampleBase.c_str(), nullptr), 0);
  int32_t change = 0;
  ASSERT_EQ(UpdateExcCommand(handle_, "@PJL SET DUPLEX = ON\r\n", &change), 1);
  const std::string expected = "@PJL SET DUPLEX = OFF \r\n";
  ASSERT_EQ(change, static_cast<int32_t>(expected.size() + 1));
  std::vector<char> buffer(static_cast<size_t>(change), '#');
  int32_t length = 0;
  EXPECT_EQ(GetExcCommandChange(handle_, change - 1, buffer.data(), &length), 1);
  EXPECT_EQ(length, change);
  EXPECT_EQ(GetExcCommandChange(handle_, change, buffer.data(), &length), 0);
  EXPECT_EQ(std::string(buffer.data()), expected);
  EXPECT_EQ(GetExcCommandChange(handle_, change, buffer.data(), &length), 0);
  EXPECT_EQ(length, 0);
  // The next update drops a change that was never fetched.
  ASSERT_EQ(UpdateExcCommand(handle_, "@PJL SET DUPLEX = ON\r\n", nullptr), 1);
  EXPECT_EQ(UpdateExcCommand(handle_, "@PJL SET COPIES = 4\r\n", &change), 0);
  EXPECT_EQ(change, 0);
  EXPECT_EQ(Change(), "");
}

TEST_F(ExcCommandsTest, ValueListsAndTheirSizes) {
  ASSERT_EQ(SetExcCommandBase(handle_, kSampleBase.c_str(), nullptr), 0);
  const std::string nup =
      "2IN1P1|2IN1P2|4IN1P1|4IN1P2|4IN1P3|4IN1P4|9IN1P1|9IN1P2|9IN1P3|9IN1P4|16IN1P1|16IN1P2|16IN1P3|16IN1P4|OFF";
  struct Case {
    const char* key;
    int32_t test;
    std::string names;
  };
  const Case cases[] = {
      // Without a paper-feed unit the installed-option conditions leave three trays.
      {"TRAY", 0, "ALL|TRAY1|MULTI"},
      {"NUP", 0, nup},
      {"FORCEFEED", 0, "SEF|LEF|ALL"},
      // Neither staple nor punch is held.
      {"FORCEFEED", 1, ""},
      // Without a duplex unit only OFF leaves the base as it is.
      {"DUPLEX", 1, "OFF"},
      {"FROBNICATE", 0, ""},
      // The sizes the printer may report, named by its description; no
      // handle holds one, so nothing is tested.
      {"MEMORYSIZE", 0, "32|64|128|160|256|384|512|768|1024"},
      {"MEMORYSIZE", 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + (c.test != 0 ? " tested" : ""));
    int32_t result = -7;
    EXPECT_EQ(List(
                  [&](int32_t size, char* buffer, int32_t* needed) {
                    return GetExcCommandValue(handle_, c.key, c.test, size, buffer, needed);
                  },
                  &result),
              c.names);
    EXPECT_EQ(result, 0);
    // The size counts every NUL: one per name and one at the end.
    std::string names = c.names;
    size_t count = c.names.empty() ? 0 : 1;
    for (char& ch : names) count += ch == '|' ? 1 : 0;
    const int32_t expected_size = c.names.empty() ? 0 : static_cast<int32_t>(c.names.size() + 2);
    int32_t size = -1;
    char one = '#';
    EXPECT_EQ(GetExcCommandValue(handle_, c.key, c.test, expected_size - 1, &one, &size), c.names.empty() ? 0 : 1);
    EXPECT_EQ(size, expected_size) << count;
    EXPECT_EQ(one, '#');
  }
}

TEST_F(ExcCommandsTest, TestedListsLeaveTheHandleAsItWas) {
  ASSERT_EQ(SetExcCommandBase(handle_, kSampleBase.c_str(), nullptr), 0);
  ASSERT_EQ(UpdateExcCommand(handle_, "@PJL SET DUPLEX = ON\r\n", nullptr), 1);
  const HandleState before = StateOf(handle_);
  for (const char* key : {"TRAY", "NUP", "DUPLEX", "APLPAGESIZE", "PAPER", "COPIES", "BINDING", "BOOKLET"}) {
    SCOPED_TRACE(key);
    Values(key, 1);
    EXPECT_EQ(StateOf(handle_), before);
  }
}

TEST_F(ExcCommandsTest, PrinterOptionsAndValuesUseTheirOwnRows) {
  struct Case {
    const char* what;
    bool option;  // else value
    const char* key;
    std::string answer;
    ItemValue memory = 0;  // tdmPrinterMemory as the device reported it
  };
  const Case cases[] = {
      {"trays the installed options allow", true, "TRAY", "ALL|TRAY1|MULTI"},
      {"a key without the printer-option use", true, "APLPAGESIZE", ""},
      {"a key the table does not know", true, "FROBNICATE", ""},
      {"tray 1's paper", false, "TRAYPAPER1", "NONE"},
      {"an empty user code gives no text", false, "USERCODE", ""},
      {"a key without the printer-value use", false, "TRAY", ""},
      {"the memory size the device reported", false, "MEMORYSIZE", "512", 512},
      {"the largest memory size", false, "MEMORYSIZE", "1024", 1024},
      {"a memory size not known yet has no text", false, "MEMORYSIZE", "", 0},
      {"a memory size the model does not have", false, "MEMORYSIZE", "", 500},
      {"the memory sizes are its options", true, "MEMORYSIZE", "32|64|128|160|256|384|512|768|1024", 512},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetItemValue(handle_->context, items::tdmPrinterMemory, c.memory);
    int32_t result = -7;
    const std::string answer = List(
        [&](int32_t size, char* buffer, int32_t* needed) {
          return c.option ? GetExcPrinterOption(handle_, c.key, size, buffer, needed)
                          : GetExcPrinterValue(handle_, c.key, size, buffer, needed);
        },
        &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(answer, c.answer);
  }
  // A buffer one byte short of a value's text and its NUL.
  char buffer[5] = {'#', '#', '#', '#', '#'};
  int32_t size = 0;
  EXPECT_EQ(GetExcPrinterValue(handle_, "TRAYPAPER1", 4, buffer, &size), 1);
  EXPECT_EQ(size, 5);
  EXPECT_EQ(buffer[0], '#');
  EXPECT_EQ(GetExcPrinterValue(handle_, "TRAYPAPER1", 5, buffer, &size), 0);
  EXPECT_EQ(std::string(buffer), "NONE");
}

// Stores a stamp of the kind (1 text, 2 image) with its text or image file.
void AddTestStamp(DriverContext* context, ItemValue kind, ItemNumber text_item, const char* text) {
  SetItemValue(context, items::tdmWmKind, kind);
  ItemDescriptor* descriptor = nullptr;
  GetItemValue(context, text_item, &descriptor);
  ASSERT_NE(descriptor, nullptr);
  std::vector<char> field(1024, 0);
  std::strncpy(field.data(), text, field.size() - 1);
  WriteItemField(context, descriptor, static_cast<ItemValue>(reinterpret_cast<uintptr_t>(field.data())));
  ASSERT_GE(AddStamp(context), 0);
}

TEST_F(ExcCommandsTest, WatermarkCommandsComeOneStringPerStampOfTheKind) {
  int32_t size = -7;
  // No stamps: nothing, size 0.
  EXPECT_EQ(GetExcWaterMarkList(handle_, 0, 0, nullptr, &size), 0);
  EXPECT_EQ(size, 0);
  DriverContext* context = handle_->context;
  AddTestStamp(context, 1, items::wdmWmChar, "DRAFT");
  AddTestStamp(context, 1, items::wdmWmChar, "COPY");
  // With text stamps only, image stamps are none.
  EXPECT_EQ(GetExcWaterMarkList(handle_, 1, 0, nullptr, &size), 0);
  EXPECT_EQ(size, 0);
  AddTestStamp(context, 2, items::wdmWmImage, "C:\\logo.bmp");
  SetItemValue(context, items::dmCopies, 3);
  ASSERT_EQ(SetExcCommandBase(handle_, kSampleBase.c_str(), nullptr), 0);
  const HandleState before = StateOf(handle_);

  struct Case {
    int32_t kind;
    std::vector<std::string> firsts;  // the first line of each string
  };
  const Case cases[] = {
      {0, {"@PJL SET WMKTEXT = \"DRAFT\" \r\n", "@PJL SET WMKTEXT = \"COPY\" \r\n"}},
      {1, {"@PJL SET WMKIMAGE = \"C:\\logo.bmp\" \r\n"}},
      // Any kind but 0 asks for image stamps.
      {5, {"@PJL SET WMKIMAGE = \"C:\\logo.bmp\" \r\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    ASSERT_EQ(GetExcWaterMarkList(handle_, c.kind, 0, nullptr, &size), 1);
    std::vector<char> buffer(static_cast<size_t>(size), '#');
    int32_t again = 0;
    EXPECT_EQ(GetExcWaterMarkList(handle_, c.kind, size - 1, buffer.data(), &again), 1);
    EXPECT_EQ(buffer[0], '#');
    ASSERT_EQ(GetExcWaterMarkList(handle_, c.kind, size, buffer.data(), &again), 0);
    EXPECT_EQ(again, size);
    EXPECT_EQ(buffer[static_cast<size_t>(size) - 1], 0);
    EXPECT_EQ(buffer[static_cast<size_t>(size) - 2], 0);
    std::vector<std::string> strings;
    for (size_t at = 0; at < buffer.size() && buffer[at] != 0;) {
      strings.emplace_back(buffer.data() + at);
      at += strings.back().size() + 1;
    }
    ASSERT_EQ(strings.size(), c.firsts.size());
    for (size_t i = 0; i < strings.size(); ++i) {
      EXPECT_EQ(strings[i].rfind(c.firsts[i], 0), 0u) << strings[i];
      EXPECT_NE(strings[i].find("@PJL SET WMKORDER = PAPER \r\n"), std::string::npos);
    }
    // Loading the stamps leaves the handle's context as it was.
    EXPECT_EQ(StateOf(handle_), before);
  }
}

TEST_F(ExcCommandsTest, FailedAllocationsAnswerMinusOneAndLeaveTheHandleUsable) {
  ASSERT_EQ(SetExcCommandBase(handle_, kSampleBase.c_str(), nullptr), 0);
  const std::string base = Base();
  struct Case {
    const char* what;
    std::function<int32_t()> call;
    int32_t result;  // when no allocation failed
  };
  const Case cases[] = {
      {"update", [&] { return UpdateExcCommand(handle_, "@PJL SET DUPLEX = ON\r\n", nullptr); }, 1},
      {"tested list", [&] { return GetExcCommandValue(handle_, "TRAY", 1, 0, nullptr, nullptr); }, 1},
      {"watermarks", [&] { return GetExcWaterMarkList(handle_, 0, 0, nullptr, nullptr); }, 0},
      {"base", [&] { return SetExcCommandBase(handle_, kSampleBase.c_str(), nullptr); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool done = false;
    int failures = 0;
    for (int successes = 0; successes < 100000 && !done; ++successes) {
      standin::InjectAllocationFailure(successes, 1);
      const int32_t result = c.call();
      void* probe = LocalAlloc(LPTR, 1);
      standin::InjectAllocationFailure(-1);
      done = probe == nullptr;
      if (probe != nullptr) LocalFree(probe);
      ASSERT_TRUE(result == c.result || result == -1 || (result == -2 && std::string(c.what) == "base"))
          << successes << ": " << result;
      failures += result == c.result ? 0 : 1;
      // Only a new base starts from a reset handle; every other call that
      // fails keeps the base it had.
      if (std::string(c.what) != "base") {
        ASSERT_EQ(Base(), base) << successes;
      }
      // Usable afterwards: a new base is taken and the handle answers.
      ASSERT_TRUE(IsLiveExcHandle(handle_));
      ASSERT_EQ(SetExcCommandBase(handle_, kSampleBase.c_str(), nullptr), 0) << successes;
      ASSERT_EQ(Base(), base);
      Change();
    }
    EXPECT_TRUE(done);
    EXPECT_GT(failures, 0);
  }
}

}  // namespace
}  // namespace tqdx::test
