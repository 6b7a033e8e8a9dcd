// The chapter list takes outside input twice: the page list typed in the
// chapter dialog, and the chapter keys (limits and records) of the
// everyone-writable settings ini. Any input never crashes, overflows or
// loops, and the list stays within its limits, sorted and without gaps.
// A machine root with an installed printer is made once at start-up.
//
// Input: the first byte picks what the rest is (bit 0: the settings ini,
// else a page list) and, in its other bits, the chapter kind, tray and
// print of an Add, or the chapter count a load starts from.

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "code64/common/core/driver_context.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/paths.h"
#include "code64/common/store/chapters.h"
#include "item_numbers.h"
#include "fuzz_printer.h"
#include "model_printer.h"
#include "platform/base/machine_root.h"
#include "platform/win32.h"

namespace {

struct Setup {
  DriverContext* context = nullptr;
  std::string host_ini;
  Setup() {
    const tqdx::fuzz::FuzzPrinter made = tqdx::fuzz::OpenFuzzPrinter("tqdx-chapter-list-fuzz-");
    context = made.context;
    if (context == nullptr || made.data_root.empty()) return;
    standin::MapWindowsPath(GetSettingsIniPath(context), host_ini);
  }
};

// The list's invariants: the count within the limit, pages ascending and
// in range, kinds and print settings valid, every record after the list
// empty.
void CheckList(DriverContext* context) {
  const int32_t chapter_max = GetChapterMax(context);
  const int32_t count = GetChapterCount(context);
  if (chapter_max < 0 || chapter_max > kChapterMaxLimit || count < 0 || count > chapter_max) std::abort();
  if (GetChapterTrayMax(context) > kChapterTrayMaxLimit) std::abort();
  const ChapterRecord* table = GetChapterTable(context);
  if (table == nullptr) return;
  for (int32_t i = 0; i < count; ++i) {
    const ChapterRecord& record = table[i];
    if (record.page < 1 || record.kind > 3 || record.print > 2) std::abort();
    if (i > 0 && record.page <= table[i - 1].page) std::abort();
  }
  for (int32_t i = count; i < kChapterTableRecords; ++i)
    if (table[i].page != 0) std::abort();
}

// Bytes as a page list: mostly the list's own characters, so that the
// grammar is reached, and now and then any character.
std::u16string PageText(const uint8_t* data, size_t size) {
  static constexpr char16_t kAlphabet[] = u"0123456789,-";
  std::u16string text;
  for (size_t i = 0; i < size; ++i) {
    const uint8_t byte = data[i];
    text.push_back(byte % 16 < 12 ? kAlphabet[byte % 16] : static_cast<char16_t>(byte));
  }
  return text;
}

bool after_ini_input = true;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup setup;
  if (setup.context == nullptr || setup.host_ini.empty() || size < 1) return 0;
  DriverContext* context = setup.context;
  if ((data[0] & 1) != 0) {
    std::ofstream out(setup.host_ini, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    out.close();
    ResetChapterState(context);
    after_ini_input = true;
    SetItemValue(context, items::wdmChapterNum, static_cast<ItemValue>(data[0]) * 4u);
    LoadChapterSettingsOnce(context);
    CheckList(context);
    SetItemValue(context, items::wdmChapterNum, static_cast<ItemValue>(data[0]) * 4u);
    LoadChapterRecords(context, nullptr, 0);
    CheckList(context);
    RecomputeChapterTrays(context);
    if (GetItemValue(context, items::wdmChapterTrayNum) > kChapterTrayMaxLimit) std::abort();
    return 0;
  }
  const std::u16string text = PageText(data + 1, size - 1);
  ChapterPageBuffer buffer;
  const uint8_t kind = static_cast<uint8_t>((data[0] >> 1) & 3);
  if (ParseChapterPageList(text, kind, kChapterMaxLimit, buffer) == 0) {
    if (buffer.count < 0 || buffer.count > kChapterBufferEntries) std::abort();
    for (int32_t i = 1; i < buffer.count; ++i)
      if (buffer.pages[i] < buffer.pages[i - 1]) std::abort();
  }
  // The Adds work on a list of their own, not on what an ini left.
  if (after_ini_input) DeleteAllChapters(context);
  after_ini_input = false;
  SetItemValue(context, items::wdmChapterMax, 40);
  SetItemValue(context, items::wdmChapterTrayMax, 3);
  SetItemValue(context, items::wdmChapterKind, kind);
  SetItemValue(context, items::wdmChapterTray, static_cast<ItemValue>((data[0] >> 3) & 7));
  SetItemValue(context, items::wdmChapterPrint, static_cast<ItemValue>((data[0] >> 6) % 3));
  AddChapterPages(context, text);
  CheckList(context);
  if ((data[0] & 0x80) != 0) DeleteSelectedChapter(context, static_cast<int32_t>(size % 48) - 2);
  CheckList(context);
  return 0;
}
