// Contract of the list controls of the window system: list box, combo box,
// tab, tree view and report list view, as a parent (a window or a dialog)
// sees them through their messages and notifications, driven by messages
// and by scripted input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/gdi/gdi32.h"
#include "platform/user/dialog_template.h"
#include "platform/user/user.h"
#include "user_fixture.h"

namespace {

namespace ui = standin::ui;

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr int kList = 100;
constexpr int kOther = 101;

// What the parent heard, with the details a notification carried at the
// time it was sent.
struct Heard {
  // Zero here never matches a heard message, because Hear sets this field for every entry it logs.
  // Each of the other fields keeps its default unless Describe has a branch that fills it, so a
  // default there means the message did not carry that detail.
  UINT message = 0;  // WM_COMMAND, WM_NOTIFY, WM_DRAWITEM, WM_MEASUREITEM, WM_DELETEITEM, WM_INITDIALOG
  UINT code = 0;     // notification code or draw action
  int id = 0;
  HWND from = nullptr;
  // For the tab codes this holds the selection that TCM_GETCURSEL gave at that moment, not an item
  // from the notification. The value -1 is both the default and what an itemID of all ones becomes
  // after the cast to int, as when a combo box has its field measured.
  int item = -1;   // the item drawn, measured, deleted or changed
  UINT state = 0;  // draw state, new list-view state
  UINT old_state = 0;
  UINT kind = 0;  // CtlType, tree-view action
  ULONG_PTR data = 0;
  RECT rect{};
  // Both handles are filled for the tree-view codes alone. TVN_DELETEITEMW names the lost item in
  // old_item, which is also where a test finds the order of deletions.
  HTREEITEM old_item = nullptr;
  HTREEITEM new_item = nullptr;
};

std::vector<Heard>& Heards() {
  // The log is one static shared by the window procedure, the dialog procedure and the tests, and
  // it outlives each test. SetUp empties it, and a test that fills controls before the part it
  // checks has to empty it again itself.
  static std::vector<Heard> log;
  return log;
}
// The parent's answer to WM_NOTIFY by code (refusals).
std::map<UINT, LRESULT>& NotifyAnswers() {
  // A code with no entry is answered with 0, which lets the change go ahead. A nonzero answer to
  // one of the "changing" or "expanding" codes refuses it.
  static std::map<UINT, LRESULT> answers;
  return answers;
}
// The height the parent measures an item to (0: left as asked).
std::function<UINT(UINT item)>& Measure() {
  // While this is empty, Hear answers WM_MEASUREITEM with 0 and does not touch the height the
  // control put in the structure.
  static std::function<UINT(UINT)> measure;
  return measure;
}
// Runs as each notification is heard.
std::function<void(const Heard&)>& OnHeard() {
  // The hook runs inside the control's SendMessage, before the parent has answered, so it can act
  // while the control is still in the middle of its work, for example by destroying it.
  static std::function<void(const Heard&)> hook;
  return hook;
}
// What the dialog's WM_INITDIALOG does (fills the controls).
std::function<void(HWND)>& OnInit() {
  static std::function<void(HWND)> init;
  return init;
}
// DialogProc sets this at WM_INITDIALOG, before it fills the controls. Item looks ids up in it, so
// scripted steps must call Item while they play and not while they are being queued.
HWND g_dialog = nullptr;

// Turns a message into a record of plain values. The structures behind lParam belong to the sender
// and last only for the call, so whatever a test may check later has to be copied here.
Heard Describe(UINT message, WPARAM wParam, LPARAM lParam) {
  Heard heard;
  heard.message = message;
  switch (message) {
    case WM_COMMAND:
      heard.code = HIWORD(wParam);
      heard.id = LOWORD(wParam);
      heard.from = reinterpret_cast<HWND>(lParam);
      break;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      heard.code = header->code;
      heard.id = static_cast<int>(header->idFrom);
      heard.from = header->hwndFrom;
      char16_t class_name[32] = {};
      GetClassNameW(header->hwndFrom, class_name, 32);
      // NM_CLICK is shared by several control classes, and only a list view sends it with a
      // structure that begins like NMLISTVIEW. Without the class check, a click told by a tree
      // view would be read past the end of its bare NMHDR.
      const bool list_view = std::u16string(class_name) == WC_LISTVIEWW;
      if (list_view && (header->code == LVN_ITEMCHANGING || header->code == LVN_ITEMCHANGED ||
                        header->code == NM_CLICK || header->code == LVN_DELETEITEM || header->code == LVN_INSERTITEM)) {
        const auto* list = reinterpret_cast<const NMLISTVIEW*>(lParam);
        heard.item = list->iItem;
        heard.state = list->uNewState;
        heard.old_state = list->uOldState;
        heard.data = static_cast<ULONG_PTR>(list->lParam);
      } else if (header->code == TVN_SELCHANGINGW || header->code == TVN_SELCHANGEDW ||
                 header->code == TVN_ITEMEXPANDINGW || header->code == TVN_ITEMEXPANDEDW ||
                 header->code == TVN_DELETEITEMW) {
        const auto* tree = reinterpret_cast<const NMTREEVIEWW*>(lParam);
        heard.kind = tree->action;
        heard.old_item = tree->itemOld.hItem;
        heard.new_item = tree->itemNew.hItem;
        // A deletion describes the item in itemOld, whereas the selection and expansion codes
        // describe the item they are about in itemNew, so the value is taken from a different half
        // by code.
        heard.data =
            static_cast<ULONG_PTR>(header->code == TVN_DELETEITEMW ? tree->itemOld.lParam : tree->itemNew.lParam);
      } else if (header->code == TCN_SELCHANGING || header->code == TCN_SELCHANGE) {
        // Asks the control itself while it waits for the answer, which shows on which side of the
        // change the notification falls. A click from tab 0 to tab 2 logs 0 with TCN_SELCHANGING
        // and 2 with TCN_SELCHANGE.
        heard.item = static_cast<int>(SendMessageW(header->hwndFrom, TCM_GETCURSEL, 0, 0));
      }
      break;
    }
    case WM_DRAWITEM: {
      const auto* draw = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      heard.code = draw->itemAction;
      heard.id = static_cast<int>(draw->CtlID);
      heard.from = draw->hwndItem;
      // itemID is unsigned, and the cast lets an id of all ones compare equal to -1 in the tests.
      heard.item = static_cast<int>(draw->itemID);
      heard.state = draw->itemState;
      heard.kind = draw->CtlType;
      heard.data = draw->itemData;
      heard.rect = draw->rcItem;
      break;
    }
    // MEASUREITEMSTRUCT has no window handle, so `from` stays null for these entries and the
    // control id alone tells whose item it is.
    case WM_MEASUREITEM: {
      const auto* measure = reinterpret_cast<const MEASUREITEMSTRUCT*>(lParam);
      heard.id = static_cast<int>(measure->CtlID);
      heard.item = static_cast<int>(measure->itemID);
      heard.kind = measure->CtlType;
      heard.data = measure->itemData;
      break;
    }
    case WM_DELETEITEM: {
      const auto* deleted = reinterpret_cast<const DELETEITEMSTRUCT*>(lParam);
      heard.id = static_cast<int>(deleted->CtlID);
      heard.item = static_cast<int>(deleted->itemID);
      heard.kind = deleted->CtlType;
      heard.data = deleted->itemData;
      heard.from = deleted->hwndItem;
      break;
    }
    default: break;
  }
  return heard;
}

// The parent's handling; true when it answers with `*answer`.
bool Hear(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* answer) {
  switch (message) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_DELETEITEM:
    case WM_INITDIALOG: break;
    default: return false;
  }
  Heards().push_back(Describe(message, wParam, lParam));
  // A copy, not a reference into the log: the hook may clear the log, or cause further messages
  // that append to it and move its storage, and the code below still needs the heard code.
  const Heard heard = Heards().back();
  if (OnHeard()) OnHeard()(heard);
  if (message == WM_MEASUREITEM && Measure()) {
    auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
    // The item is measured by its id, so a test can give rows different heights. A result of 0
    // keeps the height already in the structure, yet the message still counts as answered.
    const UINT height = Measure()(measure->itemID);
    if (height != 0) measure->itemHeight = height;
    *answer = TRUE;
    return true;
  }
  if (message == WM_NOTIFY) {
    // Looks the code up with find, so that hearing a notification adds no entry to the table.
    auto found = NotifyAnswers().find(heard.code);
    *answer = found != NotifyAnswers().end() ? found->second : 0;
    return true;
  }
  *answer = message == WM_DRAWITEM || message == WM_DELETEITEM ? TRUE : 0;
  return true;
}

// Messages that Hear takes never reach DefWindowProcW; the rest get the default handling. The
// dialog tests use DialogProc, which feeds the same log and the same table of answers.
LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT answer = 0;
  if (Hear(message, wParam, lParam, &answer)) return answer;
  return DefWindowProcW(window, message, wParam, lParam);
}

INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    g_dialog = dialog;
    // The filling runs before Hear logs WM_INITDIALOG. Whatever the controls send while they are
    // created or filled therefore stands ahead of the WM_INITDIALOG entry in the log.
    if (OnInit()) OnInit()(dialog);
  }
  LRESULT answer = 0;
  if (!Hear(message, wParam, lParam, &answer)) return FALSE;
  // WM_INITDIALOG is one of the messages whose return value is itself the result, and TRUE leaves
  // the choice of the first focus to the dialog manager. It must not go through DWLP_MSGRESULT as
  // the others do.
  if (message == WM_INITDIALOG) return TRUE;
  // A dialog procedure's return value only says whether the message was handled. The answer the
  // control gets is the one stored here, so without this line a refusal from NotifyAnswers would
  // not reach a control in a dialog.
  SetWindowLongPtrW(dialog, DWLP_MSGRESULT, answer);
  return TRUE;
}

class ListControlsTest : public tqdx::test::UserTest {
 protected:
  void SetUp() override {
    UserTest::SetUp();
    // The log, the answers and the hooks are statics, so what one test leaves in them would show
    // up in the next. They are reset before the parent window exists, so nothing it hears is lost.
    Heards().clear();
    NotifyAnswers().clear();
    Measure() = nullptr;
    OnHeard() = nullptr;
    OnInit() = nullptr;
    g_dialog = nullptr;
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = ParentProc;
    window_class.lpszClassName = u"ListControlsParent";
    // Registering a class name that is still registered fails, so this also requires that the
    // class from an earlier test is gone by the time SetUp runs.
    ASSERT_NE(RegisterClassExW(&window_class), 0);
    parent_ = CreateWindowExW(0, u"ListControlsParent", u"parent", WS_POPUP | WS_VISIBLE, 100, 100, 640, 480, nullptr,
                              nullptr, nullptr, nullptr);
    ASSERT_NE(parent_, nullptr);
  }

  void TearDown() override {
    // Hooks may hold references to locals of the test body, which are gone by now. They are
    // dropped before the base class tears down, so that a message sent during that teardown cannot
    // call them.
    OnHeard() = nullptr;
    OnInit() = nullptr;
    Measure() = nullptr;
    UserTest::TearDown();
  }

  // A control of the test window; the size is its client size when it has
  // no border.
  HWND Control(LPCWSTR class_name, DWORD style, int id = kList, int width = 120, int height = 96) {
    // For a child window the menu argument carries the control id, which comes back in the
    // notifications and becomes Heard::id. Tests that create several controls give each a fresh
    // id, so that the log can tell them apart.
    return CreateWindowExW(0, class_name, u"", kChild | style, 10, 10, width, height, parent_,
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
  }

  static ui::DialogTemplateBuilder Dialog() {
    return ui::DialogTemplateBuilder(WS_POPUP | WS_CAPTION | DS_MODALFRAME, 10, 10, 280, 200, u"lists");
  }

  // Runs a modal dialog until the script is spent (it then cancels).
  static void RunDialog(const ui::DialogTemplateBuilder& builder) {
    // The scripted steps are queued before this call and play inside its modal loop. Locals that a
    // step captures by reference must therefore live until RunDialog returns, and their values can
    // be checked only after it. The template bytes stay alive here for the whole loop.
    const std::vector<BYTE> bytes = builder.Extended();
    EXPECT_EQ(
        DialogBoxIndirectParamW(nullptr, reinterpret_cast<const DLGTEMPLATE*>(bytes.data()), nullptr, DialogProc, 0),
        IDCANCEL);
    EXPECT_EQ(ui::Failure(), "");
  }

  static HWND Item(int id) { return GetDlgItem(g_dialog, id); }

  // The codes of one message from one control, in order; `only` keeps the
  // codes a test is about.
  static std::vector<UINT> Codes(UINT message, int id, std::vector<UINT> only = {}) {
    // An empty `only` keeps every code, which makes the comparison strict: an unexpected
    // notification then fails the test. With a filter, a code that must not occur has to be listed
    // as well, or its presence goes unnoticed.
    std::vector<UINT> codes;
    for (const Heard& heard : Heards()) {
      if (heard.message != message || heard.id != id) continue;
      if (!only.empty() && std::find(only.begin(), only.end(), heard.code) == only.end()) continue;
      codes.push_back(heard.code);
    }
    return codes;
  }

  static std::vector<Heard> Of(UINT message, int id) {
    // Returns copies, so a test can take the entries it wants and clear the log straight
    // afterwards.
    std::vector<Heard> out;
    for (const Heard& heard : Heards()) {
      if (heard.message == message && heard.id == id) out.push_back(heard);
    }
    return out;
  }

  static void Fill(HWND list, UINT add, std::initializer_list<const char16_t*> texts) {
    for (const char16_t* text : texts) SendMessageW(list, add, 0, reinterpret_cast<LPARAM>(text));
  }

  static std::u16string ListText(HWND list, int index) {
    const LRESULT length = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length < 0) return u"<none>";
    // LB_GETTEXTLEN does not count the terminator that LB_GETTEXT writes, so the buffer is one
    // longer and is trimmed afterwards. For "fig" the length is 3, the buffer 4 and the result 3
    // characters. A negative length means there is no such entry.
    std::u16string text(static_cast<size_t>(length) + 1, u'\0');
    SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(length));
    return text;
  }

  static std::u16string Text(HWND window) {
    char16_t text[64] = {};
    GetWindowTextW(window, text, 64);
    return text;
  }

  static RECT ScreenRect(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
  }

  static COMBOBOXINFO ComboInfo(HWND combo) {
    COMBOBOXINFO info{};
    // The size has to be set before the call, since it tells the receiver which structure it was
    // given. The tests use hwndList for the dropped list and hwndItem for the edit field.
    info.cbSize = sizeof(info);
    SendMessageW(combo, CB_GETCOMBOBOXINFO, 0, reinterpret_cast<LPARAM>(&info));
    return info;
  }

  // Queues a hover over entry `index` of a combo box's dropped list.
  static void HoverEntry(int combo_id, int index) {
    // The list handle and the row's rectangle exist only once the dialog is up, so both are
    // fetched when this step plays. The hover is queued from inside the step, and the tests need
    // it to play before the steps that follow HoverEntry: the Enter case expects the hovered entry
    // 3 to be chosen.
    ui::Run([combo_id, index] {
      HWND list = ComboInfo(Item(combo_id)).hwndList;
      RECT row{};
      SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&row));
      ui::Hover(ui::Window(list, (row.left + row.right) / 2, (row.top + row.bottom) / 2));
    });
  }

  HWND parent_ = nullptr;
};

// ---------------------------------------------------------------------------
// List box.

TEST_F(ListControlsTest, ListBoxKeepsItemDataWithItsEntryWhereverTheEntryGoes) {
  struct Case {
    const char* name;
    DWORD style;
    std::vector<std::u16string> order;
  };
  // Two lists get the same three words. Sorting ignores case, so "Apple" comes before "fig";
  // comparing raw character codes would give the same place here, which is why the search for
  // "FIG" further down checks the case rule separately.
  const Case cases[] = {
      {"in order of adding", 0, {u"pear", u"Apple", u"fig"}},
      {"sorted without case", LBS_SORT, {u"Apple", u"fig", u"pear"}},
  };
  const std::map<std::u16string, LPARAM> data = {{u"pear", 11}, {u"Apple", 22}, {u"fig", 33}};
  int id = kList;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND list = Control(WC_LISTBOX, c.style, ++id);
    ASSERT_NE(list, nullptr);
    for (const char16_t* word : {u"pear", u"Apple", u"fig"}) {
      // The value is attached through the index the list returns, since a sorted list may put the
      // entry anywhere. The sorted case returns 0 for pear, 0 for Apple and 1 for fig, which moves
      // pear to 2, and each value has to travel with its word.
      const LRESULT index = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(word));
      ASSERT_GE(index, 0);
      SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(index), data.at(word));
    }
    ASSERT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 3);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(ListText(list, i), c.order[static_cast<size_t>(i)]);
      EXPECT_EQ(SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0),
                data.at(c.order[static_cast<size_t>(i)]));
    }

    // The selection stays on its entry as entries come and go before it.
    const LRESULT fig =
        SendMessageW(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"FIG"));
    ASSERT_GE(fig, 0);
    SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(fig), 0);
    // LB_INSERTSTRING puts the entry at the index asked for even in a sorted list. The selected
    // "fig" moves up by one and comes back to its old index when entry 0 is deleted.
    // LB_DELETESTRING returns the number of entries left, hence 3 and then 2.
    EXPECT_EQ(SendMessageW(list, LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(u"kiwi")), 0);
    EXPECT_EQ(ListText(list, static_cast<int>(SendMessageW(list, LB_GETCURSEL, 0, 0))), u"fig");
    EXPECT_EQ(SendMessageW(list, LB_DELETESTRING, 0, 0), 3);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), fig);
    EXPECT_EQ(SendMessageW(list, LB_DELETESTRING, static_cast<WPARAM>(fig), 0), 2);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), LB_ERR);

    // Prefix search goes on after the start entry and wraps.
    const LRESULT pear = SendMessageW(list, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"PE"));
    ASSERT_GE(pear, 0);
    EXPECT_EQ(ListText(list, static_cast<int>(pear)), u"pear");
    // Only "pear" starts with "pe", so a search that begins after it comes round to it again: the
    // start entry is looked at last, not left out. The exact search for "pea" below fails because
    // a prefix is not enough there.
    EXPECT_EQ(SendMessageW(list, LB_FINDSTRING, static_cast<WPARAM>(pear), reinterpret_cast<LPARAM>(u"pe")), pear);
    EXPECT_EQ(SendMessageW(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"pea")),
              LB_ERR);

    // Two entries are left, so index 7 is out of range for reading and inserting, and -1 names no
    // entry for LB_SETITEMDATA. The final count of 2 shows that the failed insertion added
    // nothing.
    EXPECT_EQ(SendMessageW(list, LB_GETTEXTLEN, 7, 0), LB_ERR);
    EXPECT_EQ(SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(-1), 5), LB_ERR);
    EXPECT_EQ(SendMessageW(list, LB_INSERTSTRING, 7, reinterpret_cast<LPARAM>(u"x")), LB_ERR);
    EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 2);
  }
}

// Without LBS_HASSTRINGS the lParam of LB_ADDSTRING is the entry itself and not a pointer to text.
// LB_FINDSTRING then compares values, and LB_GETTEXT copies the value into the buffer and returns
// its size in bytes, so the buffer must hold a ULONG_PTR.
TEST_F(ListControlsTest, OwnerDrawnListBoxWithoutStringsHoldsItemDataAsItsEntries) {
  HWND list = Control(WC_LISTBOX, LBS_OWNERDRAWFIXED);
  ASSERT_NE(list, nullptr);
  for (LPARAM value : {0x1234, 0x5678}) SendMessageW(list, LB_ADDSTRING, 0, value);
  EXPECT_EQ(SendMessageW(list, LB_GETITEMDATA, 1, 0), 0x5678);
  EXPECT_EQ(SendMessageW(list, LB_FINDSTRING, static_cast<WPARAM>(-1), 0x5678), 1);
  ULONG_PTR read = 0;
  EXPECT_EQ(SendMessageW(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(&read)), static_cast<LRESULT>(sizeof(read)));
  EXPECT_EQ(read, 0x1234u);
}

TEST_F(ListControlsTest, ListBoxSelectionChangeIsHeardFromTheUserOnly) {
  struct Case {
    const char* name;
    DWORD style;
    std::function<void()> steps;
    int selection;
    size_t heard;
  };
  // Builds a step that sends one message when the script reaches it. Everything is captured by
  // value because the lambda runs long after this call; the text is kept as a pointer, which suits
  // the string literals passed here.
  auto message = [](UINT msg, WPARAM wParam, const char16_t* text) {
    return [=] { ui::Run([=] { SendMessageW(Item(kList), msg, wParam, reinterpret_cast<LPARAM>(text)); }); };
  };
  // Every case starts with entry 0 selected. Selections made by message are silent, as is a click
  // that lands on the entry already selected, and without LBS_NOTIFY even a real change is not
  // told. Typing "g" goes from "alpha" to "gamma", index 2.
  const Case cases[] = {
      {"LB_SETCURSEL", LBS_NOTIFY, message(LB_SETCURSEL, 2, nullptr), 2, 0},
      {"LB_SELECTSTRING", LBS_NOTIFY, message(LB_SELECTSTRING, static_cast<WPARAM>(-1), u"del"), 3, 0},
      {"a click", LBS_NOTIFY, [] { ui::Select(ui::Control(kList), 2); }, 2, 1},
      {"a click on the selected entry", LBS_NOTIFY, [] { ui::Select(ui::Control(kList), 0); }, 0, 0},
      {"an arrow key", LBS_NOTIFY,
       [] {
         ui::Focus(ui::Control(kList));
         ui::Key(VK_DOWN);
       },
       1, 1},
      {"End", LBS_NOTIFY,
       [] {
         ui::Focus(ui::Control(kList));
         ui::Key(VK_END);
       },
       3, 1},
      {"type-ahead", LBS_NOTIFY,
       [] {
         ui::Focus(ui::Control(kList));
         ui::Type(u"g");
       },
       2, 1},
      {"a click without LBS_NOTIFY", 0, [] { ui::Select(ui::Control(kList), 3); }, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Heards().clear();
    OnInit() = [](HWND dialog) {
      Fill(GetDlgItem(dialog, kList), LB_ADDSTRING, {u"alpha", u"beta", u"gamma", u"delta"});
      SendDlgItemMessageW(dialog, kList, LB_SETCURSEL, 0, 0);
    };
    // The value -2 is neither an index nor LB_ERR (-1), so a reading step that never played cannot
    // pass for a result.
    int selection = -2;
    c.steps();
    ui::Run([&] { selection = static_cast<int>(SendMessageW(Item(kList), LB_GETCURSEL, 0, 0)); });
    RunDialog(Dialog().Control(WC_LISTBOX, u"", kList, kChild | WS_TABSTOP | WS_VSCROLL | c.style, 10, 10, 100, 80));
    EXPECT_EQ(selection, c.selection);
    EXPECT_EQ(Codes(WM_COMMAND, kList, {LBN_SELCHANGE}).size(), c.heard);
  }
}

TEST_F(ListControlsTest, ListBoxTellsFocusAlwaysAndDoubleClicksWithNotify) {
  struct Case {
    DWORD style;
    std::vector<UINT> heard;
  };
  const Case cases[] = {
      {LBS_NOTIFY, {LBN_SETFOCUS, LBN_SELCHANGE, LBN_DBLCLK, LBN_KILLFOCUS}},
      {0, {LBN_SETFOCUS, LBN_KILLFOCUS}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    Heards().clear();
    OnInit() = [](HWND dialog) {
      // Eight entries make sure that the double-click at 20, 20 lands on an entry and not on the
      // empty space under a short list.
      for (int i = 0; i < 8; ++i)
        SendDlgItemMessageW(dialog, kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"entry"));
    };
    ui::Focus(ui::Control(kList));
    ui::DoubleClick(ui::Control(kList, 20, 20));
    // Moving the focus to the button makes the list lose it while the script is still playing. The
    // comparison below takes all codes without a filter, so focus has to be told exactly once each
    // way.
    ui::Focus(ui::Control(kOther));
    RunDialog(Dialog()
                  .Control(WC_LISTBOX, u"", kList, kChild | WS_TABSTOP | c.style, 10, 10, 100, 80)
                  .Control(WC_BUTTON, u"other", kOther, kChild | WS_TABSTOP, 120, 10, 50, 14));
    EXPECT_EQ(Codes(WM_COMMAND, kList), c.heard);
  }
}

TEST_F(ListControlsTest, ListBoxSelectsManyEntriesByItsStyle) {
  struct Case {
    const char* name;
    DWORD style;
    std::function<void()> clicks;
    std::vector<int> selected;
    int caret;
  };
  // With LBS_MULTIPLESEL the clicks on 1, 3 and 1 switch entry 1 on and off again, leaving 3
  // selected and the caret on 1. With LBS_EXTENDEDSEL a plain click replaces the selection, Shift
  // selects from the last plainly clicked entry to the new one, and Ctrl adds a single entry.
  const Case cases[] = {
      {"multiple: a click toggles",
       LBS_MULTIPLESEL,
       [] {
         ui::Select(ui::Control(kList), 1);
         ui::Select(ui::Control(kList), 3);
         ui::Select(ui::Control(kList), 1);
       },
       {3},
       1},
      {"extended: a click selects one",
       LBS_EXTENDEDSEL,
       [] {
         ui::Select(ui::Control(kList), 1);
         ui::Select(ui::Control(kList), 3);
       },
       {3},
       3},
      {"extended: Shift selects a range",
       LBS_EXTENDEDSEL,
       [] {
         ui::Select(ui::Control(kList), 1);
         ui::Select(ui::Control(kList), 3, ui::kShift);
       },
       {1, 2, 3},
       3},
      {"extended: Shift and an arrow extend",
       LBS_EXTENDEDSEL,
       [] {
         ui::Select(ui::Control(kList), 1);
         ui::Key(VK_DOWN, ui::kShift);
         ui::Key(VK_DOWN, ui::kShift);
       },
       {1, 2, 3},
       3},
      {"multiple: an arrow moves the caret only",
       LBS_MULTIPLESEL,
       [] {
         ui::Select(ui::Control(kList), 1);
         ui::Key(VK_DOWN);
       },
       {1},
       2},
      {"extended: Ctrl adds",
       LBS_EXTENDEDSEL,
       [] {
         ui::Select(ui::Control(kList), 1);
         ui::Select(ui::Control(kList), 4, ui::kCtrl);
       },
       {1, 4},
       4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Heards().clear();
    OnInit() = [](HWND dialog) { Fill(GetDlgItem(dialog, kList), LB_ADDSTRING, {u"a", u"b", u"c", u"d", u"e"}); };
    std::vector<int> selected;
    LRESULT count = 0;
    LRESULT caret = -2;
    c.clicks();
    ui::Run([&] {
      HWND list = Item(kList);
      count = SendMessageW(list, LB_GETSELCOUNT, 0, 0);
      // The buffer starts out as eight entries of -1 and is then cut to the number LB_GETSELITEMS
      // reports. An error is negative and would become a huge size after the cast, so it is raised
      // to 0 first.
      selected.assign(8, -1);
      selected.resize(static_cast<size_t>(
          std::max<LRESULT>(0, SendMessageW(list, LB_GETSELITEMS, 8, reinterpret_cast<LPARAM>(selected.data())))));
      // In lists with several selections LB_GETCURSEL gives the entry with the caret, which need
      // not be selected: after the toggling clicks the caret is on 1 while only 3 is selected.
      caret = SendMessageW(list, LB_GETCURSEL, 0, 0);
    });
    RunDialog(Dialog().Control(WC_LISTBOX, u"", kList, kChild | WS_TABSTOP | LBS_NOTIFY | c.style, 10, 10, 100, 80));
    EXPECT_EQ(selected, c.selected);
    EXPECT_EQ(count, static_cast<LRESULT>(c.selected.size()));
    EXPECT_EQ(caret, c.caret);
    EXPECT_FALSE(Codes(WM_COMMAND, kList, {LBN_SELCHANGE}).empty());
  }
}

TEST_F(ListControlsTest, ListBoxRowsAreWhereItemRectAndItemFromPointSayTheyAre) {
  struct Case {
    const char* name;
    DWORD style;
    int column_width;
    int top_asked;
    int top;  // after the top index is clamped
    int probe;
    RECT rect;  // of the probe entry
  };
  // 20 entries in a client area of 120 x 96: 6 rows of 16.
  const Case cases[] = {
      {"top row", 0, 0, 0, 0, 2, {0, 32, 120, 48}},
      {"scrolled", 0, 0, 5, 5, 7, {0, 32, 120, 48}},
      {"above the top", 0, 0, 5, 5, 3, {0, -32, 120, -16}},
      {"top clamped to the last page", 0, 0, 18, 14, 19, {0, 80, 120, 96}},
      {"columns", LBS_MULTICOLUMN, 40, 0, 0, 7, {40, 16, 80, 32}},
      {"columns scrolled by whole columns", LBS_MULTICOLUMN, 40, 7, 6, 7, {0, 16, 40, 32}},
  };
  int id = kList;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // LBS_NOINTEGRALHEIGHT keeps the control at the height asked for, so the six rows the cases
    // count on do not depend on any rounding by the list box.
    HWND list = Control(WC_LISTBOX, c.style | LBS_NOINTEGRALHEIGHT, ++id);
    ASSERT_NE(list, nullptr);
    for (int i = 0; i < 20; ++i) SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"entry"));
    if (c.column_width != 0) SendMessageW(list, LB_SETCOLUMNWIDTH, static_cast<WPARAM>(c.column_width), 0);
    SendMessageW(list, LB_SETTOPINDEX, static_cast<WPARAM>(c.top_asked), 0);
    EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), c.top);
    RECT rect{};
    ASSERT_NE(SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(c.probe), reinterpret_cast<LPARAM>(&rect)),
              LB_ERR);
    EXPECT_TRUE(EqualRect(&rect, &c.rect)) << rect.left << "," << rect.top << "," << rect.right << "," << rect.bottom;
    // Every row in view is found again at its centre.
    RECT client{};
    GetClientRect(list, &client);
    for (int i = 0; i < 20; ++i) {
      SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&rect));
      const POINT centre{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
      // LB_GETITEMRECT also answers for entries scrolled out of view, and a point there finds no
      // row, so those are left out. For the rest the high word must be 0, which means the point
      // lies inside the client area.
      if (!PtInRect(&client, centre)) continue;
      EXPECT_EQ(SendMessageW(list, LB_ITEMFROMPOINT, 0, PointToLParam(centre.x, centre.y)), MAKELONG(i, 0)) << i;
    }
    // A point five pixels below the client area still gets an answer, with 1 in the high word to
    // mark it as outside. Asking for top index 20, one past the last entry, is an error, unlike
    // the 18 above, which is a real entry and is merely clamped.
    EXPECT_EQ(HIWORD(SendMessageW(list, LB_ITEMFROMPOINT, 0, PointToLParam(5, client.bottom + 5))), 1);
    EXPECT_EQ(SendMessageW(list, LB_SETTOPINDEX, 20, 0), LB_ERR);
  }
}

TEST_F(ListControlsTest, OwnerDrawnListBoxEntriesAreDrawnByItsParentAsMeasured) {
  Measure() = [](UINT) { return 24u; };
  OnInit() = [](HWND dialog) {
    for (LPARAM value : {101, 102, 103}) SendDlgItemMessageW(dialog, kList, LB_ADDSTRING, 0, value);
    SendDlgItemMessageW(dialog, kList, LB_SETCURSEL, 1, 0);
  };
  std::vector<Heard> painted;
  std::vector<Heard> reselected;
  RECT second{};
  ui::Run([&] {
    HWND list = Item(kList);
    EXPECT_EQ(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0), 24);
    SendMessageW(list, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&second));
    // The log is cleared before the forced repaint and again after the entries are taken.
    // UpdateWindow paints before it returns, so `painted` holds this one repaint and `reselected`
    // starts from the click that follows.
    Heards().clear();
    InvalidateRect(list, nullptr, TRUE);
    UpdateWindow(list);
    painted = Of(WM_DRAWITEM, kList);
    Heards().clear();
  });
  ui::Select(ui::Control(kList), 2);
  ui::Run([&] { reselected = Of(WM_DRAWITEM, kList); });
  RunDialog(Dialog().Control(WC_LISTBOX, u"", kList, kChild | WS_TABSTOP | LBS_OWNERDRAWFIXED, 10, 10, 100, 80));

  ASSERT_EQ(painted.size(), 3u);
  // The values 101 to 103 went in as the entries themselves, so they must come back as item data.
  // Entry 1 was selected during the filling and must be the only one drawn as selected.
  for (int i = 0; i < 3; ++i) {
    const Heard& draw = painted[static_cast<size_t>(i)];
    EXPECT_EQ(draw.item, i);
    EXPECT_EQ(draw.code, ODA_DRAWENTIRE);
    EXPECT_EQ(draw.kind, ODT_LISTBOX);
    EXPECT_EQ(draw.data, static_cast<ULONG_PTR>(101 + i));
    EXPECT_EQ((draw.state & ODS_SELECTED) != 0, i == 1);
  }
  EXPECT_TRUE(EqualRect(&painted[1].rect, &second));
  EXPECT_EQ(second.bottom - second.top, 24);
  // A click redraws the entries whose selection changed.
  std::vector<std::pair<int, bool>> changes;
  for (const Heard& draw : reselected) {
    // Redraws for other reasons, such as a moved focus, are passed over. What remains must be the
    // old entry drawn unselected and then the new one drawn selected, in that order.
    if (draw.code == ODA_SELECT) changes.emplace_back(draw.item, (draw.state & ODS_SELECTED) != 0);
  }
  EXPECT_EQ(changes, (std::vector<std::pair<int, bool>>{{1, false}, {2, true}}));
}

TEST_F(ListControlsTest, OwnerDrawnControlsAreMeasuredAsTheyAreCreated) {
  struct Case {
    const char* name;
    LPCWSTR class_name;
    DWORD style;
    UINT type;
    std::vector<int> items;
  };
  // The ids show what is measured while a control is still empty. A fixed height is asked for
  // once, as item 0; a variable list box has no entry to ask about yet. A combo box asks for its
  // field as -1 in both styles, and for its list rows as 0 only when they are fixed.
  const Case cases[] = {
      {"fixed list box", WC_LISTBOX, LBS_OWNERDRAWFIXED, ODT_LISTBOX, {0}},
      {"variable list box", WC_LISTBOX, LBS_OWNERDRAWVARIABLE, ODT_LISTBOX, {}},
      {"fixed combo box", WC_COMBOBOX, CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED, ODT_COMBOBOX, {-1, 0}},
      {"variable combo box", WC_COMBOBOX, CBS_DROPDOWNLIST | CBS_OWNERDRAWVARIABLE, ODT_COMBOBOX, {-1}},
      {"report list view", WC_LISTVIEWW, LVS_REPORT | LVS_OWNERDRAWFIXED, ODT_LISTVIEW, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Heards().clear();
    RunDialog(Dialog().Control(c.class_name, u"", kList, kChild | c.style, 10, 10, 100, 80));
    std::vector<int> measured;
    for (const Heard& heard : Heards()) {
      // Measuring that happens after WM_INITDIALOG does not count: the heights must be known by
      // the time the dialog procedure first sees its controls.
      if (heard.message == WM_INITDIALOG) break;
      if (heard.message != WM_MEASUREITEM) continue;
      EXPECT_EQ(heard.kind, c.type);
      EXPECT_EQ(heard.id, kList);
      measured.push_back(heard.item);
    }
    EXPECT_EQ(measured, c.items);
  }
}

TEST_F(ListControlsTest, VariableListBoxRowsTakeTheHeightsTheOwnerMeasures) {
  // Gives the rows heights of 10, 15 and 20, so they start at 0, 10 and 25. The third row then
  // spans 25 to 45, and the point at y = 26 must find entry 2, which it would not with rows of
  // equal height.
  Measure() = [](UINT item) { return 10 + 5 * item; };
  HWND list = Control(WC_LISTBOX, LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS, kList, 120, 200);
  ASSERT_NE(list, nullptr);
  Fill(list, LB_ADDSTRING, {u"a", u"b", u"c"});
  const std::vector<Heard> measures = Of(WM_MEASUREITEM, kList);
  // One measurement per entry, in the order of adding and with the entry's own index, since Fill
  // adds three strings to an unsorted list.
  ASSERT_EQ(measures.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(measures[static_cast<size_t>(i)].item, i);
  RECT third{};
  SendMessageW(list, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&third));
  EXPECT_EQ(third.top, 10 + 15);
  EXPECT_EQ(third.bottom, 10 + 15 + 20);
  EXPECT_EQ(SendMessageW(list, LB_GETITEMHEIGHT, 1, 0), 15);
  EXPECT_EQ(SendMessageW(list, LB_ITEMFROMPOINT, 0, PointToLParam(5, 26)), MAKELONG(2, 0));
}

TEST_F(ListControlsTest, ListBoxTellsItsOwnerOfEveryEntryItLoses) {
  struct Case {
    const char* name;
    std::function<void(HWND)> action;
    std::vector<ULONG_PTR> deleted;
  };
  // The first entry keeps its data at 0 and is not told of when it goes; the entries with 7 and 9
  // are. The list is not owner-drawn, so here it is the nonzero data that brings WM_DELETEITEM.
  const Case cases[] = {
      {"LB_DELETESTRING", [](HWND list) { SendMessageW(list, LB_DELETESTRING, 1, 0); }, {7}},
      {"LB_RESETCONTENT", [](HWND list) { SendMessageW(list, LB_RESETCONTENT, 0, 0); }, {7, 9}},
      {"destruction", [](HWND list) { DestroyWindow(list); }, {7, 9}},
  };
  int id = kList;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND list = Control(WC_LISTBOX, 0, ++id);
    Fill(list, LB_ADDSTRING, {u"plain", u"seven", u"nine"});
    SendMessageW(list, LB_SETITEMDATA, 1, 7);
    SendMessageW(list, LB_SETITEMDATA, 2, 9);
    Heards().clear();
    c.action(list);
    std::vector<ULONG_PTR> deleted;
    for (const Heard& heard : Of(WM_DELETEITEM, id)) {
      EXPECT_EQ(heard.kind, ODT_LISTBOX);
      deleted.push_back(heard.data);
    }
    EXPECT_EQ(deleted, c.deleted);
  }
}

// The handler destroys the list box while the list box is still sending LBN_SELCHANGE. Once the
// notification returns, the control must not use its window again, must not leave the mouse
// captured, and must not tell the change a second time.
TEST_F(ListControlsTest, AListBoxItsParentDestroysInsideANotificationIsLeftAlone) {
  HWND list = Control(WC_LISTBOX, LBS_NOTIFY);
  Fill(list, LB_ADDSTRING, {u"a", u"b", u"c"});
  OnHeard() = [list](const Heard& heard) {
    if (heard.message == WM_COMMAND && heard.code == LBN_SELCHANGE) DestroyWindow(list);
  };
  // At y = 20 the press falls on the second row of 16 pixels, which is not selected yet, so the
  // click brings a change of selection. The release may go to a handle that no longer names a
  // window.
  SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, PointToLParam(5, 20));
  SendMessageW(list, WM_LBUTTONUP, 0, PointToLParam(5, 20));
  EXPECT_FALSE(IsWindow(list));
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(Codes(WM_COMMAND, kList, {LBN_SELCHANGE}).size(), 1u);
}

TEST_F(ListControlsTest, ScrollCodesMoveTheTopRowWithinTheListAndTheBarFollows) {
  struct Kind {
    const char* name;
    std::function<HWND(HWND parent, int id)> make;
    UINT top_message;
  };
  // Twenty rows with six in view.
  const Kind kinds[] = {
      {"list box",
       [](HWND parent, int id) {
         // The scroll bar is asked for explicitly in both kinds, since the test reads its
         // position. LBS_NOINTEGRALHEIGHT keeps the 96 pixels as six rows of 16.
         HWND list = CreateWindowExW(0, WC_LISTBOX, u"", kChild | WS_VSCROLL | LBS_NOINTEGRALHEIGHT, 0, 0, 120, 96,
                                     parent, reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
         for (int i = 0; i < 20; ++i) SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"row"));
         return list;
       },
       LB_GETTOPINDEX},
      {"report list view",
       [](HWND parent, int id) {
         // The extra 20 pixels make room for the header, so that six rows stay in view as in the
         // list box and the same steps fit both controls.
         HWND view = CreateWindowExW(0, WC_LISTVIEWW, u"", kChild | WS_VSCROLL | LVS_REPORT, 0, 0, 120, 96 + 20, parent,
                                     reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
         for (int i = 0; i < 20; ++i) {
           LVITEMW item{};
           item.mask = LVIF_TEXT;
           item.iItem = i;
           item.pszText = const_cast<LPWSTR>(u"row");
           SendMessageW(view, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
         }
         return view;
       },
       LVM_GETTOPINDEX},
  };
  struct Step {
    WORD code;
    int top;
  };
  // The steps build on each other. A page is six rows, so 1 goes to 7, and the last top row is 20
  // - 6 = 14, where a further line down changes nothing. The way back goes 14, 8, 7 and then 0,
  // where a line up has no effect.
  const Step steps[] = {{SB_LINEDOWN, 1}, {SB_PAGEDOWN, 7}, {SB_BOTTOM, 14}, {SB_LINEDOWN, 14},
                        {SB_PAGEUP, 8},   {SB_LINEUP, 7},   {SB_TOP, 0},     {SB_LINEUP, 0}};
  int id = kList;
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    HWND list = kind.make(parent_, ++id);
    ASSERT_NE(list, nullptr);
    for (const Step& step : steps) {
      SendMessageW(list, WM_VSCROLL, MAKEWPARAM(step.code, 0), 0);
      EXPECT_EQ(SendMessageW(list, kind.top_message, 0, 0), step.top) << step.code;
      SCROLLINFO info{};
      info.cbSize = sizeof(info);
      info.fMask = SIF_POS;
      ASSERT_TRUE(GetScrollInfo(list, SB_VERT, &info));
      // The position must equal the top row after every step, including those that were clamped,
      // so the bar counts in rows and not in pixels.
      EXPECT_EQ(info.nPos, step.top) << step.code;
    }
  }
}

// ---------------------------------------------------------------------------
// Combo box.

ui::DialogTemplateBuilder ComboDialog(DWORD style) {
  // The height of 80 dialog units is that of the combo box with its list dropped, not of the field
  // alone. The button beside it takes the focus away and serves as the place for a press outside
  // the list.
  return ui::DialogTemplateBuilder(WS_POPUP | WS_CAPTION | DS_MODALFRAME, 10, 10, 280, 200, u"combo")
      .Control(WC_COMBOBOX, u"", kList, kChild | WS_TABSTOP | WS_VSCROLL | style, 10, 10, 100, 80)
      .Control(WC_BUTTON, u"other", kOther, kChild | WS_TABSTOP, 150, 10, 50, 14);
}

void FillCombo(HWND dialog) {
  // All texts begin with "e", so typing that letter with entry 0 selected has to move on to entry
  // 1, while longer prefixes such as "e4" still name a single entry.
  for (const char16_t* text : {u"e0", u"e1", u"e2", u"e3", u"e4", u"e5", u"e6", u"e7", u"e8", u"e9"})
    SendDlgItemMessageW(dialog, kList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  SendDlgItemMessageW(dialog, kList, CB_SETCURSEL, 0, 0);
}

TEST_F(ListControlsTest, DropDownListDropsItsListUnderItselfAndFollowsThePointer) {
  OnInit() = FillCombo;
  RECT combo{};
  RECT list{};
  RECT dropped{};
  RECT list_client{};
  BOOL dropped_state = FALSE;
  BOOL list_shown = FALSE;
  LRESULT hovered = -1;
  // Starts at 99 so that the check for zero changes fails if the step that counts them never
  // plays.
  size_t changes_while_hovering = 99;
  ui::Click(ui::Control(kList));
  ui::Run([&] {
    HWND control = Item(kList);
    HWND popup = ComboInfo(control).hwndList;
    dropped_state = static_cast<BOOL>(SendMessageW(control, CB_GETDROPPEDSTATE, 0, 0));
    list_shown = IsWindowVisible(popup);
    combo = ScreenRect(control);
    list = ScreenRect(popup);
    GetClientRect(popup, &list_client);
    SendMessageW(control, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
  });
  HoverEntry(kList, 3);
  ui::Run([&] {
    // While the list is dropped CB_GETCURSEL already gives the hovered entry, but CBN_SELCHANGE is
    // sent only when the choice is accepted. The count is taken here, before the click that
    // accepts entry 3.
    hovered = SendMessageW(Item(kList), CB_GETCURSEL, 0, 0);
    changes_while_hovering = Codes(WM_COMMAND, kList, {CBN_SELCHANGE}).size();
  });
  ui::Select(ui::Control(kList), 3);
  std::u16string shown;
  ui::Run([&] { shown = Text(Item(kList)); });
  RunDialog(ComboDialog(CBS_DROPDOWNLIST));

  EXPECT_TRUE(dropped_state);
  EXPECT_TRUE(list_shown);
  // The combo box keeps the field's height; the list hangs under it, as wide
  // as it, within the height the template gave the combo box (80 dialog
  // units: 130 pixels) and in whole rows.
  EXPECT_EQ(combo.bottom - combo.top, 22);
  EXPECT_EQ(list.top, combo.bottom);
  EXPECT_EQ(list.left, combo.left);
  EXPECT_EQ(list.right, combo.right);
  EXPECT_LE(list.bottom, combo.top + 130);
  EXPECT_EQ(list_client.bottom % 16, 0);
  EXPECT_GE(list_client.bottom, 16 * 5);
  const RECT whole{combo.left, combo.top, combo.right, list.bottom};
  // The dropped rectangle, in screen coordinates, is the field and the list joined, from the top
  // of the one to the bottom of the other.
  EXPECT_TRUE(EqualRect(&dropped, &whole));
  // Hovering moves the highlight, not the selection the parent knows of.
  EXPECT_EQ(hovered, 3);
  EXPECT_EQ(changes_while_hovering, 0u);
  // CBN_SELENDCANCEL is in the filter so that its absence is checked too. CBN_SELCHANGE comes
  // last, when the list has already closed, so a parent that reads the selection then sees the
  // final one.
  EXPECT_EQ(Codes(WM_COMMAND, kList, {CBN_DROPDOWN, CBN_SELENDOK, CBN_SELENDCANCEL, CBN_CLOSEUP, CBN_SELCHANGE}),
            (std::vector<UINT>{CBN_DROPDOWN, CBN_SELENDOK, CBN_CLOSEUP, CBN_SELCHANGE}));
  EXPECT_EQ(shown, u"e3");
}

TEST_F(ListControlsTest, ComboBoxSelectionChangeIsHeardFromTheUserOnly) {
  struct Case {
    const char* name;
    DWORD style;
    std::function<void()> steps;
    int selection;
    std::vector<UINT> heard;
  };
  // An accepted choice ends with CBN_SELCHANGE, and a cancelled one has neither that nor
  // CBN_SELENDOK. Accepting the entry that was selected before gives the first three codes without
  // CBN_SELCHANGE, which the case of the entry chosen again spells out.
  const std::vector<UINT> chosen{CBN_DROPDOWN, CBN_SELENDOK, CBN_CLOSEUP, CBN_SELCHANGE};
  const std::vector<UINT> cancelled{CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP};
  // Entry 0 is selected at the start of each case. Escape and a press elsewhere both follow a
  // hover over entry 3 and must bring the selection back to 0, while Enter keeps the hovered
  // entry. Opening and closing by message tells CBN_DROPDOWN and CBN_CLOSEUP but neither of the
  // codes for a finished selection.
  const Case cases[] = {
      {"CB_SETCURSEL", CBS_DROPDOWNLIST, [] { ui::Run([] { SendMessageW(Item(kList), CB_SETCURSEL, 2, 0); }); }, 2, {}},
      {"CB_SELECTSTRING",
       CBS_DROPDOWNLIST,
       [] {
         ui::Run([] {
           SendMessageW(Item(kList), CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"e4"));
         });
       },
       4,
       {}},
      {"CB_SHOWDROPDOWN",
       CBS_DROPDOWNLIST,
       [] {
         ui::Run([] {
           SendMessageW(Item(kList), CB_SHOWDROPDOWN, TRUE, 0);
           SendMessageW(Item(kList), CB_SHOWDROPDOWN, FALSE, 0);
         });
       },
       0,
       {CBN_DROPDOWN, CBN_CLOSEUP}},
      {"chosen with clicks", CBS_DROPDOWNLIST, [] { ui::Select(ui::Control(kList), 2); }, 2, chosen},
      {"the selected entry chosen again",
       CBS_DROPDOWNLIST,
       [] { ui::Select(ui::Control(kList), 0); },
       0,
       {CBN_DROPDOWN, CBN_SELENDOK, CBN_CLOSEUP}},
      {"a drop-down's list chosen with clicks", CBS_DROPDOWN, [] { ui::Select(ui::Control(kList), 5); }, 5, chosen},
      {"an arrow key",
       CBS_DROPDOWNLIST,
       [] {
         ui::Focus(ui::Control(kList));
         ui::Key(VK_DOWN);
       },
       1,
       {CBN_SELCHANGE}},
      {"type-ahead",
       CBS_DROPDOWNLIST,
       [] {
         ui::Focus(ui::Control(kList));
         ui::Type(u"e");
       },
       1,
       {CBN_SELCHANGE}},
      {"Escape", CBS_DROPDOWNLIST,
       [] {
         ui::Click(ui::Control(kList));
         HoverEntry(kList, 3);
         ui::Key(VK_ESCAPE);
       },
       0, cancelled},
      {"Enter", CBS_DROPDOWNLIST,
       [] {
         ui::Click(ui::Control(kList));
         HoverEntry(kList, 3);
         ui::Key(VK_RETURN);
       },
       3, chosen},
      {"a press elsewhere", CBS_DROPDOWNLIST,
       [] {
         ui::Click(ui::Control(kList));
         HoverEntry(kList, 3);
         ui::Click(ui::Control(kOther));
       },
       0, cancelled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Heards().clear();
    OnInit() = FillCombo;
    int selection = -2;
    c.steps();
    ui::Run([&] { selection = static_cast<int>(SendMessageW(Item(kList), CB_GETCURSEL, 0, 0)); });
    RunDialog(ComboDialog(c.style));
    EXPECT_EQ(selection, c.selection);
    EXPECT_EQ(Codes(WM_COMMAND, kList, {CBN_DROPDOWN, CBN_SELENDOK, CBN_SELENDCANCEL, CBN_CLOSEUP, CBN_SELCHANGE}),
              c.heard);
    // The press that closed the list went to no other control.
    EXPECT_EQ(Codes(WM_COMMAND, kOther, {BN_CLICKED}).size(), 0u);
  }
}

TEST_F(ListControlsTest, DropDownComboBoxTellsTheUsersEditsButNotItsOwn) {
  OnInit() = FillCombo;
  std::u16string after_typing;
  std::u16string after_setcursel;
  size_t edit_changes = 0;
  // The focus has to go to the edit field inside the combo box, and its handle can be asked for
  // only when the dialog exists, hence the step around the call.
  ui::Run([] { ui::Focus(ui::Window(ComboInfo(Item(kList)).hwndItem)); });
  ui::Type(u"ab");
  ui::Run([&] {
    after_typing = Text(Item(kList));
    // Counts the edits before CB_SETCURSEL replaces the text. The full list checked at the end
    // still holds just two pairs of CBN_EDITUPDATE and CBN_EDITCHANGE, one for each typed letter,
    // so the text set by message told nothing.
    edit_changes = Codes(WM_COMMAND, kList, {CBN_EDITCHANGE}).size();
    SendMessageW(Item(kList), CB_SETCURSEL, 4, 0);
    after_setcursel = Text(Item(kList));
  });
  ui::Focus(ui::Control(kOther));
  RunDialog(ComboDialog(CBS_DROPDOWN));
  // Looks at the end of the text only, because the field already showed "e0" and the typed letters
  // may follow that text or replace it.
  EXPECT_EQ(after_typing.substr(after_typing.size() - 2), u"ab");
  EXPECT_EQ(edit_changes, 2u);
  EXPECT_EQ(after_setcursel, u"e4");
  EXPECT_EQ(Codes(WM_COMMAND, kList, {CBN_EDITUPDATE, CBN_EDITCHANGE}),
            (std::vector<UINT>{CBN_EDITUPDATE, CBN_EDITCHANGE, CBN_EDITUPDATE, CBN_EDITCHANGE}));
  // Focus is told once each way for the combo box as a whole, although it is the inner edit field
  // that holds it.
  EXPECT_EQ(Codes(WM_COMMAND, kList, {CBN_SETFOCUS, CBN_KILLFOCUS}), (std::vector<UINT>{CBN_SETFOCUS, CBN_KILLFOCUS}));
}

TEST_F(ListControlsTest, SimpleComboBoxShowsItsListAndTellsEachChoice) {
  OnInit() = FillCombo;
  BOOL list_shown = FALSE;
  RECT combo{};
  RECT list{};
  ui::Run([&] {
    HWND popup = ComboInfo(Item(kList)).hwndList;
    list_shown = IsWindowVisible(popup);
    combo = ScreenRect(Item(kList));
    list = ScreenRect(popup);
  });
  ui::Select(ui::Control(kList), 2);
  std::u16string shown;
  ui::Run([&] { shown = Text(Item(kList)); });
  RunDialog(ComboDialog(CBS_SIMPLE));
  // A simple combo box shows its list from the start, so there is nothing to drop or close. The
  // window covers both parts: 22 pixels of field, then the list down to the bottom edge.
  // CBN_DROPDOWN and CBN_CLOSEUP are in the filter to show that they do not occur.
  EXPECT_TRUE(list_shown);
  EXPECT_EQ(list.top, combo.top + 22);
  EXPECT_EQ(list.bottom, combo.bottom);
  EXPECT_EQ(Codes(WM_COMMAND, kList, {CBN_DROPDOWN, CBN_CLOSEUP, CBN_SELENDOK, CBN_SELCHANGE}),
            (std::vector<UINT>{CBN_SELENDOK, CBN_SELCHANGE}));
  EXPECT_EQ(shown, u"e2");
}

TEST_F(ListControlsTest, ComboBoxHeightIsItsFieldAndTheRestIsTheDroppedList) {
  // The field is measured as item -1, which arrives as an unsigned value, so the comparison casts
  // -1 to match. Field and list rows get different heights, 20 and 18, to show that the two are
  // kept apart.
  Measure() = [](UINT item) { return item == static_cast<UINT>(-1) ? 20u : 18u; };
  HWND combo = Control(WC_COMBOBOX, CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED, kList, 150, 130);
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(SendMessageW(combo, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0), 20);
  EXPECT_EQ(SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0), 18);
  RECT rect = ScreenRect(combo);
  // Of the 130 pixels asked for at creation, the window keeps only the field's 20 + 6; the 130
  // live on as the dropped height. Resizing works the same way: the field stays at 26 and the
  // dropped height becomes 200.
  EXPECT_EQ(rect.bottom - rect.top, 26);
  RECT dropped{};
  SendMessageW(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
  EXPECT_EQ(dropped.bottom - dropped.top, 130);

  // A new height is a new dropped height.
  MoveWindow(combo, 10, 10, 150, 200, TRUE);
  rect = ScreenRect(combo);
  EXPECT_EQ(rect.bottom - rect.top, 26);
  SendMessageW(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
  EXPECT_EQ(dropped.bottom - dropped.top, 200);

  // The owner draws the field, marked as such, with the selected entry.
  SendMessageW(combo, CB_ADDSTRING, 0, 41);
  SendMessageW(combo, CB_ADDSTRING, 0, 42);
  SendMessageW(combo, CB_SETCURSEL, 1, 0);
  Heards().clear();
  InvalidateRect(combo, nullptr, TRUE);
  UpdateWindow(combo);
  const std::vector<Heard> draws = Of(WM_DRAWITEM, kList);
  // The list is closed, so the field is the one thing to draw. Its item is the selected entry, and
  // ODS_COMBOBOXEDIT is what tells the owner that this is the field and not a row of the list.
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].kind, ODT_COMBOBOX);
  EXPECT_EQ(draws[0].item, 1);
  EXPECT_EQ(draws[0].data, 42u);
  EXPECT_NE(draws[0].state & ODS_COMBOBOXEDIT, 0u);
  EXPECT_EQ(draws[0].from, combo);
}

TEST_F(ListControlsTest, DroppedOwnerDrawnListDrawsTheHoveredEntrySelected) {
  OnInit() = [](HWND dialog) {
    for (LPARAM value : {10, 11, 12, 13}) SendDlgItemMessageW(dialog, kList, CB_ADDSTRING, 0, value);
  };
  std::vector<Heard> draws;
  HWND combo = nullptr;
  ui::Click(ui::Control(kList));
  // Clears the log after the list has dropped and before the hover, so the entries drawn when it
  // opened are not taken for the hover's own.
  ui::Run([] { Heards().clear(); });
  HoverEntry(kList, 2);
  ui::Run([&] {
    draws = Of(WM_DRAWITEM, kList);
    combo = Item(kList);
  });
  RunDialog(ComboDialog(CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED));
  std::vector<Heard> selected;
  for (const Heard& draw : draws) {
    if ((draw.state & ODS_SELECTED) != 0) selected.push_back(draw);
  }
  // Other entries may have been drawn as selected before the pointer arrived, so the last such
  // drawing counts. Its window is the combo box and not the list, while its rectangle is in the
  // list's coordinates: row 2 starts at 32.
  ASSERT_FALSE(selected.empty());
  EXPECT_EQ(selected.back().item, 2);
  EXPECT_EQ(selected.back().data, 12u);
  EXPECT_EQ(selected.back().kind, ODT_COMBOBOX);
  EXPECT_EQ(selected.back().from, combo);
  EXPECT_EQ(selected.back().rect.top, 2 * 16);
}

// ---------------------------------------------------------------------------
// Tab.

void AddTabs(HWND tab, std::initializer_list<const char16_t*> texts) {
  // Indices start at 0 on each call, so on a control that already has tabs the new ones go in
  // front. Tab i carries the value 500 + i, set before the index is raised in the call below.
  int index = 0;
  for (const char16_t* text : texts) {
    TCITEMW item{};
    item.mask = TCIF_TEXT | TCIF_PARAM;
    item.pszText = const_cast<LPWSTR>(text);
    item.lParam = 500 + index;
    SendMessageW(tab, TCM_INSERTITEMW, static_cast<WPARAM>(index++), reinterpret_cast<LPARAM>(&item));
  }
}

TEST_F(ListControlsTest, TabChangeAsksTheParentFirstAndMayBeRefused) {
  struct Case {
    const char* name;
    LRESULT refuse;
    std::function<void()> steps;
    int selection;
    std::vector<UINT> heard;
    std::vector<int> selection_heard;  // TCM_GETCURSEL as each was heard
  };
  // The last column shows when each notification is sent: the control still has its old selection
  // at TCN_SELCHANGING and already the new one at TCN_SELCHANGE. A refusal ends the exchange after
  // the first. Setting the selection by message or clicking the current tab tells nothing.
  const Case cases[] = {
      {"TCM_SETCURSEL", FALSE, [] { ui::Run([] { SendMessageW(Item(kList), TCM_SETCURSEL, 2, 0); }); }, 2, {}, {}},
      {"a click", FALSE, [] { ui::Select(ui::Control(kList), 2); }, 2, {TCN_SELCHANGING, TCN_SELCHANGE}, {0, 2}},
      {"a refused click", TRUE, [] { ui::Select(ui::Control(kList), 2); }, 0, {TCN_SELCHANGING}, {0}},
      {"a click on the selected tab", FALSE, [] { ui::Select(ui::Control(kList), 0); }, 0, {}, {}},
      {"an arrow key",
       FALSE,
       [] {
         ui::Focus(ui::Control(kList));
         ui::Key(VK_RIGHT);
       },
       1,
       {TCN_SELCHANGING, TCN_SELCHANGE},
       {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Heards().clear();
    NotifyAnswers()[TCN_SELCHANGING] = c.refuse;
    // No tab is selected explicitly: the first tab inserted into an empty control becomes the
    // selected one, so each case starts from 0.
    OnInit() = [](HWND dialog) { AddTabs(GetDlgItem(dialog, kList), {u"One", u"Two", u"Three"}); };
    int selection = -2;
    c.steps();
    ui::Run([&] { selection = static_cast<int>(SendMessageW(Item(kList), TCM_GETCURSEL, 0, 0)); });
    RunDialog(Dialog().Control(WC_TABCONTROLW, u"", kList, kChild | WS_TABSTOP, 10, 10, 200, 120));
    EXPECT_EQ(selection, c.selection);
    EXPECT_EQ(Codes(WM_NOTIFY, kList, {TCN_SELCHANGING, TCN_SELCHANGE}), c.heard);
    std::vector<int> selection_heard;
    for (const Heard& heard : Of(WM_NOTIFY, kList)) {
      if (heard.code == TCN_SELCHANGING || heard.code == TCN_SELCHANGE) selection_heard.push_back(heard.item);
    }
    EXPECT_EQ(selection_heard, c.selection_heard);
  }
}

TEST_F(ListControlsTest, TabsLieSideBySideAboveTheDisplayArea) {
  struct Case {
    const char* name;
    DWORD style;
    int width;
    int rows;
  };
  // At 6 pixels a character plus 12 of padding the tabs are 30, 42 and 48 wide, 120 together. That
  // does not fit in 100, so with TCS_MULTILINE the third tab goes to a second row; without the
  // style the tabs stay in one row however narrow the window is.
  const Case cases[] = {
      {"one row", 0, 300, 1},
      {"one row, too narrow", 0, 100, 1},
      {"rows that wrap", TCS_MULTILINE, 100, 2},
  };
  int id = kList;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND tab = Control(WC_TABCONTROLW, c.style, ++id, c.width, 200);
    AddTabs(tab, {u"One", u"Three", u"Eleven"});
    EXPECT_EQ(SendMessageW(tab, TCM_GETROWCOUNT, 0, 0), c.rows);
    int lowest = 0;
    RECT previous{};
    for (int i = 0; i < 3; ++i) {
      RECT rect{};
      ASSERT_TRUE(SendMessageW(tab, TCM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&rect)));
      // As wide as the text and its padding (the text in the fixed metrics,
      // or in the control's font where that is wider); next to the previous
      // tab in a row.
      TCITEMW item{};
      char16_t text[16];
      item.mask = TCIF_TEXT;
      item.pszText = text;
      item.cchTextMax = 16;
      SendMessageW(tab, TCM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
      const int length = static_cast<int>(std::u16string(text).size());
      SIZE extent{};
      HDC dc = GetDC(tab);
      ASSERT_NE(dc, nullptr);
      ASSERT_TRUE(GetTextExtentPoint32W(dc, text, length, &extent));
      ReleaseDC(tab, dc);
      EXPECT_EQ(rect.right - rect.left, std::max<LONG>(length * 6, extent.cx) + 12);
      // In a control with several rows a tab can start a new row, and then its left edge has
      // nothing to do with the previous tab, so the comparison holds only within a row.
      if (i > 0 && rect.top == previous.top) {
        EXPECT_EQ(rect.left, previous.right);
      }
      TCHITTESTINFO hit{};
      hit.pt = POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
      EXPECT_EQ(SendMessageW(tab, TCM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), i);
      EXPECT_EQ(hit.flags, TCHT_ONITEM);
      lowest = std::max(lowest, static_cast<int>(rect.bottom));
      previous = rect;
    }
    // The display area lies below the tabs; the larger rectangle of it is the window again.
    RECT area{0, 0, c.width, 200};
    SendMessageW(tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
    EXPECT_GE(area.top, lowest);
    EXPECT_LT(area.top, area.bottom);
    EXPECT_GT(area.left, 0);
    SendMessageW(tab, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&area));
    const RECT window{0, 0, c.width, 200};
    EXPECT_TRUE(EqualRect(&area, &window));
    TCHITTESTINFO miss{};
    // This point lies inside the window but well below the tabs, so the hit test must report no
    // tab there.
    miss.pt = POINT{c.width - 2, 150};
    EXPECT_EQ(SendMessageW(tab, TCM_HITTEST, 0, reinterpret_cast<LPARAM>(&miss)), -1);
    EXPECT_EQ(miss.flags, TCHT_NOWHERE);
  }
}

TEST_F(ListControlsTest, TabSelectionFollowsItsTabAsTabsComeAndGo) {
  HWND tab = Control(WC_TABCONTROLW, 0, kList, 300, 200);
  EXPECT_EQ(SendMessageW(tab, TCM_GETCURSEL, 0, 0), -1);
  AddTabs(tab, {u"One"});
  EXPECT_EQ(SendMessageW(tab, TCM_GETCURSEL, 0, 0), 0);
  TCITEMW item{};
  item.mask = TCIF_TEXT;
  item.pszText = const_cast<LPWSTR>(u"Zero");
  EXPECT_EQ(SendMessageW(tab, TCM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)), 0);
  // A tab inserted before the selected one pushes its index from 0 to 1, while the selection stays
  // with "One". An index past the end, such as 99, appends the tab, here at 2.
  EXPECT_EQ(SendMessageW(tab, TCM_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(SendMessageW(tab, TCM_INSERTITEMW, 99, reinterpret_cast<LPARAM>(&item)), 2);
  // A short buffer gets the start of the text; the value comes back as set.
  char16_t text[3] = {u'x', u'x', u'x'};
  TCITEMW read{};
  read.mask = TCIF_TEXT | TCIF_PARAM;
  read.pszText = text;
  read.cchTextMax = 3;
  ASSERT_TRUE(SendMessageW(tab, TCM_GETITEMW, 1, reinterpret_cast<LPARAM>(&read)));
  EXPECT_EQ(std::u16string(text), u"On");
  EXPECT_EQ(read.lParam, 500);
  EXPECT_TRUE(SendMessageW(tab, TCM_DELETEITEM, 1, 0));
  // Deleting the selected tab selects no neighbour. None of the messages in this test may send a
  // notification, which the unfiltered count at the end checks.
  EXPECT_EQ(SendMessageW(tab, TCM_GETCURSEL, 0, 0), -1);
  EXPECT_FALSE(SendMessageW(tab, TCM_DELETEITEM, 5, 0));
  EXPECT_FALSE(SendMessageW(tab, TCM_GETITEMW, 5, reinterpret_cast<LPARAM>(&read)));
  EXPECT_EQ(Codes(WM_NOTIFY, kList).size(), 0u);
}

// ---------------------------------------------------------------------------
// Tree view.

HTREEITEM InsertTreeItem(HWND tree, HTREEITEM parent, HTREEITEM after, const char16_t* text, LPARAM value = 0) {
  // The `after` argument is either a sibling's handle or one of TVI_FIRST, TVI_LAST and TVI_SORT.
  // The result is null when the control refuses the item, for example for a parent it does not
  // know.
  TVINSERTSTRUCTW insert{};
  insert.hParent = parent;
  insert.hInsertAfter = after;
  insert.item.mask = TVIF_TEXT | TVIF_PARAM;
  insert.item.pszText = const_cast<LPWSTR>(text);
  insert.item.lParam = value;
  return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
}

HTREEITEM Next(HWND tree, UINT code, HTREEITEM item) {
  return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
}

std::u16string TreeText(HWND tree, HTREEITEM item) {
  char16_t text[32] = {};
  TVITEMW read{};
  read.mask = TVIF_TEXT;
  read.hItem = item;
  read.pszText = text;
  read.cchTextMax = 32;
  if (!SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&read))) return u"<none>";
  return text;
}

std::vector<std::u16string> Children(HWND tree, HTREEITEM parent) {
  std::vector<std::u16string> texts;
  // Goes from the first child along its next siblings, so the result is in display order and
  // leaves out grandchildren. TVI_ROOT as the parent lists the top level.
  for (HTREEITEM item = Next(tree, TVGN_CHILD, parent); item != nullptr; item = Next(tree, TVGN_NEXT, item))
    texts.push_back(TreeText(tree, item));
  return texts;
}

TEST_F(ListControlsTest, TreeViewKeepsItemsWhereTheyWereInsertedAndForgetsDeletedOnes) {
  HWND tree = Control(WC_TREEVIEWW, TVS_HASBUTTONS | TVS_LINESATROOT, kList, 200, 200);
  HTREEITEM pages = InsertTreeItem(tree, TVI_ROOT, TVI_LAST, u"pages", 1);
  HTREEITEM fonts = InsertTreeItem(tree, TVI_ROOT, TVI_LAST, u"fonts", 2);
  ASSERT_NE(pages, nullptr);
  InsertTreeItem(tree, pages, TVI_LAST, u"middle");
  InsertTreeItem(tree, pages, TVI_FIRST, u"first");
  // TVI_SORT places "long" among the children present at that moment, between "first" and
  // "middle". Later insertions go by their own rule: "zz" to the end and "after long" right behind
  // the handle returned here.
  HTREEITEM sorted = InsertTreeItem(tree, pages, TVI_SORT, u"long");
  HTREEITEM last = InsertTreeItem(tree, pages, TVI_LAST, u"zz");
  InsertTreeItem(tree, pages, sorted, u"after long");
  EXPECT_EQ(Children(tree, pages), (std::vector<std::u16string>{u"first", u"long", u"after long", u"middle", u"zz"}));
  EXPECT_EQ(Children(tree, TVI_ROOT), (std::vector<std::u16string>{u"pages", u"fonts"}));
  EXPECT_EQ(Next(tree, TVGN_ROOT, nullptr), pages);
  EXPECT_EQ(Next(tree, TVGN_PARENT, last), pages);
  EXPECT_EQ(Next(tree, TVGN_PARENT, pages), nullptr);
  EXPECT_EQ(Next(tree, TVGN_PREVIOUS, fonts), pages);
  // The two top-level items and the five children of "pages" make seven. The insertion under an
  // unknown parent that follows must fail.
  EXPECT_EQ(SendMessageW(tree, TVM_GETCOUNT, 0, 0), 7);
  EXPECT_EQ(InsertTreeItem(tree, reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(0x7777)), TVI_LAST, u"x"), nullptr);

  // Deleting a parent deletes its children first and tells of each.
  Heards().clear();
  EXPECT_TRUE(SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(pages)));
  const std::vector<UINT> deletes = Codes(WM_NOTIFY, kList, {TVN_DELETEITEMW});
  // Five children and "pages" itself are told, with "pages" last, so a parent that frees data by
  // these notifications still has the outer item's data while the inner ones go. Only "fonts" is
  // left.
  EXPECT_EQ(deletes.size(), 6u);
  EXPECT_EQ(Of(WM_NOTIFY, kList).back().old_item, pages);
  EXPECT_EQ(SendMessageW(tree, TVM_GETCOUNT, 0, 0), 1);
  // The handles of deleted items reach nothing, now or later.
  EXPECT_EQ(TreeText(tree, last), u"<none>");
  EXPECT_FALSE(SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(last)));
  // A new item must not get the handle of a deleted one. Otherwise a stale handle kept by the
  // parent would quietly reach the wrong item.
  HTREEITEM again = InsertTreeItem(tree, TVI_ROOT, TVI_LAST, u"again");
  EXPECT_NE(again, pages);
  EXPECT_NE(again, last);
  EXPECT_EQ(TreeText(tree, pages), u"<none>");
}

// The handles exist only after the dialog has filled its tree, while the steps that use them are
// written down before that. The steps read these globals as they play.
HTREEITEM g_first = nullptr;
HTREEITEM g_second = nullptr;

TEST_F(ListControlsTest, TreeViewSelectionChangeIsAskedForAndToldWithItsCause) {
  struct Case {
    const char* name;
    LRESULT refuse;
    std::function<void()> steps;
    bool changes;
    UINT cause;
  };
  // Tree views tell selection changes made by message as well, unlike the list box, combo box and
  // tab above; the cause tells them apart. A refused click still reports its cause in the one
  // notification it sends.
  const Case cases[] = {
      {"TVM_SELECTITEM", FALSE,
       [] {
         ui::Run([] { SendMessageW(Item(kList), TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(g_second)); });
       },
       true, TVC_UNKNOWN},
      {"a click", FALSE, [] { ui::Run([] { ui::SelectTreeItem(ui::Control(kList), g_second); }); }, true, TVC_BYMOUSE},
      {"a refused click", TRUE, [] { ui::Run([] { ui::SelectTreeItem(ui::Control(kList), g_second); }); }, false,
       TVC_BYMOUSE},
      {"an arrow key", FALSE,
       [] {
         ui::Focus(ui::Control(kList));
         ui::Key(VK_DOWN);
       },
       true, TVC_BYKEYBOARD},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Heards().clear();
    // The filling selects the first item, which asks the parent too. A refusal left over from the
    // previous case would stop that, so the answers are emptied first and the case's own answer is
    // set only by a step, once the dialog is up.
    NotifyAnswers().clear();
    OnInit() = [](HWND dialog) {
      HWND tree = GetDlgItem(dialog, kList);
      g_first = InsertTreeItem(tree, TVI_ROOT, TVI_LAST, u"first", 1);
      g_second = InsertTreeItem(tree, TVI_ROOT, TVI_LAST, u"second", 2);
      SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(g_first));
    };
    HTREEITEM caret = nullptr;
    ui::Run([&c] {
      // Drops what the filling sent, including the notifications for selecting the first item, so
      // that the log holds only the change under test.
      Heards().clear();
      NotifyAnswers()[TVN_SELCHANGINGW] = c.refuse;
    });
    c.steps();
    ui::Run([&] { caret = Next(Item(kList), TVGN_CARET, nullptr); });
    RunDialog(Dialog().Control(WC_TREEVIEWW, u"", kList, kChild | WS_TABSTOP | TVS_HASBUTTONS, 10, 10, 150, 120));
    EXPECT_EQ(caret, c.changes ? g_second : g_first);
    std::vector<UINT> codes;
    for (const Heard& each : Of(WM_NOTIFY, kList)) {
      if (each.code != TVN_SELCHANGINGW && each.code != TVN_SELCHANGEDW) continue;
      codes.push_back(each.code);
      EXPECT_EQ(each.kind, c.cause);
      EXPECT_EQ(each.old_item, g_first);
      EXPECT_EQ(each.new_item, g_second);
      // The value 2 belongs to the second item: Describe takes the data from the new item for
      // these codes.
      EXPECT_EQ(each.data, 2u);
    }
    EXPECT_EQ(codes,
              c.changes ? (std::vector<UINT>{TVN_SELCHANGINGW, TVN_SELCHANGEDW}) : std::vector<UINT>{TVN_SELCHANGINGW});
  }
}

TEST_F(ListControlsTest, TreeViewTellsExpandingByTheUserAlwaysAndByMessageUntilExpandedOnce) {
  HWND tree = Control(WC_TREEVIEWW, TVS_HASBUTTONS | TVS_LINESATROOT, kList, 200, 200);
  HTREEITEM parent = InsertTreeItem(tree, TVI_ROOT, TVI_LAST, u"parent");
  HTREEITEM child = InsertTreeItem(tree, parent, TVI_LAST, u"child");
  HTREEITEM leaf = InsertTreeItem(tree, TVI_ROOT, TVI_LAST, u"leaf");
  const std::vector<UINT> both{TVN_ITEMEXPANDINGW, TVN_ITEMEXPANDEDW};
  // Returns both whether the control says it changed something and which expansion codes the
  // parent heard. The log is emptied on each call, so every line below judges its own message
  // alone.
  auto expand = [&](UINT code, HTREEITEM item) {
    Heards().clear();
    const LRESULT changed = SendMessageW(tree, TVM_EXPAND, code, reinterpret_cast<LPARAM>(item));
    return std::make_pair(changed != 0, Codes(WM_NOTIFY, kList, {TVN_ITEMEXPANDINGW, TVN_ITEMEXPANDEDW}));
  };
  // A child is hidden until its parent is expanded.
  RECT rect{};
  // TVM_GETITEMRECT takes the item's handle from the first bytes of the rectangle it fills in. The
  // handle therefore has to be written again before every call, since a successful call overwrites
  // it.
  std::memcpy(&rect, &child, sizeof child);
  EXPECT_FALSE(SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&rect)));
  EXPECT_EQ(expand(TVE_EXPAND, parent), std::make_pair(true, both));
  std::memcpy(&rect, &child, sizeof child);
  ASSERT_TRUE(SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&rect)));
  EXPECT_EQ(rect.top, 16);
  // By message, only the first expansion of an item is told. Collapsing and expanding again still
  // return true, but the parent hears nothing. Expanding an item that is already open, or one
  // without children, returns false.
  EXPECT_EQ(expand(TVE_COLLAPSE, parent), std::make_pair(true, std::vector<UINT>{}));
  EXPECT_EQ(expand(TVE_EXPAND, parent), std::make_pair(true, std::vector<UINT>{}));
  EXPECT_EQ(expand(TVE_EXPAND, parent), std::make_pair(false, std::vector<UINT>{}));
  EXPECT_EQ(expand(TVE_EXPAND, leaf), std::make_pair(false, std::vector<UINT>{}));
  // Collapse-reset forgets the children and the expanded-once state.
  EXPECT_EQ(expand(TVE_COLLAPSE | TVE_COLLAPSERESET, parent).first, true);
  EXPECT_EQ(Next(tree, TVGN_CHILD, parent), nullptr);

  // The user's clicks on the button tell every time, and a refusal holds.
  HTREEITEM other = InsertTreeItem(tree, TVI_ROOT, TVI_FIRST, u"other");
  InsertTreeItem(tree, other, TVI_LAST, u"inner");
  RECT line{};
  std::memcpy(&line, &other, sizeof other);
  ASSERT_TRUE(SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&line)));
  // The rectangle was asked for the label alone, so a point 8 pixels to its left falls on the
  // button. The hit test below confirms that before the clicks rely on it.
  const LPARAM button = PointToLParam(line.left - 8, (line.top + line.bottom) / 2);
  TVHITTESTINFO hit{};
  hit.pt = POINT{line.left - 8, (line.top + line.bottom) / 2};
  EXPECT_EQ(reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit))), other);
  EXPECT_EQ(hit.flags, TVHT_ONITEMBUTTON);
  // The first round opens the item and the second closes it, and both codes are heard each time.
  // The item is closed again afterwards, which the refusal check needs: it expects the item to
  // stay closed.
  for (int round = 0; round < 2; ++round) {
    Heards().clear();
    SendMessageW(tree, WM_LBUTTONDOWN, MK_LBUTTON, button);
    SendMessageW(tree, WM_LBUTTONUP, 0, button);
    EXPECT_EQ(Codes(WM_NOTIFY, kList, {TVN_ITEMEXPANDINGW, TVN_ITEMEXPANDEDW}), both) << round;
  }
  NotifyAnswers()[TVN_ITEMEXPANDINGW] = TRUE;
  SendMessageW(tree, WM_LBUTTONDOWN, MK_LBUTTON, button);
  EXPECT_EQ(SendMessageW(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(other), TVIS_EXPANDED), 0);
}

TEST_F(ListControlsTest, CollapsingPassesTheSelectionFromAHiddenItemToTheCollapsedOne) {
  HWND tree = Control(WC_TREEVIEWW, TVS_HASBUTTONS | TVS_LINESATROOT, kList, 200, 200);
  HTREEITEM parent = InsertTreeItem(tree, TVI_ROOT, TVI_LAST, u"parent");
  HTREEITEM child = InsertTreeItem(tree, parent, TVI_LAST, u"child");
  // Selecting a hidden item opens its parent.
  EXPECT_TRUE(SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(child)));
  EXPECT_NE(SendMessageW(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(parent), TVIS_EXPANDED), 0);
  // Labels are indented by level; a hit on the label finds its item.
  RECT outer{};
  RECT inner{};
  std::memcpy(&outer, &parent, sizeof parent);
  std::memcpy(&inner, &child, sizeof child);
  ASSERT_TRUE(SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&outer)));
  ASSERT_TRUE(SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&inner)));
  // The child is one level deeper, so its label starts exactly one indent further right, and it
  // takes the line directly under its parent.
  EXPECT_EQ(inner.left - outer.left, SendMessageW(tree, TVM_GETINDENT, 0, 0));
  EXPECT_EQ(inner.top, outer.bottom);
  TVHITTESTINFO hit{};
  hit.pt = POINT{inner.left + 2, inner.top + 2};
  EXPECT_EQ(reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit))), child);
  EXPECT_EQ(hit.flags, TVHT_ONITEMLABEL);

  Heards().clear();
  SendMessageW(tree, TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(parent));
  // The selected child disappears with the collapse, so the selection passes to the item that was
  // collapsed, and the parent is asked and told as with any other change.
  EXPECT_EQ(Next(tree, TVGN_CARET, nullptr), parent);
  EXPECT_EQ(Codes(WM_NOTIFY, kList, {TVN_SELCHANGINGW, TVN_SELCHANGEDW}),
            (std::vector<UINT>{TVN_SELCHANGINGW, TVN_SELCHANGEDW}));
  // Deleting the selected item leaves no selection.
  SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(parent));
  EXPECT_EQ(Next(tree, TVGN_CARET, nullptr), nullptr);
}

// ---------------------------------------------------------------------------
// List view.

HWND ReportView(HWND parent, DWORD style, int id, int rows) {
  HWND view = CreateWindowExW(0, WC_LISTVIEWW, u"", kChild | LVS_REPORT | style, 10, 10, 300, 200, parent,
                              reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
  // The columns add up to 180 pixels, which is the row width the tests count on: the second column
  // covers 80 to 140 and the third 140 to 180. The rows carry the values 900, 901 and so on.
  const int widths[] = {80, 60, 40};
  for (int i = 0; i < 3; ++i) {
    LVCOLUMNW column{};
    column.mask = LVCF_WIDTH | LVCF_TEXT;
    column.cx = widths[i];
    column.pszText = const_cast<LPWSTR>(u"head");
    SendMessageW(view, LVM_INSERTCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&column));
  }
  for (int i = 0; i < rows; ++i) {
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = i;
    item.pszText = const_cast<LPWSTR>(u"row");
    item.lParam = 900 + i;
    SendMessageW(view, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
  }
  return view;
}

LRESULT SetItemState(HWND view, int index, UINT state, UINT mask) {
  // The mask says which state bits the message may touch; the others stay as they are. Selecting
  // with a mask of LVIS_SELECTED thus leaves the focus where it was.
  LVITEMW item{};
  item.state = state;
  item.stateMask = mask;
  return SendMessageW(view, LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
}

struct StateChange {
  UINT code;
  int item;
  UINT old_state;
  UINT new_state;
  // Lets the tests compare whole lists of changes, so the order, the item and both states all have
  // to match at once.
  bool operator==(const StateChange&) const = default;
};

std::vector<StateChange> StateChanges(int id) {
  std::vector<StateChange> changes;
  for (const Heard& heard : Heards()) {
    if (heard.message == WM_NOTIFY && heard.id == id &&
        (heard.code == LVN_ITEMCHANGING || heard.code == LVN_ITEMCHANGED))
      changes.push_back(StateChange{heard.code, heard.item, heard.old_state, heard.state});
  }
  return changes;
}

TEST_F(ListControlsTest, ListViewAsksForAndTellsEveryStateChangeWithOldAndNewStates) {
  constexpr UINT kBoth = LVIS_SELECTED | LVIS_FOCUSED;
  struct Case {
    const char* name;
    DWORD style;
    LRESULT refuse;
    std::function<void(HWND)> action;
    std::vector<StateChange> heard;
    int selected_count;
  };
  // Item 0 starts out selected and focused. Selecting item 2 by message in a single-selection view
  // takes only the selection from item 0, which keeps the focus; a click or an arrow key moves
  // both. Without LVS_SINGLESEL item 0 is left alone and two items are selected. A refused change
  // is asked about but never followed by LVN_ITEMCHANGED.
  const Case cases[] = {
      {"LVM_SETITEMSTATE",
       LVS_SINGLESEL,
       FALSE,
       [](HWND view) { SetItemState(view, 2, LVIS_SELECTED, LVIS_SELECTED); },
       {{LVN_ITEMCHANGING, 0, kBoth, LVIS_FOCUSED},
        {LVN_ITEMCHANGED, 0, kBoth, LVIS_FOCUSED},
        {LVN_ITEMCHANGING, 2, 0, LVIS_SELECTED},
        {LVN_ITEMCHANGED, 2, 0, LVIS_SELECTED}},
       1},
      {"LVM_SETITEMSTATE, several selected",
       0,
       FALSE,
       [](HWND view) { SetItemState(view, 2, LVIS_SELECTED, LVIS_SELECTED); },
       {{LVN_ITEMCHANGING, 2, 0, LVIS_SELECTED}, {LVN_ITEMCHANGED, 2, 0, LVIS_SELECTED}},
       2},
      {"refused",
       LVS_SINGLESEL,
       TRUE,
       [](HWND view) { SetItemState(view, 2, LVIS_SELECTED, LVIS_SELECTED); },
       {{LVN_ITEMCHANGING, 0, kBoth, LVIS_FOCUSED}, {LVN_ITEMCHANGING, 2, 0, LVIS_SELECTED}},
       1},
      {"a click",
       LVS_SINGLESEL,
       FALSE,
       [](HWND view) {
         RECT row{};
         // On input the left field says which part of the row is wanted; the call then overwrites
         // it with the answer.
         row.left = LVIR_BOUNDS;
         SendMessageW(view, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&row));
         const LPARAM point = PointToLParam(row.left + 5, (row.top + row.bottom) / 2);
         SendMessageW(view, WM_LBUTTONDOWN, MK_LBUTTON, point);
         SendMessageW(view, WM_LBUTTONUP, 0, point);
       },
       {{LVN_ITEMCHANGING, 0, kBoth, 0},
        {LVN_ITEMCHANGED, 0, kBoth, 0},
        {LVN_ITEMCHANGING, 1, 0, kBoth},
        {LVN_ITEMCHANGED, 1, 0, kBoth}},
       1},
      {"an arrow key",
       LVS_SINGLESEL,
       FALSE,
       [](HWND view) { SendMessageW(view, WM_KEYDOWN, VK_DOWN, 0); },
       {{LVN_ITEMCHANGING, 0, kBoth, 0},
        {LVN_ITEMCHANGED, 0, kBoth, 0},
        {LVN_ITEMCHANGING, 1, 0, kBoth},
        {LVN_ITEMCHANGED, 1, 0, kBoth}},
       1},
      {"no change",
       LVS_SINGLESEL,
       FALSE,
       [](HWND view) { SetItemState(view, 0, LVIS_SELECTED, LVIS_SELECTED); },
       {},
       1},
  };
  int id = kList;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND view = ReportView(parent_, c.style, ++id, 4);
    SetItemState(view, 0, kBoth, kBoth);
    Heards().clear();
    // The refusal is set after item 0 has its starting state and lifted after the action, as
    // otherwise it would also block the preparation of the next case.
    NotifyAnswers()[LVN_ITEMCHANGING] = c.refuse;
    c.action(view);
    NotifyAnswers()[LVN_ITEMCHANGING] = FALSE;
    EXPECT_EQ(StateChanges(id), c.heard);
    EXPECT_EQ(SendMessageW(view, LVM_GETSELECTEDCOUNT, 0, 0), c.selected_count);
    // The states the notifications told are the states the items have.
    for (const StateChange& change : c.heard) {
      if (change.code == LVN_ITEMCHANGED) {
        EXPECT_EQ(SendMessageW(view, LVM_GETITEMSTATE, static_cast<WPARAM>(change.item), kBoth), change.new_state);
      }
    }
  }
}

TEST_F(ListControlsTest, ListViewClickIsSelectedThenToldToTheParent) {
  HWND view = ReportView(parent_, LVS_SINGLESEL, kList, 4);
  RECT row{};
  row.left = LVIR_BOUNDS;
  SendMessageW(view, LVM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&row));
  const LPARAM point = PointToLParam(row.left + 5, (row.top + row.bottom) / 2);
  SendMessageW(view, WM_LBUTTONDOWN, MK_LBUTTON, point);
  SendMessageW(view, WM_LBUTTONUP, 0, point);
  SendMessageW(view, WM_LBUTTONDBLCLK, MK_LBUTTON, point);
  SendMessageW(view, WM_LBUTTONUP, 0, point);
  // The change of selection comes before the click that caused it, and only once, since the second
  // press finds the row already selected. Each release gives an NM_CLICK, including the one that
  // ends the double-click, so one follows LVN_ITEMACTIVATE.
  EXPECT_EQ(Codes(WM_NOTIFY, kList, {LVN_ITEMCHANGED, NM_CLICK, NM_DBLCLK, LVN_ITEMACTIVATE}),
            (std::vector<UINT>{LVN_ITEMCHANGED, NM_CLICK, NM_DBLCLK, LVN_ITEMACTIVATE, NM_CLICK}));
  for (const Heard& heard : Of(WM_NOTIFY, kList)) {
    if (heard.code == NM_CLICK) {
      EXPECT_EQ(heard.item, 2);
    }
  }
  EXPECT_EQ(SendMessageW(view, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 2);
  EXPECT_EQ(SendMessageW(view, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED), 2);
  // The search looks at the items after the start index and does not wrap, so -1 here, together
  // with the two results above, shows that row 2 is selected alone.
  EXPECT_EQ(SendMessageW(view, LVM_GETNEXTITEM, 2, LVNI_SELECTED), -1);
}

TEST_F(ListControlsTest, ReportRowsLieUnderTheHeaderAcrossTheColumns) {
  HWND view = ReportView(parent_, 0, kList, 12);
  ASSERT_EQ(SendMessageW(view, LVM_GETITEMCOUNT, 0, 0), 12);
  // Subitem texts are kept per column; a short buffer gets their start.
  LVITEMW text{};
  text.iSubItem = 2;
  text.pszText = const_cast<LPWSTR>(u"third column");
  EXPECT_TRUE(SendMessageW(view, LVM_SETITEMTEXTW, 5, reinterpret_cast<LPARAM>(&text)));
  char16_t buffer[6] = {};
  LVITEMW read{};
  read.iSubItem = 2;
  read.pszText = buffer;
  read.cchTextMax = 6;
  // Six characters hold "third" and the terminator, and the returned length leaves the terminator
  // out. Column 7 does not exist, so setting a text there fails.
  EXPECT_EQ(SendMessageW(view, LVM_GETITEMTEXTW, 5, reinterpret_cast<LPARAM>(&read)), 5);
  EXPECT_EQ(std::u16string(buffer), u"third");
  text.iSubItem = 7;
  EXPECT_FALSE(SendMessageW(view, LVM_SETITEMTEXTW, 5, reinterpret_cast<LPARAM>(&text)));

  RECT client{};
  GetClientRect(view, &client);
  const int per_page = static_cast<int>(SendMessageW(view, LVM_GETCOUNTPERPAGE, 0, 0));
  ASSERT_GT(per_page, 0);
  for (int i : {0, 3}) {
    RECT bounds{};
    bounds.left = LVIR_BOUNDS;
    ASSERT_TRUE(SendMessageW(view, LVM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&bounds)));
    EXPECT_EQ(bounds.right - bounds.left, 80 + 60 + 40);
    EXPECT_EQ(bounds.bottom - bounds.top, 16);
    EXPECT_GT(bounds.top, 0);  // under the header
    LVHITTESTINFO hit{};
    // A point 100 pixels into the row lies past the first column's 80 and before 140, hence
    // subitem 1.
    hit.pt = POINT{bounds.left + 100, (bounds.top + bounds.bottom) / 2};
    EXPECT_EQ(SendMessageW(view, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit)), i);
    EXPECT_EQ(hit.iSubItem, 1);
  }
  // Making the last row visible scrolls; its rectangle then lies in view.
  EXPECT_TRUE(SendMessageW(view, LVM_ENSUREVISIBLE, 11, FALSE));
  // The view scrolls only as far as needed, so row 11 becomes the last full row in view. With 11
  // rows to a page, for example, the top row would be 12 - 11 = 1.
  EXPECT_EQ(SendMessageW(view, LVM_GETTOPINDEX, 0, 0), 12 - per_page);
  RECT last{};
  last.left = LVIR_BOUNDS;
  SendMessageW(view, LVM_GETITEMRECT, 11, reinterpret_cast<LPARAM>(&last));
  EXPECT_LE(last.bottom, client.bottom);

  // Deleting tells the parent each row, with its value.
  Heards().clear();
  EXPECT_TRUE(SendMessageW(view, LVM_DELETEITEM, 3, 0));
  EXPECT_TRUE(SendMessageW(view, LVM_DELETEALLITEMS, 0, 0));
  std::vector<ULONG_PTR> deleted;
  for (const Heard& heard : Of(WM_NOTIFY, kList)) {
    if (heard.code == LVN_DELETEITEM) deleted.push_back(heard.data);
  }
  // Row 3 goes first with its value 903, and the eleven others follow from LVM_DELETEALLITEMS, one
  // notification each.
  ASSERT_EQ(deleted.size(), 12u);
  EXPECT_EQ(deleted[0], 903u);
  EXPECT_EQ(SendMessageW(view, LVM_GETITEMCOUNT, 0, 0), 0);
}

TEST_F(ListControlsTest, OwnerDrawnReportRowsAreDrawnWholeByTheParent) {
  Measure() = [](UINT) { return 30u; };
  HWND view = ReportView(parent_, LVS_OWNERDRAWFIXED | LVS_SINGLESEL, kList, 3);
  SetItemState(view, 1, LVIS_SELECTED, LVIS_SELECTED);
  // Creating the view and selecting row 1 may already have caused drawing, so the log is emptied
  // and one full repaint is taken: three rows, three messages, each with the whole row's rectangle
  // and not one per column.
  Heards().clear();
  InvalidateRect(view, nullptr, TRUE);
  UpdateWindow(view);
  const std::vector<Heard> draws = Of(WM_DRAWITEM, kList);
  ASSERT_EQ(draws.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    const Heard& draw = draws[static_cast<size_t>(i)];
    RECT bounds{};
    bounds.left = LVIR_BOUNDS;
    SendMessageW(view, LVM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&bounds));
    EXPECT_EQ(draw.kind, ODT_LISTVIEW);
    EXPECT_EQ(draw.item, i);
    EXPECT_EQ(draw.data, static_cast<ULONG_PTR>(900 + i));
    EXPECT_EQ((draw.state & ODS_SELECTED) != 0, i == 1);
    EXPECT_TRUE(EqualRect(&draw.rect, &bounds));
    EXPECT_EQ(bounds.bottom - bounds.top, 30);
  }
  // A click on the whole row's width finds the row.
  LVHITTESTINFO hit{};
  // At x = 170 the point is in the third column. It must still find row 2, since the owner draws
  // the row as a whole.
  hit.pt = POINT{170, (draws[2].rect.top + draws[2].rect.bottom) / 2};
  EXPECT_EQ(SendMessageW(view, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), 2);
}

TEST_F(ListControlsTest, ListViewRowsAreChosenWithScriptedClicks) {
  OnInit() = [](HWND dialog) {
    HWND view = GetDlgItem(dialog, kList);
    LVCOLUMNW column{};
    column.mask = LVCF_WIDTH;
    column.cx = 120;
    SendMessageW(view, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    for (int i = 0; i < 20; ++i) {
      LVITEMW item{};
      item.mask = LVIF_TEXT | LVIF_PARAM;
      item.iItem = i;
      item.pszText = const_cast<LPWSTR>(u"tray");
      item.lParam = i;
      SendMessageW(view, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
  };
  LRESULT selected = -2;
  // Eighty dialog units come to 130 pixels, or about eight rows of 16, so row 17 is out of view at
  // first. The row has to be brought into view before a click can reach it.
  ui::Select(ui::Control(kList), 17);
  ui::Run([&] { selected = SendMessageW(Item(kList), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED); });
  RunDialog(
      Dialog().Control(WC_LISTVIEWW, u"", kList, kChild | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL, 10, 10, 150, 80));
  EXPECT_EQ(selected, 17);
  const std::vector<Heard> heard = Of(WM_NOTIFY, kList);
  auto changed = std::find_if(heard.begin(), heard.end(), [](const Heard& h) {
    // The new state must include LVIS_SELECTED, which passes over changes that only take a state
    // away or move the focus. The first match has to carry both the index and the value of row 17.
    return h.code == LVN_ITEMCHANGED && (h.state & LVIS_SELECTED) != 0;
  });
  ASSERT_NE(changed, heard.end());
  EXPECT_EQ(changed->item, 17);
  EXPECT_EQ(changed->data, 17u);
}

}  // namespace
