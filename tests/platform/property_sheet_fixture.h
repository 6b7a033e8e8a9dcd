// Pages for the property-sheet tests: templates in the process image, a page
// procedure that records what each page is told (as "<page>:<event>") and
// answers notifications from a table of the test's choosing.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/user/property_sheets.h"
#include "user_fixture.h"

namespace tqdx::test {

class PropertySheetTest : public UserTest {
 protected:
  static constexpr WORD kFirstPageTemplate = 301;
  static constexpr int kPageCheckBox = 1001;

  void SetUp() override {
    UserTest::SetUp();
    Events().clear();
    Answers().clear();
    Sheet() = nullptr;
    for (WORD page = 0; page < 3; ++page) {
      const std::u16string title = u"Page " + std::u16string(1, static_cast<char16_t>(u'1' + page));
      standin::ui::DialogTemplateBuilder builder(WS_POPUP | WS_CAPTION | DS_MODALFRAME, 0, 0,
                                                 static_cast<short>(180 + 10 * page), 120, title);
      builder.Font(8, u"MS Shell Dlg")
          .Control(0x80, u"Option", kPageCheckBox, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 10, 10,
                   80, 12);
      AddDialog(static_cast<WORD>(kFirstPageTemplate + page), builder.Extended());
    }
  }

 public:
  // A page description of test page `index` (0 ... 2).
  static PROPSHEETPAGEW Page(int index, DWORD flags = PSP_HASHELP) {
    PROPSHEETPAGEW page{};
    page.dwSize = sizeof page;
    page.dwFlags = flags;
    page.hInstance = nullptr;
    page.pszTemplate = MAKEINTRESOURCEW(static_cast<WORD>(kFirstPageTemplate + index));
    page.pfnDlgProc = PageProc;
    page.lParam = index + 1;
    return page;
  }

  // A sheet header over page descriptions, with the flags the driver passes.
  static PROPSHEETHEADERW Header(const std::vector<PROPSHEETPAGEW>& pages,
                                 DWORD flags = PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW | PSH_HASHELP | PSH_NOCONTEXTHELP) {
    PROPSHEETHEADERW header{};
    header.dwSize = sizeof header;
    header.dwFlags = flags;
    header.pszCaption = u"Sheet";
    header.nPages = static_cast<UINT>(pages.size());
    header.ppsp = pages.data();
    return header;
  }

 protected:
  // What the pages were told, in order: "1:init", "2:setactive", "1:apply",
  // "2:cmd 11111" ... (pages are numbered from 1).
  static std::vector<std::string>& Events() {
    static std::vector<std::string> events;
    return events;
  }
  // The events of one kind ("apply", "reset" ...) as the pages that got them.
  static std::vector<int> PagesTold(const std::string& event) {
    std::vector<int> pages;
    for (const std::string& each : Events()) {
      const size_t colon = each.find(':');
      if (each.substr(colon + 1) == event) pages.push_back(std::stoi(each.substr(0, colon)));
    }
    return pages;
  }
  // Answers by (page, notification); each answer is used once.
  static std::map<std::pair<int, UINT>, LRESULT>& Answers() {
    static std::map<std::pair<int, UINT>, LRESULT> answers;
    return answers;
  }
  // The sheet, as the first page's parent.
  static HWND& Sheet() {
    static HWND sheet = nullptr;
    return sheet;
  }
  static HWND CurrentPage() {
    return reinterpret_cast<HWND>(SendMessageW(Sheet(), PSM_GETCURRENTPAGEHWND, 0, 0));
  }
  static HWND PageWindow(int index) {
    return reinterpret_cast<HWND>(SendMessageW(Sheet(), PSM_INDEXTOHWND, static_cast<WPARAM>(index), 0));
  }

 private:
  static std::string Name(UINT code) {
    switch (code) {
      case PSN_SETACTIVE: return "setactive";
      case PSN_KILLACTIVE: return "killactive";
      case PSN_APPLY: return "apply";
      case PSN_RESET: return "reset";
      case PSN_HELP: return "help";
      case PSN_QUERYCANCEL: return "querycancel";
      default: return "notify " + std::to_string(static_cast<int>(code));
    }
  }

  static INT_PTR CALLBACK PageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
      const auto* description = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
      SetWindowLongPtrW(page, DWLP_USER, description->lParam);
      if (Sheet() == nullptr) Sheet() = GetParent(page);
      Events().push_back(std::to_string(description->lParam) + ":init");
      return TRUE;
    }
    const int number = static_cast<int>(GetWindowLongPtrW(page, DWLP_USER));
    if (message == WM_COMMAND && LOWORD(wParam) != kPageCheckBox) {
      Events().push_back(std::to_string(number) + ":cmd " + std::to_string(LOWORD(wParam)));
      return TRUE;
    }
    if (message != WM_NOTIFY) return FALSE;
    const auto* notify = reinterpret_cast<const PSHNOTIFY*>(lParam);
    if (notify->hdr.hwndFrom != GetParent(page)) return FALSE;
    Events().push_back(std::to_string(number) + ":" + Name(notify->hdr.code));
    auto answer = Answers().find({number, notify->hdr.code});
    LRESULT result = 0;
    if (answer != Answers().end()) {
      result = answer->second;
      Answers().erase(answer);
    }
    SetWindowLongPtrW(page, DWLP_MSGRESULT, result);
    return TRUE;
  }
};

}  // namespace tqdx::test
