// Contract of the resource tables: lookup by ordinal and name, languages,
// handles that stop working when their resource is replaced, string tables
// read within their block, cursors with stable handles, and menu templates.
#include <gtest/gtest.h>

#include "user_fixture.h"

namespace {

using tqdx::test::UserTest;

// Supplies a suite name and nothing else: setup comes from UserTest, and each test registers the
// resources it looks up.
class ResourceTest : public UserTest {};

std::vector<BYTE> Bytes(std::initializer_list<BYTE> bytes) { return std::vector<BYTE>(bytes); }

TEST_F(ResourceTest, ResourcesAreFoundByOrdinalOrNameAndLanguage) {
  HMODULE module = GetModuleHandleW(nullptr);
  ASSERT_TRUE(standin::AddResource(module, RT_RCDATA, MAKEINTRESOURCEW(12), Bytes({1, 2, 3})));
  ASSERT_TRUE(standin::AddResource(module, RT_RCDATA, u"Named", Bytes({4})));
  // This entry and the next share type and name and differ in language alone, so the byte found, 5
  // or 6, tells which one a lookup picked.
  ASSERT_TRUE(standin::AddResource(module, RT_RCDATA, u"Lang", Bytes({5}), 0x0407));
  ASSERT_TRUE(standin::AddResource(module, RT_RCDATA, u"Lang", Bytes({6}), 0x0000));
  struct Case {
    const char* name;
    LPCWSTR resource;
    LPCWSTR type;
    WORD language;  // 0: FindResourceW
    std::vector<BYTE> bytes;
    DWORD error;
  };
  // An empty byte list goes with a nonzero error. The three failures are told apart by how far the
  // search got: type unknown, name unknown within the type, or language unknown for the name.
  const Case cases[] = {
      {"ordinal", MAKEINTRESOURCEW(12), RT_RCDATA, 0, {1, 2, 3}, 0},
      {"ordinal as #text", u"#12", RT_RCDATA, 0, {1, 2, 3}, 0},
      {"name without case", u"nAMED", RT_RCDATA, 0, {4}, 0},
      {"neutral language first", u"Lang", RT_RCDATA, 0, {6}, 0},
      {"exact language", u"Lang", RT_RCDATA, 0x0407, {5}, 0},
      {"missing language", u"Lang", RT_RCDATA, 0x0409, {}, ERROR_RESOURCE_LANG_NOT_FOUND},
      {"missing name", u"Nothing", RT_RCDATA, 0, {}, ERROR_RESOURCE_NAME_NOT_FOUND},
      {"missing type", MAKEINTRESOURCEW(12), RT_BITMAP, 0, {}, ERROR_RESOURCE_TYPE_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetLastError(0);
    // FindResourceW takes the name before the type and FindResourceExW the type before the name.
    // The first also gets a null module, so these cases rely on null meaning the program's own
    // module, where the resources were added.
    HRSRC found = c.language == 0 ? FindResourceW(nullptr, c.resource, c.type)
                                  : FindResourceExW(module, c.type, c.resource, c.language);
    if (c.error != 0) {
      EXPECT_EQ(found, nullptr);
      EXPECT_EQ(GetLastError(), c.error);
      continue;
    }
    ASSERT_NE(found, nullptr);
    const auto* data = static_cast<const BYTE*>(LockResource(LoadResource(module, found)));
    // Asserted before the copy below, which reads as many bytes as the case expects and would run
    // past a shorter resource.
    ASSERT_EQ(SizeofResource(module, found), c.bytes.size());
    EXPECT_EQ(std::vector<BYTE>(data, data + c.bytes.size()), c.bytes);
  }
}

TEST_F(ResourceTest, AReplacedResourcesHandleIsRefused) {
  ASSERT_TRUE(standin::AddResource(nullptr, RT_RCDATA, u"Data", Bytes({1, 2})));
  HRSRC old = FindResourceW(nullptr, u"Data", RT_RCDATA);
  const auto* old_bytes = static_cast<const BYTE*>(LockResource(LoadResource(nullptr, old)));
  // The same type, name and language again replaces the entry. The new length of 3 against the old
  // 2 lets the size checks tell which data a handle reaches.
  ASSERT_TRUE(standin::AddResource(nullptr, RT_RCDATA, u"Data", Bytes({9, 9, 9})));
  SetLastError(0);
  EXPECT_EQ(LoadResource(nullptr, old), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_DATA_NOT_FOUND);
  EXPECT_EQ(SizeofResource(nullptr, old), 0u);
  // Bytes already handed out stay as they were.
  EXPECT_EQ(old_bytes[1], 2);
  EXPECT_EQ(SizeofResource(nullptr, FindResourceW(nullptr, u"Data", RT_RCDATA)), 3u);
  // The address of a local variable was not handed out by FindResourceW, so it has to be refused
  // as a handle rather than followed.
  EXPECT_EQ(LoadResource(nullptr, reinterpret_cast<HRSRC>(&old_bytes)), nullptr);
}

TEST_F(ResourceTest, StringsAreReadWithinTheirBlockAndTheBuffer) {
  ASSERT_TRUE(standin::AddStringResource(nullptr, 33, u"Paper size"));
  // String ids are grouped by sixteen: the block is id / 16 + 1 and the entry id % 16. Ids 33 and
  // 47 are entries 1 and 15 of block 3, so this second call has to keep the string added by the
  // first.
  ASSERT_TRUE(standin::AddStringResource(nullptr, 47, u"Tray"));
  // A block whose second entry claims more characters than the block holds.
  ASSERT_TRUE(standin::AddResource(nullptr, RT_STRING, MAKEINTRESOURCEW(10), Bytes({1, 0, 'A', 0, 200, 0, 'B', 0})));
  struct Case {
    UINT id;
    // Counted in characters with the terminator included, so 6 leaves room for the five of "Paper"
    // and 1 for the terminator alone.
    int capacity;
    int result;
    std::u16string text;
  };
  // Id 34 is an empty entry in an existing block, while 999 belongs to block 63, which was not
  // added. Ids 144 and 145 are entries 0 and 1 of the damaged block 10: the first still reads as
  // "A", the second claims 200 characters where one is left and yields nothing.
  const Case cases[] = {
      {33, 64, 10, u"Paper size"}, {33, 6, 5, u"Paper"}, {33, 1, 0, u""},  {47, 64, 4, u"Tray"},
      {34, 64, 0, u""},            {999, 64, 0, u""},    {144, 64, 1, u"A"}, {145, 64, 0, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    char16_t buffer[64];
    // The filler is nonzero so that the comparison below depends on the terminator LoadStringW
    // writes, also when the result is empty.
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    EXPECT_EQ(LoadStringW(nullptr, c.id, buffer, c.capacity), c.result);
    EXPECT_EQ(std::u16string(buffer), c.text);
  }
  // With no capacity the caller gets a pointer to the string itself.
  const char16_t* direct = nullptr;
  EXPECT_EQ(LoadStringW(nullptr, 47, reinterpret_cast<LPWSTR>(&direct), 0), 4);
  ASSERT_NE(direct, nullptr);
  // The length is passed along because strings in a resource block carry a count in front and need
  // no terminator behind.
  EXPECT_EQ(std::u16string(direct, 4), u"Tray");
}

TEST_F(ResourceTest, CursorsKeepOneHandlePerName) {
  HMODULE module = GetModuleHandleW(nullptr);
  ASSERT_TRUE(standin::AddResource(module, RT_GROUP_CURSOR, MAKEINTRESOURCEW(8000), Bytes({0})));
  HCURSOR link = LoadCursorW(module, MAKEINTRESOURCEW(8000));
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(LoadCursorW(module, MAKEINTRESOURCEW(8000)), link);
  // With LR_SHARED the image loader has to hand out the very cursor LoadCursorW made, not a second
  // copy.
  EXPECT_EQ(LoadImageW(module, MAKEINTRESOURCEW(8000), IMAGE_CURSOR, 0, 0, LR_SHARED), link);
  SetLastError(0);
  EXPECT_EQ(LoadCursorW(module, MAKEINTRESOURCEW(8001)), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
  HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
  ASSERT_NE(arrow, nullptr);
  EXPECT_EQ(LoadCursorW(nullptr, IDC_ARROW), arrow);
  EXPECT_NE(LoadCursorW(nullptr, IDC_HAND), arrow);
  // SetCursor returns the cursor it replaces: null at first since none was set yet, then the link
  // cursor.
  EXPECT_EQ(SetCursor(link), nullptr);
  EXPECT_EQ(SetCursor(arrow), link);
  EXPECT_EQ(GetCursor(), arrow);
}

// A classic menu template: version 0, header size 0, then items.
std::vector<BYTE> MenuTemplate() {
  std::vector<BYTE> out = {0, 0, 0, 0};
  auto word = [&](WORD value) {
    // Template words are stored low byte first, so 301 (0x012D) becomes 0x2D, 0x01.
    out.push_back(static_cast<BYTE>(value & 0xFF));
    out.push_back(static_cast<BYTE>(value >> 8));
  };
  auto text = [&](std::u16string_view value) {
    for (char16_t c : value) word(c);
    word(0);
  };
  // A popup entry has no id: its text follows the flags directly and its own items come next.
  // MF_END marks the last entry of a level, here the only one on the bar and further down the last
  // one in the popup.
  word(MF_POPUP | MF_END);
  text(u"Context");
  word(0);
  word(301);
  text(u"What's this?");
  word(MF_GRAYED | MF_END);
  word(302);
  text(u"Print");
  return out;
}

TEST_F(ResourceTest, PopupMenusAreChosenByTheScript) {
  ASSERT_TRUE(standin::AddResource(nullptr, RT_MENU, MAKEINTRESOURCEW(5), MenuTemplate()));
  HMENU bar = LoadMenuW(nullptr, MAKEINTRESOURCEW(5));
  ASSERT_NE(bar, nullptr);
  HMENU popup = GetSubMenu(bar, 0);
  ASSERT_NE(popup, nullptr);
  ASSERT_EQ(GetMenuItemCount(popup), 2);
  EXPECT_EQ(GetMenuItemID(popup, 1), 302u);
  HWND owner = Make(WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  struct Case {
    const char* name;
    UINT choose;  // 0: no step
    UINT flags;
    BOOL result;
    UINT command;  // WM_COMMAND posted to the owner
  };
  // With TPM_RETURNCMD the call returns the chosen id and posts nothing. Without it the call
  // returns TRUE and the id travels as WM_COMMAND. A greyed item counts as no choice in the
  // result.
  const Case cases[] = {
      {"chosen, returned", 301, TPM_RETURNCMD, 301, 0},
      {"chosen, posted", 301, TPM_RIGHTBUTTON, TRUE, 301},
      {"greyed item", 302, TPM_RETURNCMD, 0, 0},
      {"closed by the spent script", 0, TPM_RETURNCMD, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Queued before the menu opens, because TrackPopupMenu does not return until the menu closes
    // and has to find the step waiting.
    if (c.choose != 0) standin::ui::ChooseMenuItem(c.choose);
    EXPECT_EQ(TrackPopupMenu(popup, c.flags, 10, 10, 0, owner, nullptr), c.result);
    // Clearing after the menu has closed and before dispatching means that the WM_COMMAND counted
    // below is one that was posted, not one sent during the call.
    ClearLog();
    standin::ui::DispatchPending();
    const auto commands = Messages({owner}, {WM_COMMAND});
    EXPECT_EQ(commands.size(), c.command != 0 ? 1u : 0u);
    EXPECT_EQ(standin::ui::Failure(), "");
  }
  // A menu choice while no menu is open fails the run.
  standin::ui::ChooseMenuItem(301);
  MSG msg;
  EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), -1);
  EXPECT_NE(standin::ui::Failure().find("no menu is open"), std::string::npos);
  EXPECT_TRUE(DestroyMenu(bar));
  // The popup belongs to the bar and goes with it, so its handle is dead too.
  EXPECT_EQ(GetMenuItemCount(popup), -1);

  std::vector<BYTE> cut = MenuTemplate();
  // Three bytes off the end remove the terminator of "Print" and the high byte of its last letter,
  // so the text runs into the end of the data and the whole menu is refused.
  cut.resize(cut.size() - 3);
  ASSERT_TRUE(standin::AddResource(nullptr, RT_MENU, MAKEINTRESOURCEW(6), cut));
  EXPECT_EQ(LoadMenuW(nullptr, MAKEINTRESOURCEW(6)), nullptr);
}

}  // namespace
