// The aggregate capability record: its field table against the record and
// the capability table, the collection order with its version cut and its
// dependent capabilities, the aborts that leave nothing allocated, the
// 32-bit address, and the release that frees only live records.
#include "code64/exclude/caps/all_caps_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <string>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "api_printer_fixture.h"
#include "caps_print.h"
#include "code64/exclude/frame/api_frame.h"
#include "code64/exclude/frame/api_state.h"
#include "code64/exclude/frame/capability_table.h"
#include "code64/exclude/records/caps_records.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/virtual_memory.h"

namespace tqdx::test {
namespace {

using tqdxdrv::AllCapsField;
using tqdxdrv::AllCapsRecord;
using tqdxdrv::CapsFieldKind;
using tqdxdrv::CapsForm;

// ---------------------------------------------------------------- the tables

TEST(AllCapsRecordTableTest, FieldsTileTheRecordAndHoldFiftyThreePointers) {
  // Every byte of the record belongs to exactly one field or is reserved;
  // the bitmap and the 52 list blocks are the 53 pointers.
  std::vector<int> owner(sizeof(AllCapsRecord), 0);
  // Counts how many fields claim each byte instead of marking it, so an overlap shows as 2. The
  // checked access of at() throws when a field reaches past the end of the record, which fails the
  // test as well.
  auto claim = [&](size_t offset, size_t bytes) {
    for (size_t i = offset; i < offset + bytes; ++i) ++owner.at(i);
  };
  claim(offsetof(AllCapsRecord, status_bitmap), 8);
  // Starts at 1 for the bitmap claimed above; each list adds its block pointer.
  size_t pointers = 1;
  for (const AllCapsField& f : tqdxdrv::kAllCapsFields) {
    SCOPED_TRACE(f.capability);
    switch (f.kind) {
      case CapsFieldKind::kAnswer:
      case CapsFieldKind::kMagnitude:
        claim(f.offset, 4);
        break;
      case CapsFieldKind::kShortPair:
        claim(f.offset, 4);
        break;
      case CapsFieldKind::kLongPair:
        claim(f.offset, 8);
        break;
      case CapsFieldKind::kList:
        claim(f.offset, 4);
        // A list takes two places: a 4-byte count and an 8-byte pointer to its entries.
        claim(f.block_offset, 8);
        EXPECT_EQ(f.block_offset % 8, 0u);
        // The block follows its count at the next multiple of 8. A count at 272 ends at 276, so
        // the block begins at (272 + 11) / 8 * 8 = 280 and four bytes stay unused; a count at 276
        // ends at 280 and leaves no gap.
        EXPECT_EQ(f.block_offset, (f.offset + 4 + 7) / 8 * 8);  // the next 8-byte boundary
        ++pointers;
        break;
    }
  }
  EXPECT_EQ(pointers, 53u);
  size_t reserved = 0;
  for (size_t i = 0; i < owner.size(); ++i) {
    // Stops at the first overlap, because one field at a wrong offset would otherwise report each
    // byte it shares.
    ASSERT_LE(owner[i], 1) << "byte " << i << " belongs to two fields";
    if (owner[i] == 0) ++reserved;
  }
  // The 4-byte gaps before 8-byte aligned blocks.
  EXPECT_EQ(reserved % 4, 0u);
  // 33 gaps of four bytes, 132 in sum. A field added or moved changes this number even when
  // nothing overlaps, so the layout cannot shift unnoticed.
  EXPECT_EQ(reserved, 4u * 33);
}

// Holds three tables together: the fields of the record, the descriptors that say in which form a
// capability answers, and the rows with the public names. Adding a capability to one of them
// without the others fails here.
TEST(AllCapsRecordTableTest, FieldsAgreeWithTheCapabilityTableAndTheirAnswerForms) {
  std::set<uint32_t> seen;
  for (const AllCapsField& f : tqdxdrv::kAllCapsFields) {
    SCOPED_TRACE(f.capability);
    // insert() reports false for an id already in the set, which is how a second field for the
    // same capability is caught.
    EXPECT_TRUE(seen.insert(f.capability).second) << "collected twice";
    const tqdxdrv::CapsDescriptor* descriptor = tqdxdrv::FindCapsDescriptor(f.capability);
    ASSERT_NE(descriptor, nullptr);
    const CapabilityRow* row = nullptr;
    for (const CapabilityRow& r : CapabilityTable) {
      if (static_cast<uint32_t>(r.id) == f.capability) row = &r;
    }
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->name, nullptr);
    EXPECT_STREQ(row->name, descriptor->name);
    // The descriptor's form decides how the field must be stored. For lists the entry widths must
    // match too, since the block is sized as count times width and a difference would make the
    // fill and the block disagree.
    switch (descriptor->form) {
      case CapsForm::kScalar:
      case CapsForm::kBound16:
        EXPECT_EQ(f.kind, CapsFieldKind::kAnswer);
        break;
      case CapsForm::kValueList:
      case CapsForm::kNameList:
      case CapsForm::kPaperSizes:
        EXPECT_EQ(f.kind, CapsFieldKind::kList);
        EXPECT_EQ(f.entry_width, descriptor->entry_width);
        break;
      case CapsForm::kShortPair:
        EXPECT_EQ(f.kind, CapsFieldKind::kShortPair);
        break;
      case CapsForm::kLongPair:
        EXPECT_EQ(f.kind, CapsFieldKind::kLongPair);
        break;
      case CapsForm::kMagnitude:
        EXPECT_EQ(f.kind, CapsFieldKind::kMagnitude);
        break;
      // An id without an answer form has nothing to store, so the mere presence of such a field is
      // a failure.
      case CapsForm::kNone:
        ADD_FAILURE() << "a disabled id is collected";
        break;
    }
    if (f.depends_on != 0) {
      // The capability depended on is collected earlier in the same group.
      const auto* gate = std::find_if(std::begin(tqdxdrv::kAllCapsFields), &f,
                                      [&](const AllCapsField& g) { return g.capability == f.depends_on; });
      // The search ends at the field itself, so only earlier fields can match and a result of &f
      // means not found. The order matters because a collection that runs through the table once
      // must know the gate's answer before it reaches the dependent field.
      ASSERT_NE(gate, &f);
      // Sharing the status means that gate and dependent field are skipped together when the
      // status is not supported. The gate must be a plain answer because its value is tested
      // against 0.
      EXPECT_EQ(gate->status, f.status);
      EXPECT_EQ(gate->kind, CapsFieldKind::kAnswer);
    }
  }
  // Every descriptor names its row of the capability table.
  for (const CapabilityRow& r : CapabilityTable) {
    const tqdxdrv::CapsDescriptor* descriptor = tqdxdrv::FindCapsDescriptor(static_cast<uint32_t>(r.id));
    ASSERT_NE(descriptor, nullptr) << r.id;
    // A row without a name must have a descriptor without one. A named row must lead by name to
    // the very same descriptor that its id finds, so two descriptors cannot share a name.
    if (r.name == nullptr) {
      EXPECT_EQ(descriptor->name, nullptr) << r.id;
    } else {
      EXPECT_EQ(tqdxdrv::FindCapsDescriptorByName(r.name), descriptor) << r.id;
    }
  }
  // The first part ends with capability 57; everything after it needs version 6.
  EXPECT_EQ(tqdxdrv::kAllCapsFields[tqdxdrv::kAllCapsFieldsBelowVersion6 - 1].capability, 57u);
  // Checked in one direction only: the fields behind the cut need version 6 or later. The first
  // part may hold such fields too, and the collection has to skip them one by one.
  for (size_t i = tqdxdrv::kAllCapsFieldsBelowVersion6; i < std::size(tqdxdrv::kAllCapsFields); ++i) {
    EXPECT_GE(tqdxdrv::kAllCapsFields[i].version, 6) << tqdxdrv::kAllCapsFields[i].capability;
  }
}

// ---------------------------------------------------------------- a scripted collection

// What the scripted capability answers: scalars answer their id, lists
// `list_count` entries filled with the id's low byte, pairs {id, -id}.
struct Script {
  // Answer to the question for the bitmap's length. bitmap_fill is the answer to the call with a
  // buffer and can be set apart, so that a failed fill after a good length can be played.
  int32_t bitmap_length = 64;
  int32_t bitmap_fill = 64;
  std::set<int32_t> cleared_statuses;
  int32_t list_count = 2;
  std::map<uint32_t, int32_t> answers;  // null-buffer answers that differ
  std::map<uint32_t, int32_t> fills;    // buffer answers that differ
  // Log of the questions in the order they came. The tests use it to tell a field that was skipped
  // from one that was asked and answered 0.
  std::vector<std::pair<uint32_t, bool>> asked;  // id, with a buffer
};
// The ask function is handed over as a plain function with no place for extra data, so it reaches
// the script through this pointer. The fixture sets it before a test and clears it afterwards.
Script* g_script = nullptr;

// Plays a capability the way the collection expects it: without a buffer it answers a length, a
// count or a value; with a buffer it fills and answers again. Filling with values made from the id
// lets a test see which capability wrote which bytes.
int32_t ScriptedAsk(DriverApiHandle /*handle*/, uint32_t id, void* buffer) {
  Script& s = *g_script;
  s.asked.emplace_back(id, buffer != nullptr);
  if (id == 0) {
    if (buffer == nullptr) return s.bitmap_length;
    auto* bytes = static_cast<uint8_t*>(buffer);
    std::memset(bytes, 0xFF, static_cast<size_t>(s.bitmap_length));
    // Statuses count from 1, with the highest bit of a byte first. Status 17 is byte 2 with mask
    // 0x80; status 80 is byte 9 with mask 0x01.
    for (int32_t status : s.cleared_statuses) bytes[(status - 1) / 8] &= ~(0x80 >> ((status - 1) % 8));
    return s.bitmap_fill;
  }
  // Used without a check for null: the table tests above make sure that each collected id has a
  // descriptor.
  const tqdxdrv::CapsDescriptor* d = tqdxdrv::FindCapsDescriptor(id);
  const bool list = d->form == CapsForm::kValueList || d->form == CapsForm::kNameList ||
                    d->form == CapsForm::kPaperSizes;
  const auto fixed = s.answers.find(id);
  // A scripted answer comes first, then the common list length for lists, and the id itself for
  // the other forms.
  const int32_t answer = fixed != s.answers.end() ? fixed->second : list ? s.list_count : static_cast<int32_t>(id);
  if (buffer == nullptr) return answer;
  if (list) {
    const auto fill = s.fills.find(id);
    // Never writes more entries than the count given before, because the block was sized by that
    // count. A fill of 5 against a count of 2 writes two entries and still answers 5; a fill of -1
    // or 0 writes nothing.
    const int32_t entries = fill != s.fills.end() ? std::min(fill->second, answer) : answer;
    if (entries > 0) std::memset(buffer, static_cast<int>(id & 0xFF), static_cast<size_t>(entries) * d->entry_width);
    return fill != s.fills.end() ? fill->second : answer;
  }
  if (d->form == CapsForm::kShortPair) {
    const int16_t pair[2] = {static_cast<int16_t>(id), static_cast<int16_t>(-static_cast<int32_t>(id))};
    // Pairs answer 1 for success; their values travel in the buffer alone. The negative second
    // half shows a swap of the two and a loss of the sign.
    std::memcpy(buffer, pair, sizeof(pair));
    return 1;
  }
  if (d->form == CapsForm::kLongPair) {
    const int32_t pair[2] = {static_cast<int32_t>(id), -static_cast<int32_t>(id)};
    std::memcpy(buffer, pair, sizeof(pair));
    return 1;
  }
  if (d->form == CapsForm::kMagnitude) {
    // Writes a sign and goes on to answer the size. A collection that asked magnitudes with a
    // buffer would leave this 1 behind in place of the value.
    const int32_t sign = 1;
    std::memcpy(buffer, &sign, sizeof(sign));
  }
  return answer;
}

int32_t I32At(const AllCapsRecord* record, size_t offset) {
  int32_t value = 0;
  // Copies the bytes out, since the offset comes from the table as a plain number and no typed
  // member is at hand to read through.
  std::memcpy(&value, reinterpret_cast<const uint8_t*>(record) + offset, sizeof(value));
  return value;
}
const uint8_t* BlockAt(const AllCapsRecord* record, size_t offset) {
  const uint8_t* block = nullptr;
  // Copies the pointer value stored at the offset, not what it points to; the offset must be a
  // list's block_offset.
  std::memcpy(&block, reinterpret_cast<const uint8_t*>(record) + offset, sizeof(block));
  return block;
}
// Whether bytes [from, to) of the record are all 0.
bool ZeroBetween(const AllCapsRecord* record, size_t from, size_t to) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(record);
  return std::all_of(bytes + from, bytes + to, [](uint8_t b) { return b == 0; });
}

// Gives each test an open printer, a script and three baselines. A test arranges the script,
// collects, checks the record, frees it and then compares the live blocks, regions and records
// with the baselines.
class AllCapsCollectTest : public ApiPrinterTest {
 protected:
  void SetUp() override {
    ApiPrinterTest::SetUp();
    SetUpOpenPrinter("All Caps Office");
    // A fatal assertion inside a helper leaves only the helper. Without this return the baselines
    // would be taken for a printer that failed to open.
    if (HasFatalFailure()) return;
    g_script = &script_;
    // Taken after the printer is open, so that its own allocations belong to the baseline and only
    // what a collection leaves behind shows as a difference.
    heap_before_ = standin::LiveHeapBlocks();
    regions_before_ = standin::LiveVirtualRegions();
    records_before_ = CountLiveCapsRecords();
  }
  void TearDown() override {
    // A test that ends early on a fatal assertion may leave the injected failure armed. Turning it
    // off first lets the base class close the printer normally.
    standin::InjectAllocationFailure(-1);
    g_script = nullptr;
    ApiPrinterTest::TearDown();
  }
  bool Asked(uint32_t id) const {
    return std::any_of(script_.asked.begin(), script_.asked.end(), [&](const auto& a) { return a.first == id; });
  }
  void ExpectNothingLeft() {
    EXPECT_EQ(standin::LiveHeapBlocks(), heap_before_);
    EXPECT_EQ(standin::LiveVirtualRegions(), regions_before_);
    EXPECT_EQ(CountLiveCapsRecords(), records_before_);
  }

  // Tests reset this by assigning a fresh Script, which keeps its address, so g_script stays
  // valid. The reset also empties the log of questions.
  Script script_;
  long heap_before_ = 0;
  long regions_before_ = 0;
  size_t records_before_ = 0;
};

TEST_F(AllCapsCollectTest, EveryFieldHoldsItsAnswerInTheGroupOrderAndTheFreeReleasesEverything) {
  AllCapsRecord* record = CollectAllCaps(handle_, ScriptedAsk);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(CountLiveCapsRecords(), records_before_ + 1);
  // Bitmap length, bitmap, then each capability in the table's order:
  // lists and pairs twice (count, then fill) or once with a buffer.
  std::vector<uint32_t> order;
  // Folds neighbouring questions for the same id into one. The bitmap, asked twice under id 0,
  // becomes the first entry, so field i of the table is expected at place i + 1.
  for (const auto& [id, with_buffer] : script_.asked) {
    if (order.empty() || order.back() != id) order.push_back(id);
  }
  ASSERT_EQ(order.size(), 1 + std::size(tqdxdrv::kAllCapsFields));
  for (size_t i = 0; i < std::size(tqdxdrv::kAllCapsFields); ++i) {
    EXPECT_EQ(order[i + 1], tqdxdrv::kAllCapsFields[i].capability) << i;
  }
  ASSERT_NE(record->status_bitmap, nullptr);
  // The last byte of a 64-byte bitmap. It is 0xFF only if the whole length was filled, as no
  // status is cleared in this script.
  EXPECT_EQ(record->status_bitmap[63], 0xFF);
  for (const AllCapsField& f : tqdxdrv::kAllCapsFields) {
    SCOPED_TRACE(f.capability);
    const auto id = static_cast<int32_t>(f.capability);
    switch (f.kind) {
      case CapsFieldKind::kAnswer:
      case CapsFieldKind::kMagnitude:
        EXPECT_EQ(I32At(record, f.offset), id);
        break;
      case CapsFieldKind::kShortPair: {
        int16_t pair[2] = {};
        std::memcpy(pair, reinterpret_cast<const uint8_t*>(record) + f.offset, sizeof(pair));
        EXPECT_EQ(pair[0], id);
        EXPECT_EQ(pair[1], -id);
        break;
      }
      case CapsFieldKind::kLongPair:
        EXPECT_EQ(I32At(record, f.offset), id);
        EXPECT_EQ(I32At(record, f.offset + 4), -id);
        break;
      case CapsFieldKind::kList: {
        EXPECT_EQ(I32At(record, f.offset), 2);
        const uint8_t* block = BlockAt(record, f.block_offset);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block[0], id & 0xFF);
        // The last byte of the second entry, for instance index 127 for entries of 64 bytes.
        // Together with the first byte it shows that the block was filled over its full length.
        EXPECT_EQ(block[2 * f.entry_width - 1], id & 0xFF);
        // The block holds exactly two entries, with no spare room. GlobalSize takes a pointer that
        // is not const, hence the cast.
        EXPECT_EQ(GlobalSize(const_cast<uint8_t*>(block)), 2u * f.entry_width);
        break;
      }
    }
  }
  // Magnitudes are asked without a buffer only, so their sign never lands.
  for (const auto& [id, with_buffer] : script_.asked) {
    if (id >= 131 && id <= 144) {
      EXPECT_FALSE(with_buffer) << id;
    }
  }
  EXPECT_EQ(FreeAllCaps(record), 1);
  ExpectNothingLeft();
}

TEST_F(AllCapsCollectTest, BelowVersionSixTheCollectionEndsAfterStatusThirtySix) {
  ASSERT_EQ(Init(handle_, 5), 1);
  // The bitmap answers 32 bytes in this setup, half of the default script, and the collection has
  // to size its block by the answer it gets.
  script_.bitmap_length = script_.bitmap_fill = 32;
  AllCapsRecord* record = CollectAllCaps(handle_, ScriptedAsk);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->api_func_bit2, 57);
  // Byte 468 is where the part for version 6 begins; from there to the end the record must look as
  // if freshly cleared.
  EXPECT_TRUE(ZeroBetween(record, 468, sizeof(AllCapsRecord)));
  // Fields of the first part that need a later version stay 0 as well.
  EXPECT_EQ(record->color_ids_count, 0);
  EXPECT_EQ(record->max_paper_extent_width, 0);
  EXPECT_EQ(record->media_type_long_names, nullptr);
  // The zeros above must come from questions that were not put. Had one of these ids been asked,
  // the script would have answered its id or a list of two entries.
  for (uint32_t id : {60u, 66u, 107u, 124u, 257u, 282u, 148u}) EXPECT_FALSE(Asked(id)) << id;
  EXPECT_EQ(FreeAllCaps(record), 1);
  ExpectNothingLeft();
}

TEST_F(AllCapsCollectTest, DependentCapabilitiesAndClearedStatusesLeaveTheirFieldsZero) {
  struct Case {
    const char* what;
    uint32_t gate;           // answers 0 ...
    int32_t cleared_status;  // ... or this status is not supported
    size_t from, to;         // the bytes that stay 0
    std::vector<uint32_t> not_asked;
  };
  // With a gate answering 0 the range begins behind the gate's own field, which was asked. With a
  // cleared status it begins at the gate, since that is skipped too: the watermark rows start at
  // 276 and at 272, the perfect-bind rows at 1148 and at 1144.
  const Case cases[] = {
      {"watermark off", 31, 0, 276, 304, {32, 33}},
      {"no shift range", 34, 0, 308, 324, {35, 36, 37, 38}},
      {"no creep", 112, 0, 1068, 1084, {113, 114, 115, 116}},
      {"no perfect bind", 128, 0, 1148, 1232, {129, 130, 131, 137, 144}},
      {"no fore-edge cut", 145, 0, 1236, 1244, {146, 147}},
      {"status 17 unsupported", 0, 17, 272, 304, {31, 32, 33}},
      {"status 80 unsupported", 0, 80, 1144, 1232, {128, 129, 144}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    script_ = Script{};
    if (c.gate != 0) script_.answers[c.gate] = 0;
    if (c.cleared_status != 0) script_.cleared_statuses.insert(c.cleared_status);
    AllCapsRecord* record = CollectAllCaps(handle_, ScriptedAsk);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(ZeroBetween(record, c.from, c.to));
    // A zero field could also be a 0 that was answered; the log proves that the dependent ids were
    // left out.
    for (uint32_t id : c.not_asked) EXPECT_FALSE(Asked(id)) << id;
    // The collection went on after the skipped fields.
    EXPECT_EQ(record->fold, 148);
    EXPECT_EQ(FreeAllCaps(record), 1);
  }
  ExpectNothingLeft();
}

TEST_F(AllCapsCollectTest, EveryAbortFreesWhatWasCollectedAndLeavesErrorHundred) {
  struct Case {
    const char* what;
    // A plain function pointer is enough, as the lambdas below capture nothing and change only the
    // script they are given.
    void (*arrange)(Script& s);
  };
  // The rows mark where a 0 or -1 turns into an abort. Once a list has announced entries, a fill
  // of 0 or -1 aborts, both early (12) and late (130). A count of 0 aborts for capability 32 when
  // its gate 31 is on, although other lists may be empty.
  const Case cases[] = {
      {"bitmap without length", [](Script& s) { s.bitmap_length = 0; }},
      {"bitmap not filled", [](Script& s) { s.bitmap_fill = 0; }},
      {"a list answering -1", [](Script& s) { s.answers[47] = -1; }},
      {"a late list answering -1", [](Script& s) { s.answers[282] = -1; }},
      {"a fill answering 0", [](Script& s) { s.fills[12] = 0; }},
      {"a fill answering -1", [](Script& s) { s.fills[130] = -1; }},
      {"stamps empty under an enabled watermark", [](Script& s) { s.answers[32] = 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    script_ = Script{};
    c.arrange(script_);
    // Cleared first, so the error found afterwards was set by this collection and not by the case
    // before.
    SetApiLastError(handle_, 0);
    EXPECT_EQ(CollectAllCaps(handle_, ScriptedAsk), nullptr);
    EXPECT_EQ(ApiGetLastError(handle_), kApiErrorGeneralFailure);
    // Checked inside the loop, so a leak is reported under the name of the case that caused it.
    // The late aborts matter most here, because many blocks already hang on the record by then.
    ExpectNothingLeft();
  }
}

TEST_F(AllCapsCollectTest, ScalarFailuresEmptyListsAndTheWithheldEmulationsDoNotAbort) {
  script_.answers[45] = -1;  // this model withholds its emulations
  script_.answers[17] = -1;  // a scalar failure is kept as it comes
  script_.answers[54] = 0;   // an empty list stays empty
  AllCapsRecord* record = CollectAllCaps(handle_, ScriptedAsk);
  ASSERT_NE(record, nullptr);
  // The -1 of the withheld list is stored as a count of 0 with no block, so a reader of the record
  // never meets a negative count. The scalar below keeps its -1, and a caller has to expect that.
  EXPECT_EQ(record->emulations_count, 0);
  EXPECT_EQ(record->emulations, nullptr);
  EXPECT_EQ(record->max_copies, -1);
  EXPECT_EQ(record->resolution_codes_count, 0);
  EXPECT_EQ(record->resolution_codes, nullptr);
  EXPECT_EQ(FreeAllCaps(record), 1);
  ExpectNothingLeft();
}

TEST_F(AllCapsCollectTest, AFillLongerThanItsCountIsKeptAtTheBlocksEntries) {
  script_.fills[2] = 5;  // the list grew between the two questions
  AllCapsRecord* record = CollectAllCaps(handle_, ScriptedAsk);
  ASSERT_NE(record, nullptr);
  // The count question answered 2 and the fill 5. The count must stay at 2, because the block
  // holds two entries of four bytes and a reader trusting 5 would run past its end.
  EXPECT_EQ(record->input_tray_ids_count, 2);
  EXPECT_EQ(GlobalSize(record->input_tray_ids), 8u);
  EXPECT_EQ(FreeAllCaps(record), 1);
  ExpectNothingLeft();
}

TEST_F(AllCapsCollectTest, AllocationFailureAtEveryStepLeavesNoLiveBlock) {
  // Fail the first, second, ... allocation of the collection (the record
  // region counts) until one collection passes whole.
  bool passed = false;
  // The number is how many allocations are granted before one fails, so 0 fails the very first.
  // Each round moves the failure one step further; the limit of 200 ends the loop if no round ever
  // passes.
  for (int successes = 0; successes < 200 && !passed; ++successes) {
    SCOPED_TRACE(successes);
    script_ = Script{};
    standin::InjectAllocationFailure(successes);
    AllCapsRecord* record = CollectAllCaps(handle_, ScriptedAsk);
    // Switched off before the record is freed and the blocks are counted, so that only the
    // collection runs under the failure.
    standin::InjectAllocationFailure(-1);
    if (record != nullptr) {
      passed = true;
      EXPECT_EQ(FreeAllCaps(record), 1);
    }
    ExpectNothingLeft();
  }
  // Proves that the loop went past the last allocation. Without a passing round some later steps
  // might never have been tried.
  EXPECT_TRUE(passed);
}

TEST_F(AllCapsCollectTest, OnlyLiveRecordsAreFreed) {
  AllCapsRecord* first = CollectAllCaps(handle_, ScriptedAsk);
  AllCapsRecord* second = CollectAllCaps(handle_, ScriptedAsk);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  AllCapsRecord on_stack{};
  // A heap block of exactly the record's size. It shows that neither the size nor a valid heap
  // address is enough to pass as a record.
  void* heap_block = GlobalAlloc(GPTR, sizeof(AllCapsRecord));
  // Null is accepted as nothing to free and answers 1, unlike the foreign pointers below, which
  // answer 0.
  EXPECT_EQ(FreeAllCaps(nullptr), 1);
  EXPECT_EQ(FreeAllCaps(&on_stack), 0);
  EXPECT_EQ(FreeAllCaps(heap_block), 0);
  // An address inside a live record is refused as well; only the address the collection handed out
  // counts.
  EXPECT_EQ(FreeAllCaps(reinterpret_cast<uint8_t*>(first) + 8), 0);
  EXPECT_EQ(GlobalSize(heap_block), sizeof(AllCapsRecord));  // untouched
  GlobalFree(heap_block);
  // The refused calls have not taken away either of the two records.
  EXPECT_EQ(CountLiveCapsRecords(), records_before_ + 2);
  EXPECT_EQ(FreeAllCaps(first), 1);
  // The pointer is stale by now, so the answer must come from the book-keeping of live records and
  // not from reading the memory behind it.
  EXPECT_EQ(FreeAllCaps(first), 0);  // twice: nothing freed the second time
  EXPECT_EQ(FreeAllCaps(second), 1);
  ExpectNothingLeft();
}

// ---------------------------------------------------------------- the client's printout

TEST_F(AllCapsCollectTest, TheClientPrintsTheRecordFieldByFieldWithNamesBesideTheirEntries) {
  // One entry for each list keeps the expected lines short.
  script_.list_count = 1;
  AllCapsRecord* record = CollectAllCaps(handle_, ScriptedAsk);
  ASSERT_NE(record, nullptr);
  // Name fields of the scripted lists are filled with the id's low byte:
  // capability 3's field is "\x03" repeated, 24 bytes without a NUL.
  std::memcpy(record->input_tray_names, "Tray 1", 7);
  const std::string text = tqdxclient::FormatAllCapsRecord(*record);
  // The numbers follow from the script's fill: the four bytes 0x02 of capability 2 read as
  // 33686018, and the bytes 0x0C of capability 12 as 202116108, twice for width and height. Names
  // have no line of their own but stand beside the entries they belong to.
  const char* lines[] = {
      "status bitmap: present\n",
      "CAP_SETTING_FILE (1): 1\n",
      "CAP_INPUT_TRAY_IDS (2): 1 entry: 33686018 \"Tray 1\"\n",
      "CAP_PAPER_SIZES (12): 1 entry: 202116108x202116108\n",
      "CAP_MAX_EXTENT (13): 13 x -13\n",
      "CAP_MAX_PAPER_EXTENT (124): 124 x -124\n",
      "CAP_ADJUST_VERTICAL_MAX (131): magnitude 131\n",
      "CAP_FOLD (148): 148\n",
  };
  for (const char* line : lines) EXPECT_NE(text.find(line), std::string::npos) << line << text;
  EXPECT_EQ(FreeAllCaps(record), 1);
}

TEST(CapsPrintTest, AnswersPrintInTheirFormWithSignsAndEscapes) {
  // Packs the numbers as 32-bit values in the machine's own byte order, the way a capability
  // leaves them in the caller's buffer.
  auto bytes = [](std::initializer_list<int32_t> values) {
    std::vector<uint8_t> out(values.size() * 4);
    std::memcpy(out.data(), std::data(values), out.size());
    return out;
  };
  // Two name fields of 64 bytes, zeroed so that the short names copied in next are terminated.
  std::vector<uint8_t> names(2 * 64, 0);
  std::memcpy(names.data(), "A4", 2);
  std::memcpy(names.data() + 64, "L\"\x82\xA0", 4);
  struct Case {
    uint32_t id;
    int32_t answer;
    std::vector<uint8_t> buffer;
    std::vector<uint8_t> companion;
    const char* text;
  };
  // For a magnitude the answer is the size and the buffer holds the sign: 12 with a 1 prints +12,
  // 12 with a 0 prints -12, and a size of 0 prints without a sign. A count of 5 with four bytes of
  // buffer prints one entry, and the word "entry" follows the printed number.
  const Case cases[] = {
      {1, 1, {}, {}, "CAP_SETTING_FILE (1): 1"},
      // The names are ANSI (code page 1252): 0x82 and 0xA0 print as UTF-8,
      // a quote escaped.
      {10, 2, bytes({9, 1}), names,
       "CAP_PAPER_IDS (10): 2 entries: 9 \"A4\", 1 \"L\\x22\xE2\x80\x9A\xC2\xA0\""},
      // Names that do not follow the entries one for one are left out.
      {10, 2, bytes({9, 1}), std::vector<uint8_t>(names.begin(), names.begin() + 64), "CAP_PAPER_IDS (10): 2 entries: 9, 1"},
      // A count beyond the buffer prints the entries the buffer holds.
      {2, 5, bytes({7}), {}, "CAP_INPUT_TRAY_IDS (2): 1 entry: 7"},
      {2, 0, {}, {}, "CAP_INPUT_TRAY_IDS (2): no entries"},
      {135, 12, bytes({1}), {}, "CAP_CUT_HEAD_MAX (135): +12"},
      {135, 12, bytes({0}), {}, "CAP_CUT_HEAD_MAX (135): -12"},
      {135, 0, bytes({0}), {}, "CAP_CUT_HEAD_MAX (135): 0"},
      {124, 1, bytes({2100, 2970}), {}, "CAP_MAX_PAPER_EXTENT (124): 2100 x 2970"},
      {0x50000, 1, {}, {}, "CAP_HEADER_FOOTER_LOCKED (0x50000): 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(tqdxclient::FormatCapsAnswer(*tqdxdrv::FindCapsDescriptor(c.id), c.answer, c.buffer, c.companion),
              c.text);
  }
  struct Lookup {
    const char* text;
    uint32_t id;  // 0: none
  };
  // A text may be a decimal or hexadecimal id, the full name, or the name without its prefix in
  // small letters. Trailing characters, an empty text and a number too long for an id find
  // nothing, and neither do plain numbers that match no entry, such as 58 and 300.
  const Lookup lookups[] = {{"2", 2},           {"0x30000", 0x30000}, {"CAP_PAPER_IDS", 10}, {"paper_ids", 10},
                            {"58", 0},          {"CAP_NOPE", 0},      {"2x", 0},             {"", 0},
                            {"99999999999", 0}, {"300", 0}};
  for (const Lookup& l : lookups) {
    const tqdxdrv::CapsDescriptor* descriptor = tqdxclient::FindCapsByText(l.text);
    EXPECT_EQ(descriptor != nullptr ? descriptor->id : 0u, l.id) << l.text;
  }
}

// ---------------------------------------------------------------- through the export

TEST_F(AllCapsCollectTest, ThroughTheExportAllocationFailuresAnswerZeroWithNothingLeft) {
  struct Case {
    const char* what;
    int successes;       // allocations granted before the failure
    int32_t last_error;  // the handle's code afterwards
  };
  // Both failures answer 0 to the caller; only the handle's last error tells them apart. A caller
  // that sees 0 with error 0 has run out of memory for the record itself.
  const Case cases[] = {
      // The record itself: 0 and no error code.
      {"record", 0, 0},
      // The status bitmap block right after it: an abort, error 100.
      {"bitmap block", 1, kApiErrorGeneralFailure},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetApiLastError(handle_, 0);
    standin::InjectAllocationFailure(c.successes);
    EXPECT_EQ(ApiGetCaps(handle_, kCapsCollectAll, nullptr), 0);
    // Turned off before the checks, so that reading the error and counting the blocks are not
    // disturbed.
    standin::InjectAllocationFailure(-1);
    EXPECT_EQ(ApiGetLastError(handle_), c.last_error);
    ExpectNothingLeft();
  }
}

TEST_F(AllCapsCollectTest, TheExportHandsOutAThirtyTwoBitAddressThatAnyHandleFrees) {
  const int32_t answer = ApiGetCaps(handle_, kCapsCollectAll, nullptr);
  ASSERT_NE(answer, 0) << ApiGetLastError(handle_);
  // The caller rebuilds the pointer by zero extension.
  auto* record = reinterpret_cast<AllCapsRecord*>(static_cast<uintptr_t>(static_cast<uint32_t>(answer)));
  ASSERT_NE(record->status_bitmap, nullptr);
  uint8_t bitmap[64] = {};
  // The bitmap is asked again on its own and compared whole, which ties the record to what the
  // export answers directly.
  ASSERT_EQ(ApiGetCaps(handle_, 0, bitmap), 64);
  EXPECT_EQ(std::memcmp(record->status_bitmap, bitmap, sizeof(bitmap)), 0);
  // Each scalar is the capability's own answer through the export.
  for (const AllCapsField& f : tqdxdrv::kAllCapsFields) {
    // Dependent fields are left out because the record may hold 0 where a direct question gets an
    // answer. The next line leaves out unsupported statuses for the same reason, reading the
    // bitmap from its highest bit.
    if (f.kind != CapsFieldKind::kAnswer || f.depends_on != 0) continue;
    if ((bitmap[(f.status - 1) / 8] & (0x80 >> ((f.status - 1) % 8))) == 0) continue;
    EXPECT_EQ(I32At(record, f.offset), ApiGetCaps(handle_, f.capability, nullptr)) << f.capability;
  }
  // On this model the perfect binding is not offered: its dependent fields
  // stay 0 and the collection went on past them (the watermark, which the
  // Edit page's stamps offer, fills its fields before them).
  ASSERT_EQ(ApiGetCaps(handle_, 31, nullptr), 1);
  EXPECT_FALSE(ZeroBetween(record, 276, 304));
  ASSERT_EQ(ApiGetCaps(handle_, 128, nullptr), 0);
  EXPECT_TRUE(ZeroBetween(record, 1148, 1232));
  EXPECT_EQ(record->setting_file, 1);
  // The record outlives its handle; another open handle gives it back.
  const DriverApiHandle other = Open(21);
  ASSERT_NE(other, 0u);
  // The handle that collected the record is closed before the record is given back, so the release
  // below cannot lean on it.
  Disable(handle_);
  EXPECT_EQ(ApiGetCaps(other, kCapsFreeAll, record), 1);
  EXPECT_EQ(ApiGetCaps(other, kCapsFreeAll, record), 0);
  EXPECT_EQ(ApiGetCaps(other, kCapsFreeAll, nullptr), 1);
  // The handle is checked before the record: null with a valid handle answers 1, and the same null
  // with handle 0 answers -1.
  EXPECT_EQ(ApiGetCaps(0, kCapsFreeAll, nullptr), -1);
  EXPECT_EQ(CountLiveCapsRecords(), records_before_);
  EXPECT_EQ(standin::LiveVirtualRegions(), regions_before_);
}

TEST_F(AllCapsCollectTest, ThroughTheExportVersionFiveFillsNothingPastTheFirstPart) {
  ASSERT_EQ(Init(handle_, 5), 1);
  const int32_t answer = ApiGetCaps(handle_, kCapsCollectAll, nullptr);
  ASSERT_NE(answer, 0);
  auto* record = reinterpret_cast<AllCapsRecord*>(static_cast<uintptr_t>(static_cast<uint32_t>(answer)));
  // Uses the real capabilities instead of the script, so it also shows that a version 5 handle
  // gets the cut through the export.
  EXPECT_TRUE(ZeroBetween(record, 468, sizeof(AllCapsRecord)));
  // The bitmap's block is sized for version 5, so a caller must not read 64 bytes from it.
  EXPECT_EQ(GlobalSize(record->status_bitmap), 32u);
  EXPECT_EQ(ApiGetCaps(handle_, kCapsFreeAll, record), 1);
}

TEST_F(AllCapsCollectTest, AfterACollectionTheWithheldEmulationsLeaveTheirErrorCode) {
  const int32_t answer = ApiGetCaps(handle_, kCapsCollectAll, nullptr);
  ASSERT_NE(answer, 0);
  auto* record = reinterpret_cast<AllCapsRecord*>(static_cast<uintptr_t>(static_cast<uint32_t>(answer)));
  EXPECT_EQ(record->emulations_count, 0);
  EXPECT_EQ(record->emulations, nullptr);
  // The collection succeeded, yet an error code is left on the handle. Callers must judge the
  // collection by the address it answers and not by the last error.
  EXPECT_EQ(ApiGetLastError(handle_), 3);
  EXPECT_EQ(ApiGetCaps(handle_, kCapsFreeAll, record), 1);
}

}  // namespace
}  // namespace tqdx::test
