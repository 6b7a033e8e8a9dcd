// The job-header composer over a context of the test printer that holds a
// working DEVMODE, an evaluation stack and a compiled description: the
// model's own description, or small description texts that exercise one
// kind of command each. Every composition is measured, then written into a
// buffer of exactly the measured size with guard bytes behind it.
#include "code64/gr64/header_composer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/devmode_sizes.h"
#include "code64/common/model/compiled_format.h"
#include "code64/common/model/description_reader.h"
#include "code64/common/model/image_queries.h"
#include "code64/common/model/serialiser.h"
#include "code64/common/rules/rule_evaluation.h"
#include "code64/common/store/colour_profiles.h"
#include "code64/common/core/font_list_store.h"
#include "item_numbers.h"
#include "machine_root_fixture.h"
#include "model_defaults.h"
#include "platform/win32.h"
#include "test_printer.h"

namespace tqdx::test {
namespace {

// Fills the whole buffer before the write pass, so both an overrun and a byte the pass did not
// reach show up. It is not 0, so a terminating zero written behind the text would be noticed too.
constexpr uint8_t kGuard = 0xCD;

// The results of the two passes over one group. When measuring fails, write stays 0 and text stays
// empty, so a test that cares about failure has to look at measure first.
struct Composed {
  int32_t measure = 0;
  int32_t write = 0;
  std::string text;
};

// Owns the printer handle, the driver context and the compiled image for one test. The context's
// description points to what FixUpDescription made of image_, so the two must be replaced and
// released together.
class HeaderComposerTest : public MachineRootTest {
 protected:
  // Builds the context in names-only mode and then adds the two blocks the composer reads from:
  // item values live in the DEVMODE, and the conditions of nested groups are evaluated on the
  // condition stack.
  void SetUp() override {
    MachineRootTest::SetUp();
    printer_ = InstallTestPrinter(u"Office");
    ASSERT_NE(printer_, nullptr);
    ctx_ = CreateDriverContext(printer_, printer_, nullptr, kContextNamesOnly, kModeEntryPoint, 0, nullptr);
    ASSERT_NE(ctx_, nullptr);
    // Allocates just what the context lacks, so a block it already has is neither lost nor
    // replaced. The new memory is zeroed, which gives every field a defined value before a test
    // sets it.
    if (ctx_->devmode == nullptr) {
      ctx_->devmode = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, kPrivateDevmodeSize));
    }
    if (ctx_->state->condition_stack == nullptr) {
      // The stack is sized in 32-bit entries, so the byte count is the entry count times four.
      ctx_->state->condition_stack = static_cast<uint8_t*>(
          HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, kConditionStackEntries * sizeof(int32_t)));
    }
    ASSERT_NE(ctx_->devmode, nullptr);
    ASSERT_NE(ctx_->state->condition_stack, nullptr);
  }
  void TearDown() override {
    if (ctx_ != nullptr) {
      // The description is detached before the context is destroyed, because the image behind it
      // belongs to the fixture and is released separately below.
      ctx_->description = nullptr;
      DestroyDriverContext(ctx_, kReleaseFree);
    }
    // image_ is still null here in a test that loads no description.
    FreeCompiledImage(image_);
    if (printer_ != nullptr) ClosePrinter(printer_);
    MachineRootTest::TearDown();
  }

  // Runs the text through parser, compiler and fix-up, then hands the result to the context. It
  // overwrites image_ without releasing it, so a test that loads more than once must free the old
  // image first. A failed ASSERT leaves just this helper; the calling test goes on.
  void Load(const std::string& text) {
    ParseState* state = ParseDescriptionBytes(text.data(), static_cast<uint32_t>(text.size()));
    ASSERT_NE(state, nullptr);
    image_ = BuildCompiledImage(state);
    ASSERT_NE(image_, nullptr);
    ctx_->description = FixUpDescription(image_);
    ASSERT_NE(ctx_->description, nullptr);
  }
  void LoadModel() {
    // Binary mode keeps the line ends of the description as they are stored, so the parser sees
    // the same bytes on every platform.
    std::ifstream file(ModelDataPath("model/TQDX4500.TDD"), std::ios::binary);
    ASSERT_TRUE(file.good());
    Load(std::string(std::istreambuf_iterator<char>(file), {}));
  }
  // A description of the option blocks given and one JobStart group.
  void LoadJob(const std::string& options, const std::string& job_start) {
    // The closing brace follows the entries directly, so job_start has to end with a line break.
    // "Type : StringType 1\n" gives a group of three lines: the opening line, the entry and the
    // brace.
    Load(options + "*CommandGroup: JobStart {\n" + job_start + "}\n");
  }

  // The pointer leads into the current image and is stale as soon as that image is freed, so
  // callers fetch it again after each load.
  const CommandGroup* JobStart() const { return LinkTarget<CommandGroup>(ctx_->description->job_start.get()); }

  // Size 0 with a null buffer asks for the length, and a second call with exactly that length
  // writes the text. Comparing the two lengths catches an entry that is measured differently from
  // the way it is written.
  Composed Compose(const CommandGroup* group) {
    Composed c;
    uint32_t measured = 0;
    c.measure = ComposeCommandGroup(ctx_, group, 0, nullptr, &measured);
    // A group that cannot be measured has no usable length, so no buffer is built and the failure
    // code is handed back in measure.
    if (c.measure < 0) return c;
    std::vector<uint8_t> buffer(measured + 16, kGuard);
    uint32_t written = 0;
    // With nothing measured the write pass is skipped, since a size of 0 is how the measuring call
    // is made. write then reads 0, which ComposeJob accepts.
    c.write = measured == 0 ? 0 : ComposeCommandGroup(ctx_, group, measured, buffer.data(), &written);
    if (measured != 0) {
      EXPECT_EQ(written, measured);
    }
    // Everything from the measured length on must still be guard bytes; a 20-byte text leaves
    // bytes 20 to 35 to check.
    for (size_t i = measured; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], kGuard) << "byte " << i;
    // The text is taken by length, not up to a zero byte, so a stray zero inside a header would
    // appear in the comparison.
    c.text.assign(reinterpret_cast<const char*>(buffer.data()), measured);
    return c;
  }
  // Uses EXPECT because ASSERT macros work only in functions that return void. After a failure the
  // text is still returned, and the caller's comparison fails as well.
  std::string ComposeJob() {
    const Composed c = Compose(JobStart());
    EXPECT_GE(c.measure, 0);
    EXPECT_GE(c.write, 0);
    return c.text;
  }

  void Set(ItemNumber item, int64_t value) {
    ASSERT_NE(FindItem(ctx_, item), nullptr) << item;
    // The cast through uint32_t turns a negative number into its 32-bit pattern instead of
    // widening the sign: -600 is handed over as 0xFFFFFDA8.
    SetItemValue(ctx_, item, static_cast<ItemValue>(static_cast<uint32_t>(value)));
  }
  // Sets the item to the value that the enumerated name stands for.
  void SetNamed(ItemNumber item, const char* name) {
    const EnumNameRow* row = FindEnumNameByName(name);
    ASSERT_NE(row, nullptr) << name;
    // The row supplies the value in its ui_value form, which is why the mapped setter is used here
    // and not the plain one in Set.
    SetItemValueMapped(ctx_, item, row->ui_value);
  }
  // Writes raw bytes into a text item's field, as a DEVMODE from outside
  // may hold them.
  void SetFieldBytes(ItemNumber item, const std::string& bytes) {
    ItemDescriptor* descriptor = FindItem(ctx_, item);
    ASSERT_NE(descriptor, nullptr);
    uint8_t* field = GetItemFieldAddress(ctx_, descriptor);
    ASSERT_NE(field, nullptr);
    const size_t size = FieldSizeOf(descriptor->size_type);
    // Equality is allowed, so a test may fill the field to its last byte and leave no terminator.
    ASSERT_LE(bytes.size(), size);
    // Clearing the field first keeps the tail of a longer value from an earlier case out of the
    // next one.
    std::memset(field, 0, size);
    std::memcpy(field, bytes.data(), bytes.size());
  }
  // Gives the context a font list of the records and its count.
  void SetFontList(ItemNumber count_item, ItemNumber list_item, const std::vector<uint8_t>& records, int count) {
    // The old list is released first and the item is reset to kNoFontList before a new list is
    // made. If creation fails, the item does not keep the number of a released list.
    ReleaseFontList(ctx_, static_cast<FontListId>(GetItemValue(ctx_, list_item)));
    Set(list_item, kNoFontList);
    const FontListId id = CreateFontList(ctx_, records.data(), static_cast<uint32_t>(records.size()));
    ASSERT_NE(id, kNoFontList);
    Set(list_item, id);
    // The count is stored independently of the records, which lets a case claim 40 fonts while the
    // list holds three.
    Set(count_item, count);
  }

  // The compiler repairs a divisor of 0; a cache file may still hold one.
  void ZeroDivisor(ItemNumber item) {
    // The item must have an option block with a numeric record in the loaded description. The
    // change is made in the image itself, so it is gone after the next load and has to be
    // repeated.
    const ItemNode* node = FindItemById(item, ctx_);
    ASSERT_NE(node, nullptr);
    auto* numeric = const_cast<NumericRecord*>(LinkTarget<NumericRecord>(node->values.get()));
    ASSERT_NE(numeric, nullptr);
    numeric->divisor = 0;
  }

  HANDLE printer_ = nullptr;
  DriverContext* ctx_ = nullptr;
  // Owned by the fixture and null until Load has built an image. A test that frees it early must
  // also set it to null, or TearDown would free it again.
  unsigned char* image_ = nullptr;
};

// The 68-byte device-font record and the 128-byte substitution pair.
void AddDeviceFont(std::vector<uint8_t>& records, uint16_t id, const std::u16string& name) {
  // The number sits at offset 0 and the name at offset 4. At most 31 UTF-16 units are copied,
  // ending at byte 66, so the last two zero bytes of the record remain as the terminator.
  std::vector<uint8_t> record(68, 0);
  StoreU16(record.data(), id);
  std::memcpy(record.data() + 4, name.data(), std::min<size_t>(name.size(), 31) * 2);
  records.insert(records.end(), record.begin(), record.end());
}
void AddSubstitution(std::vector<uint8_t>& records, const std::u16string& face, const std::u16string& device) {
  // Two 64-byte halves, the requested face first and the device font second. The limit of 31
  // units, 62 bytes, leaves a zero terminator in each half.
  std::vector<uint8_t> record(128, 0);
  std::memcpy(record.data(), face.data(), std::min<size_t>(face.size(), 31) * 2);
  std::memcpy(record.data() + 64, device.data(), std::min<size_t>(device.size(), 31) * 2);
  records.insert(records.end(), record.begin(), record.end());
}

std::string Ansi(const char16_t* wide) {
  // Each unit is cut to one byte with no code page conversion, so the result is right for ASCII
  // text alone. A null pointer gives an empty string.
  std::string out;
  for (; wide != nullptr && *wide != 0; ++wide) out += static_cast<char>(*wide);
  return out;
}

// ------------------------------------------------------------ the model

TEST_F(HeaderComposerTest, ModelGroupsMeasureAsTheyWrite) {
  LoadModel();
  // These settings are chosen so that each one shows up in an expected line below. The scale of 90
  // comes out as 900, because the model's numeric record changes the number on its way into the
  // text.
  SetFieldBytes(items::tdmOwnerName, "Ann");
  Set(items::dmCopies, 3);
  Set(items::dmScale, 90);
  SetNamed(items::dmPaperSize, "DMPAPERSIZE_9");
  SetNamed(items::tdmPrnMethod, "TDMPRNMETHOD_NORMAL");
  Set(items::tdmTonerSave, 1);
  const CompiledDescription* d = ctx_->description;
  // Five groups of the description, each composed through the same measuring and writing passes. A
  // link of 0 would mean that the model has no such group, so that is ruled out before the link is
  // followed.
  const uint64_t groups[] = {d->job_start, d->job_end, d->doc_reset, d->page_start, d->page_end};
  for (const uint64_t link : groups) {
    ASSERT_NE(link, 0u);
    const Composed c = Compose(LinkTarget<CommandGroup>(link));
    EXPECT_EQ(c.measure, 1);  // something was counted
    EXPECT_GE(c.write, 0);
    EXPECT_FALSE(c.text.empty());
  }
  const std::string job = ComposeJob();
  // rfind with position 0 can match only at the very start, so this is a prefix test and does not
  // search the rest of the text.
  EXPECT_EQ(job.rfind("\x1B%-12345X@PJL \r\n", 0), 0u) << job;
  // Each line is looked for anywhere in the text, so the model description may reorder these
  // entries without breaking the test. The first and last lines are the ones with a fixed place.
  for (const char* line : {"@PJL SET USERNAME = \"Ann\" \r\n", "@PJL SET JOBTYPE = PRINT \r\n",
                           "@PJL SET COPIES = 3 \r\n", "@PJL SET PAPER = A4 \r\n", "@PJL SET SCALE = 900 \r\n",
                           "@PJL SET TONERSAVE = ON \r\n"}) {
    EXPECT_NE(job.find(line), std::string::npos) << line << " in\n" << job;
  }
  EXPECT_EQ(job.find("JOBPIN"), std::string::npos) << "the PIN belongs to secure jobs only";
  EXPECT_TRUE(job.ends_with("@PJL ENTER LANGUAGE = TQDX \r\n")) << job;

  // The header composers of the job stream compose the same groups.
  uint32_t length = 0;
  // A measuring call is enough here: the length must equal that of the text composed from the
  // group directly.
  EXPECT_EQ(ComposeJobStartHeader(ctx_, 0, nullptr, &length), 1);
  EXPECT_EQ(length, job.size());
  EXPECT_EQ(ComposePageEndHeader(ctx_, 0, nullptr, &length), 1);
  // length still held the job header's size before this call, so the match shows that the composer
  // sets the length and does not add to it.
  EXPECT_EQ(length, std::strlen("@PJL COMMENT PAGE END \r\n"));
}

// Walks the model through two settings that select different lists: orientation decides the
// PAGEROTATE line of the page start, and the print method decides whether the job start carries a
// PIN.
TEST_F(HeaderComposerTest, ModelConditionsChooseTheLists) {
  LoadModel();
  SetNamed(items::dmPaperSize, "DMPAPERSIZE_9");
  struct Case {
    const char* orientation;
    const char* method;
    const char* page_text;
    bool pin;
  };
  const Case cases[] = {
      {"DMORIENTATION_PORTRAIT", "TDMPRNMETHOD_NORMAL", "@PJL SET PAGEPAPER = A4 \r\n@PJL SET PAGEROTATE = OFF \r\n",
       false},
      {"DMORIENTATION_LANDSCAPE", "TDMPRNMETHOD_SECURITY",
       "@PJL SET PAGEPAPER = A4 \r\n@PJL SET PAGEROTATE = ON \r\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.orientation);
    SetNamed(items::dmOrientation, c.orientation);
    SetNamed(items::tdmPrnMethod, c.method);
    // The job start sends the job-control plug-in's protected copy of the
    // PIN, never the digits typed on the sheet.
    SetFieldBytes(items::tdmJOBPassword, "1234");
    // The two fields get different digits, so the text shows which of them was read.
    SetFieldBytes(items::wdmJOBPassword, "5555");
    EXPECT_EQ(Compose(LinkTarget<CommandGroup>(ctx_->description->page_start.get())).text, c.page_text);
    const std::string job = ComposeJob();
    // Comparing the search result with the flag covers both directions: the line must be there for
    // the secure job and missing for the normal one.
    EXPECT_EQ(job.find("@PJL SET JOBPIN = \"5555\" \r\n") != std::string::npos, c.pin);
    // The quotes are part of the search because the header's opening escape sequence contains
    // 12345, which would match the bare digits.
    EXPECT_EQ(job.find("\"1234\""), std::string::npos);
  }
}

// ------------------------------------------------------------ entry kinds

constexpr char kKindsOptions[] = R"(*CommandString 1: "LITERAL<0D0A>"
*CommandString 2: ""
*OpenUI *ZKP_tdmTonerSave: Boolean
*OptionCommand: {"@PJL SET TONERSAVE = " " <0D0A>"}
*ZKP_tdmTonerSave True: "ON"
*ZKP_tdmTonerSave False: "OFF"
*CloseUI
*OpenUI *ZKP_dmCollate: PickOne | TypeUnknown
*OptionCommand: {"@PJL SET COLLATE = " " <0D0A>"}
*ZKP_dmCollate DMCOLLATE_0: "OFF"
*ZKP_dmCollate DMCOLLATE_1: "ON"
*CloseUI
*OpenUI *ZKP_dmCopies: Numeric
*OptionCommand: {"@PJL SET QTY = " " <0D0A>"}
*NumericValue: 0 "0 1 1 999 1 0 3 2"
*CloseUI
*OpenUI *ZKP_dmScale: Numeric
*OptionCommand: {"@PJL SET SCALE = " " <0D0A>"}
*NumericValue: 0 "0 100 25 400 1 0 10 1"
*CloseUI
*OpenUI *ZKP_tdmMediaType: PickOne
*OptionCommand: {"@PJL SET MEDIATYPE = " " <0D0A>"}
*ZKP_tdmMediaType TDMMEDIATYPE_1: "PLAIN"
*CloseUI
*Judge 1=SeveralCopies: ZKP_dmCopies > 1
)";

// Loads a fresh description for each case, with one or two entries in its job start, and compares
// the complete text. The option blocks stay the same, so a difference comes from the entries and
// the two item values.
TEST_F(HeaderComposerTest, EveryEntryKind) {
  struct Case {
    const char* name;
    const char* group;
    int64_t toner_save, copies;
    const char* expected;
  };
  // The copies record ends in 3 and 2, so 7 copies become 7 * 3 / 2 = 10 with the remainder
  // dropped. The condition is copies greater than 1: 2 takes the main list and 1 takes the Else
  // list, or composes nothing where no Else list was given. Entries without text leave the
  // following literal untouched.
  const Case cases[] = {
      {"literal", "Type : StringType 1\n", 0, 0, "LITERAL\r\n"},
      {"empty literal is skipped", "Type : StringType 2\nType : StringType 1\n", 0, 0, "LITERAL\r\n"},
      {"on/off: 0 is off", "Type : GroupType ZKP_tdmTonerSave\n", 0, 0, "@PJL SET TONERSAVE = OFF \r\n"},
      {"on/off: 3 is on", "Type : GroupType ZKP_tdmTonerSave\n", 3, 0, "@PJL SET TONERSAVE = ON \r\n"},
      {"no text for a type-unknown option", "Type : GroupType ZKP_dmCollate\n", 0, 0, ""},
      {"number scaled by 3/2", "Type : GroupType ZKP_dmCopies\n", 0, 7, "@PJL SET QTY = 10 \r\n"},
      {"divisor 0 writes nothing", "Type : GroupType ZKP_dmScale\nType : StringType 1\n", 0, 0, "LITERAL\r\n"},
      {"list value without a record", "Type : GroupType ZKP_tdmMediaType\n", 0, 0, ""},
      {"nested group, condition holds", "Command : SeveralCopies {\n Type : StringType 1\n} Else {\n}\n", 0, 2,
       "LITERAL\r\n"},
      {"nested group, else list", "Command : SeveralCopies {\n} Else {\n Type : GroupType ZKP_tdmTonerSave\n}\n",
       1, 1, "@PJL SET TONERSAVE = ON \r\n"},
      {"nested group without the chosen list", "Command : SeveralCopies {\n Type : StringType 1\n}\n", 0, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreeCompiledImage(image_);
    // Cleared at once, so that a load that fails does not leave TearDown with an image that has
    // already been freed.
    image_ = nullptr;
    LoadJob(kKindsOptions, c.group);
    Set(items::tdmTonerSave, c.toner_save);
    Set(items::dmCopies, c.copies);
    // A usable scale is set, so the missing text in the divisor case is due to the divisor and not
    // to the value.
    Set(items::dmScale, 100);
    // Repeated for every case because each load compiles a new numeric record.
    ZeroDivisor(items::dmScale);
    const Composed composed = Compose(JobStart());
    // Success has two forms: 1 when something was composed and 0 when every entry was skipped.
    // Neither counts as a failure.
    EXPECT_EQ(composed.measure, composed.text.empty() ? 0 : 1);
    EXPECT_EQ(composed.text, c.expected);
  }
}

// An entry that merely has no text is skipped, but one that cannot be resolved makes the whole
// group fail. The literals around the first bad entry show that text already counted does not
// rescue the result.
TEST_F(HeaderComposerTest, BrokenCommandsFailTheGroup) {
  struct Case {
    const char* name;
    const char* group;
  };
  const Case cases[] = {
      {"option without a node", "Type : StringType 1\nType : GroupType ZKP_dmColor\nType : StringType 1\n"},
      {"option variant without a node", "Type : GroupType ZKP_tdmTonerSave 5\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreeCompiledImage(image_);
    image_ = nullptr;
    LoadJob(kKindsOptions, c.group);
    // A starting value other than 0 proves that a failed call resets the length.
    uint32_t length = 77;
    EXPECT_EQ(ComposeCommandGroup(ctx_, JobStart(), 0, nullptr, &length), -1);
    EXPECT_EQ(length, 0u);
  }

  // An entry of a kind the composer does not know.
  FreeCompiledImage(image_);
  image_ = nullptr;
  LoadJob(kKindsOptions, "Type : StringType 1\nType : StringType 1\n");
  // The compiler would not produce an unknown kind, so a valid two-entry list is built and its
  // second entry is altered in the image. The first entry stays good, so the failure must come
  // from walking on to the second.
  auto* first = const_cast<GroupEntry*>(LinkTarget<GroupEntry>(JobStart()->main_branch.get()));
  auto* second = const_cast<GroupEntry*>(LinkTarget<GroupEntry>(first->next.get()));
  second->kind = 9;
  uint32_t length = 0;
  EXPECT_EQ(ComposeCommandGroup(ctx_, JobStart(), 0, nullptr, &length), -1);
}

TEST_F(HeaderComposerTest, GroupThatContainsItselfIsRefused) {
  LoadJob(kKindsOptions, "Type : StringType 1\nCommand : SeveralCopies {\n Type : StringType 1\n}\n");
  // With two copies the condition holds, so the composer really enters the nested group.
  Set(items::dmCopies, 2);
  uint32_t length = 0;
  // The untouched description composes correctly, so the failure further down can come from
  // nothing but the changed link.
  ASSERT_EQ(ComposeCommandGroup(ctx_, JobStart(), 0, nullptr, &length), 1);
  // The nested group's entry is made to point at the group that holds it.
  auto* literal = LinkTarget<GroupEntry>(JobStart()->main_branch.get());
  auto* nested = const_cast<NestedGroupEntry*>(LinkTarget<NestedGroupEntry>(literal->next.get()));
  // The kind is checked before the entry is used as a nested-group entry, since the cast above
  // would accept an entry of any kind.
  ASSERT_EQ(nested->head.kind.get(), kEntryNestedGroup);
  // From here the job start holds an entry that leads back to the job start. Following it blindly
  // would recurse without end; the composer has to return -1 and a length of 0.
  nested->group = AddressLink(JobStart());
  EXPECT_EQ(ComposeCommandGroup(ctx_, JobStart(), 0, nullptr, &length), -1);
  EXPECT_EQ(length, 0u);
}

TEST_F(HeaderComposerTest, WritePassStaysInItsBuffer) {
  LoadJob(kKindsOptions, "Type : StringType 1\nType : GroupType ZKP_tdmTonerSave\n");
  uint32_t measured = 0;
  ASSERT_EQ(ComposeCommandGroup(ctx_, JobStart(), 0, nullptr, &measured), 1);
  // Keeps measured - 4 above 0. The numbers are unsigned, so a shorter text would wrap around to a
  // huge size or turn the call into a measuring one.
  ASSERT_GT(measured, 4u);
  // A buffer that is one byte too large is refused like one that is too small: the write pass
  // accepts the measured size and no other.
  for (const uint32_t given : {measured - 1, measured - 4, measured + 1}) {
    SCOPED_TRACE(given);
    std::vector<uint8_t> buffer(measured + 16, kGuard);
    uint32_t written = 5;
    EXPECT_EQ(ComposeCommandGroup(ctx_, JobStart(), given, buffer.data(), &written), -1);
    EXPECT_EQ(written, 0u);
    // The refused call may have filled part of the space it was given, so the check starts where
    // that space or the text ends, whichever comes first.
    for (size_t i = std::min(given, measured); i < buffer.size(); ++i) ASSERT_EQ(buffer[i], kGuard) << i;
  }
}

// No description is loaded here. Composing then succeeds with nothing to send: the result is 0,
// not -1, and the length is set from 9 to 0.
TEST_F(HeaderComposerTest, NoDescriptionComposesNothing) {
  uint32_t length = 9;
  EXPECT_EQ(ComposeJobStartHeader(ctx_, 0, nullptr, &length), 0);
  EXPECT_EQ(length, 0u);
}

// ------------------------------------------------------------ quoted values

TEST_F(HeaderComposerTest, QuotedValuesCannotBreakTheirLine) {
  // In code page 932 the byte 0x82 starts a double-byte character, which the last three cases
  // depend on.
  ASSERT_TRUE(standin::SetAnsiCodePage(932));
  LoadJob(R"(*OpenUI *ZKP_tdmOwnerName: String
*OptionCommand: {"@PJL SET USERNAME = %"" "%" <0D0A>"}
*StringValue: 16 MultiByte
*CloseUI
)",
          "Type : GroupType ZKP_tdmOwnerName\n");
  const std::string pair = "\x82\xA0";  // one double-byte character
  struct Case {
    const char* name;
    std::string owner;
    std::string value;
  };
  // Each control byte becomes one space, so CR LF turns into two, and a double quote becomes an
  // apostrophe. A complete pair survives at the end of 17 bytes, while a lead byte with nothing
  // behind it is dropped. One followed by a byte that cannot complete it becomes a question mark.
  // The last literal is split because "\x0DB" would be read as a single hex escape.
  const Case cases[] = {
      {"plain", "Ann", "Ann"},
      {"line break and command", "A\r\n@PJL RESET\r\n", "A  @PJL RESET  "},
      {"quote closes early", "A\" B", "A' B"},
      {"other control bytes", std::string("A\x1B\x7F\tB"), "A   B"},
      {"double-byte pair kept", std::string(15, 'x') + pair, std::string(15, 'x') + pair},
      {"lead byte at the end dropped", std::string(16, 'x') + "\x82", std::string(16, 'x')},
      {"lead byte without trail", "A\x82\x0D" "B", "A? B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetFieldBytes(items::tdmOwnerName, c.owner);
    // The whole line is compared, so the value can neither end the quotes early nor start a second
    // line.
    EXPECT_EQ(ComposeJob(), "@PJL SET USERNAME = \"" + c.value + "\" \r\n");
  }
}

// Covers names that arrive as wide text from the printer and its stored data. They need the same
// replacements as the DEVMODE text, because a quote or a line break in a file name would break the
// line as well.
TEST_F(HeaderComposerTest, WideTextAndNamesAreMadeSafe) {
  LoadJob(R"(*OpenUI *ZKP_dmDeviceName: String
*OptionCommand: {"@PJL SET PRINTER = " " <0D0A>"}
*StringValue: 31 MultiByte
*CloseUI
*OpenUI *ZKP_wdmDriverFileName: String
*OptionCommand: {"@PJL SET DRIVERFILE = %"" "%" <0D0A>"}
*CloseUI
*OpenUI *ZKP_wdmLogFileName: String
*OptionCommand: {"@PJL SET LOGFILE = %"" "%" <0D0A>"}
*CloseUI
)",
          "Type : GroupType ZKP_dmDeviceName\nType : GroupType ZKP_wdmLogFileName\n"
          "Type : GroupType ZKP_wdmDriverFileName\n");
  const std::u16string log = u"C:\\Logs\\tq\"x\r\n@PJL RESET.log";
  // The size is given in bytes and includes the terminating zero, hence the added 1 and the factor
  // 2.
  ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(u"LogFileName"), REG_SZ,
                            reinterpret_cast<LPBYTE>(const_cast<char16_t*>(log.c_str())),
                            static_cast<DWORD>((log.size() + 1) * 2)),
            static_cast<DWORD>(ERROR_SUCCESS));
  const std::string model = Ansi(GetModelName(ctx_));
  ASSERT_FALSE(model.empty());
  // One device-name entry yields two lines, the model name and then the printer name. The driver
  // file is expected to be the log path with its extension replaced by .DLL, so it carries the
  // same replaced characters.
  EXPECT_EQ(ComposeJob(), "@PJL SET TQDXDRIVERNAME = \"" + model + "\" \r\n" +
                              "@PJL SET PRINTER = \"Office\" \r\n" +
                              "@PJL SET LOGFILE = \"C:\\Logs\\tq'x  @PJL RESET.log\" \r\n" +
                              "@PJL SET DRIVERFILE = \"C:\\Logs\\tq'x  @PJL RESET.DLL\" \r\n");
}

// ------------------------------------------------------------ special items

TEST_F(HeaderComposerTest, DateAndTimeComeFromTheLocalClock) {
  LoadJob(R"(*OpenUI *ZKP_tdmTime: PickOne
*OptionCommand: {"@PJL SET TIME = " " <0D0A>"}
*CloseUI
)",
          "Type : GroupType ZKP_tdmTime\n");
  // One time entry composes both lines, the date ahead of the time, each with padded fields: 9
  // March is written as 03/09.
  auto line = [](const SYSTEMTIME& t) {
    char text[96];
    std::snprintf(text, sizeof(text), "@PJL SET DATE = \"%04d/%02d/%02d\" \r\n@PJL SET TIME = \"%02d:%02d:%02d\" \r\n",
                  t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
    return std::string(text);
  };
  SYSTEMTIME before{};
  GetLocalTime(&before);
  const std::string job = ComposeJob();
  SYSTEMTIME after{};
  GetLocalTime(&after);
  // The clock may move on to the next second between the calls. Accepting the time taken before or
  // after keeps the test steady without fixing the clock.
  EXPECT_TRUE(job == line(before) || job == line(after)) << job;
}

TEST_F(HeaderComposerTest, LengthsAreTurnedIntoDots) {
  LoadJob(R"(*OpenUI *ZKP_tdmMarginOdd: Numeric
*OptionCommand: {"@PJL SET MARGIN = " " <0D0A>"}
*NumericValue: 0 "0 0 -9999 9999 1 0 2 1"
*CloseUI
*OpenUI *ZKP_tdmShiftMarginX: Numeric
*OptionCommand: {"@PJL SET SHIFTX = " " <0D0A>"}
*NumericValue: 0 "0 0 -9999 9999 1 0 1 1"
*CloseUI
*OpenUI *ZKP_tdmShiftMarginY: Numeric
*OptionCommand: {"@PJL SET SHIFTY = " " <0D0A>"}
*NumericValue: 0 "0 0 -9999 9999 1 0 1 1"
*CloseUI
)",
          "Type : GroupType ZKP_tdmMarginOdd\nType : GroupType ZKP_tdmShiftMarginX\n"
          "Type : GroupType ZKP_tdmShiftMarginY\n");
  // An offset is set for this item in every case below, yet no SHIFTY line is expected.
  ZeroDivisor(items::tdmShiftMarginY);
  struct Case {
    int64_t resolution, margin, shift, direction;
    const char* expected;
  };
  // The numbers follow value * multiplier * resolution / 1200. A margin of -600 with multiplier 2
  // at 300 gives -300, and 5 at 1200 gives 10. The shift has multiplier 1: 2400 at 600 gives 1200.
  // Direction 2 turns the shift of 300 into -300, while 0 and 3 keep the sign.
  const Case cases[] = {
      {600, 1200, 2400, 0, "@PJL SET MARGIN = 1200 \r\n@PJL SET SHIFTX = 1200 \r\n"},
      {300, -600, 1200, 2, "@PJL SET MARGIN = -300 \r\n@PJL SET SHIFTX = -300 \r\n"},
      {1200, 5, 100, 3, "@PJL SET MARGIN = 10 \r\n@PJL SET SHIFTX = 100 \r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    Set(items::tdmDstResolutionW, c.resolution);
    Set(items::tdmMarginOdd, c.margin);
    Set(items::tdmShiftMarginX, c.shift);
    Set(items::tdmShiftMarginY, c.shift);  // its divisor is 0: no text
    Set(items::tdmShiftDir, c.direction);
    EXPECT_EQ(ComposeJob(), c.expected);
  }
}

TEST_F(HeaderComposerTest, PathsOfTheDriver) {
  LoadJob(R"(*OpenUI *ZKP_wdmDitherFileName: String
*OptionCommand: {"@PJL SET DITHER = %"" "%" <0D0A>"}
*CloseUI
*OpenUI *ZKP_tdmIniFileName: String
*OptionCommand: {"@PJL SET INI = %"" "%" <0D0A>"}
*CloseUI
*OpenUI *ZKP_wdmColorProfilePath: PickOne
*OptionCommand: {"@PJL SET PROFILE = %"" "%" <0D0A>"}
*CloseUI
*OpenUI *ZKP_wdmColorProfilePath 1: PickOne
*OptionCommand: {"@PJL SET LINEPROFILE = %"" "%" <0D0A>"}
*CloseUI
)",
          "Type : GroupType ZKP_wdmDitherFileName\nType : GroupType ZKP_tdmIniFileName\n"
          "Type : GroupType ZKP_wdmColorProfilePath\nType : GroupType ZKP_wdmColorProfilePath 1\n");
  const std::string directory = Ansi(GetDriverDirectory(ctx_));
  const std::string ini = Ansi(GetSettingsIniPath(ctx_));
  ASSERT_FALSE(directory.empty());
  ASSERT_FALSE(ini.empty());
  const std::string paths = "@PJL SET DITHER = \"" + directory + "\" \r\n@PJL SET INI = \"" + ini + "\" \r\n";
  // A shipped profile is the driver directory with the file name put straight behind it, so the
  // directory is expected to end with its own separator.
  auto profile = [&](const char* option, const char* file) {
    return std::string("@PJL SET ") + option + " = \"" + directory + file + "\" \r\n";
  };
  // A user profile is sent with the full path it was stored under and is not joined to the driver
  // directory.
  auto user_profile = [&](const char* option, const char* path) {
    return std::string("@PJL SET ") + option + " = \"" + path + "\" \r\n";
  };
  // The stored list of user colour profiles: entry n is the matching value
  // 200 + n.
  WCHAR root[MAX_PATH] = {};
  ASSERT_GT(GetDataRootFolder(root, MAX_PATH, ctx_), 0);
  // The folder is created before the first profile is stored in it. The result is not looked at,
  // so a folder that already exists does not fail the test.
  CreateDirectoryW(root, nullptr);
  // The returned positions matter: values 201 and 202 in the cases stand for the second and third
  // entry, and 205 finds nothing because just three are stored.
  ASSERT_EQ(AddColorProfile(ctx_, u"Builtin", u"C:\\Profiles\\Builtin.icc"), 0);
  ASSERT_EQ(AddColorProfile(ctx_, u"Office", u"C:\\Profiles\\Office.icc"), 1);
  ASSERT_EQ(AddColorProfile(ctx_, u"Lines", u"D:\\Colour\\Lines.icm"), 2);
  // The machine type of each shipped model: the job's profiles follow it.
  const std::vector<ItemValue> mono_model = ShippedModelDefaults(kMonoModelDescription, {items::tdmMachineTypeColor});
  const std::vector<ItemValue> colour_model =
      ShippedModelDefaults(kColourModelDescription, {items::tdmMachineTypeColor});
  ASSERT_EQ(mono_model.size(), 1u);
  ASSERT_EQ(colour_model.size(), 1u);
  struct Case {
    const char* name;
    bool colour_model;
    int64_t adjust, matching, line_matching;
    std::string profiles;
  };
  // With adjust 0 the one matching value serves both profile entries; with adjust 1 the text and
  // line values are used, and text stays 0 throughout. Matching is switched on in the monochrome
  // case, so its empty result comes from the machine type. Value 128 is the one that gives the two
  // entries different shipped files.
  const Case cases[] = {
      {"monochrome model", false, 0, 1, 1, ""},
      {"matching off", true, 0, 0, 0, ""},
      {"matching 1", true, 0, 1, 0, profile("PROFILE", "QV99C151.qcm") + profile("LINEPROFILE", "QV99C151.qcm")},
      {"matching 128 by variant", true, 0, 128, 0,
       profile("PROFILE", "QV99C153.qcm") + profile("LINEPROFILE", "QV99C151.qcm")},
      {"matching 129", true, 0, 129, 0, profile("PROFILE", "QV99C152.qcm") + profile("LINEPROFILE", "QV99C152.qcm")},
      {"matching 131", true, 0, 131, 0, ""},
      {"per object: text off, lines 2", true, 1, 0, 2, profile("LINEPROFILE", "QV99C152.qcm")},
      {"user profile without a file", true, 0, 205, 0, ""},
      {"user profile", true, 0, 201, 0,
       user_profile("PROFILE", "C:\\Profiles\\Office.icc") + user_profile("LINEPROFILE", "C:\\Profiles\\Office.icc")},
      {"per object: lines with a user profile", true, 1, 0, 202,
       user_profile("LINEPROFILE", "D:\\Colour\\Lines.icm")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Set(items::tdmMachineTypeColor, static_cast<int64_t>(c.colour_model ? colour_model[0] : mono_model[0]));
    Set(items::tdmAdjustMode, c.adjust);
    Set(items::tdmColorMatchingMode, c.matching);
    Set(items::wdmColorMatchingText, 0);
    Set(items::wdmColorMatchingLine, c.line_matching);
    EXPECT_EQ(ComposeJob(), paths + c.profiles);
  }
}

TEST_F(HeaderComposerTest, LocalizedValueFallsBackToItsOwnText) {
  LoadJob(R"(*OpenUI *ZKP_tdmHFPageForm: PickOne
*OptionCommand: {"@PJL SET PAGEFORM = " " <0D0A>"}
*ZKP_tdmHFPageForm TDMHFPAGEFORM_1: "PAGE-N"
*CloseUI
)",
          "Type : GroupType ZKP_tdmHFPageForm\n");
  SetNamed(items::tdmHFPageForm, "TDMHFPAGEFORM_1");
  EXPECT_EQ(ComposeJob(), "@PJL SET PAGEFORM = PAGE-N \r\n");
  // This value has no record in the option block, so the fixed part of the command is left out
  // together with the value.
  SetNamed(items::tdmHFPageForm, "TDMHFPAGEFORM_0");
  EXPECT_EQ(ComposeJob(), "");
}

// ------------------------------------------------------------ font lines

TEST_F(HeaderComposerTest, FontLines) {
  ASSERT_TRUE(standin::SetAnsiCodePage(932));
  LoadJob(R"(*OpenUI *ZKP_dmTTOption: FontTbl
*OptionCommand: {"@PJL SET FONTMODE = " " <0D0A>"}
*ZKP_dmTTOption DMTTOPTION_1: "BITMAP"
*ZKP_dmTTOption DMTTOPTION_3: "DEVICE"
*TTFS Substitute DMTTOPTION_3: IDList {
  {"Office Sans" "TQ Sans"}
}
*CloseUI
)",
          "Type : GroupType ZKP_dmTTOption\nType : FontType\n");
  // The last character needs two bytes in code page 932, and the expected text holds the 30
  // letters alone. The character is left out whole, so no half of it can swallow the separator
  // that follows.
  const std::u16string long_name = std::u16string(30, u'N') + u"\u3042";  // 32 bytes in the code page
  std::vector<uint8_t> table;
  AddSubstitution(table, u"Office Sans", u"TQ \"Sans\"\r\n");
  AddSubstitution(table, long_name, u"TQ Mono");
  std::vector<uint8_t> devices;
  // A number of 0xFFFF marks an entry that is not in use. It comes first in the list, so skipping
  // it must not leave a separator in front of the next font.
  AddDeviceFont(devices, 0xFFFF, u"Hidden");
  AddDeviceFont(devices, 2, u"TQ Sans");
  AddDeviceFont(devices, 101, u"TQ Script");
  std::vector<uint8_t> unused;
  AddDeviceFont(unused, 0xFFFF, u"Hidden");

  // A plus sign joins the face to its device font and a slash separates the pairs. The quotes and
  // the line break inside the first device name are replaced in the same way as in other quoted
  // values.
  const std::string substitution =
      "@PJL SET SUBFONTTABLE = \"Office Sans+TQ 'Sans'  /" + std::string(30, 'N') + "+TQ Mono\" \r\n";
  struct Case {
    const char* name;
    const char* option;
    std::vector<uint8_t> device_records;
    int device_count;
    int table_count;
    std::string expected;
  };
  // Only DMTTOPTION_3 has a substitution block, so the same table gives no line under
  // DMTTOPTION_1. Counts of 40 and 9 yield no more than the records stored, and a count of 0
  // suppresses the line although records are there.
  const Case cases[] = {
      {"substitution and device fonts", "DMTTOPTION_3", devices, 3, 2,
       "@PJL SET FONTMODE = DEVICE \r\n" + substitution + "@PJL SET DEVFONTID = \"2+TQ Sans/101+TQ Script\" \r\n"},
      {"no substitution for a value without pairs", "DMTTOPTION_1", devices, 3, 2,
       "@PJL SET FONTMODE = BITMAP \r\n@PJL SET DEVFONTID = \"2+TQ Sans/101+TQ Script\" \r\n"},
      {"count above the records stored", "DMTTOPTION_3", devices, 40, 9,
       "@PJL SET FONTMODE = DEVICE \r\n" + substitution + "@PJL SET DEVFONTID = \"2+TQ Sans/101+TQ Script\" \r\n"},
      {"only unused device fonts", "DMTTOPTION_1", unused, 1, 0,
       "@PJL SET FONTMODE = BITMAP \r\n@PJL SET DEVFONTID = \" \r\n"},
      {"no device fonts, empty table", "DMTTOPTION_3", devices, 0, 0, "@PJL SET FONTMODE = DEVICE \r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetNamed(items::dmTTOption, c.option);
    SetFontList(items::tdmFontTableNum, items::tdmFontTable, table, c.table_count);
    SetFontList(items::tdmDeviceFontNum, items::tdmDeviceFont, c.device_records, c.device_count);
    EXPECT_EQ(ComposeJob(), c.expected);
  }
}

}  // namespace
}  // namespace tqdx::test
