// A fixture for the window-system tests: a machine root, the fake clock, a
// class whose windows log the messages they receive, and a small push
// button of the tests' own, so the core's contracts do not depend on the
// standard controls.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "machine_root_fixture.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/modules.h"
#include "platform/user/dialog_template.h"
#include "platform/user/user.h"

namespace tqdx::test {

struct LoggedMessage {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

class UserTest : public MachineRootTest {
 protected:
  static constexpr const char16_t* kLogging = u"LoggingWindow";
  static constexpr const char16_t* kTestButton = u"TestButton";

  void SetUp() override {
    MachineRootTest::SetUp();
    standin::UseFakeClock(1000);
    Log().clear();
    Answers().clear();
    HitTests().clear();
    WNDCLASSEXW logging{};
    logging.cbSize = sizeof logging;
    logging.style = CS_DBLCLKS;
    logging.lpfnWndProc = LoggingProc;
    logging.cbWndExtra = 16;
    logging.lpszClassName = kLogging;
    ASSERT_NE(RegisterClassExW(&logging), 0);
    WNDCLASSEXW button{};
    button.cbSize = sizeof button;
    button.lpfnWndProc = ButtonProc;
    button.lpszClassName = kTestButton;
    ASSERT_NE(RegisterClassExW(&button), 0);
  }

  void TearDown() override {
    standin::ui::ClearSteps();
    MachineRootTest::TearDown();
  }

  // A window of the logging class.
  static HWND Make(DWORD style, int x, int y, int width, int height, HWND parent = nullptr, int id = 0,
                   DWORD ex_style = 0) {
    return CreateWindowExW(ex_style, kLogging, u"", style, x, y, width, height, parent,
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
  }

  // The logged messages of the given windows (all when none are named),
  // without the ones a test is not about.
  static std::vector<UINT> Messages(std::vector<HWND> windows = {}, std::vector<UINT> only = {}) {
    std::vector<UINT> out;
    for (const LoggedMessage& each : Log()) {
      if (!windows.empty() && std::find(windows.begin(), windows.end(), each.window) == windows.end()) continue;
      if (!only.empty() && std::find(only.begin(), only.end(), each.message) == only.end()) continue;
      out.push_back(each.message);
    }
    return out;
  }

  static void ClearLog() { Log().clear(); }

  static std::vector<LoggedMessage>& Log() {
    static std::vector<LoggedMessage> log;
    return log;
  }

  // Answers of the logging windows by message (DefWindowProcW otherwise).
  static std::map<UINT, LRESULT>& Answers() {
    static std::map<UINT, LRESULT> answers;
    return answers;
  }
  // WM_NCHITTEST answers by window.
  static std::map<HWND, LRESULT>& HitTests() {
    static std::map<HWND, LRESULT> answers;
    return answers;
  }

 private:
  static LRESULT CALLBACK LoggingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Log().push_back(LoggedMessage{window, message, wParam, lParam});
    if (message == WM_NCHITTEST) {
      auto found = HitTests().find(window);
      if (found != HitTests().end()) return found->second;
    }
    auto found = Answers().find(message);
    if (found != Answers().end()) return found->second;
    return DefWindowProcW(window, message, wParam, lParam);
  }

  // A push button of the tests: a click (press and release inside) sends
  // BN_CLICKED; BM_SETCHECK / BM_GETCHECK keep a check state.
  static LRESULT CALLBACK ButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
      case WM_LBUTTONDOWN:
        SetCapture(window);
        SetFocus(window);
        return 0;
      case WM_LBUTTONUP: {
        const bool captured = GetCapture() == window;
        ReleaseCapture();
        RECT client;
        GetClientRect(window, &client);
        const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (captured && PtInRect(&client, point)) {
          SendMessageW(GetParent(window), WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(window)), BN_CLICKED),
                       reinterpret_cast<LPARAM>(window));
        }
        return 0;
      }
      case WM_GETDLGCODE: return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
      case BM_SETCHECK: SetPropW(window, u"check", reinterpret_cast<HANDLE>(wParam)); return 0;
      case BM_GETCHECK: return reinterpret_cast<LRESULT>(GetPropW(window, u"check"));
      default: return DefWindowProcW(window, message, wParam, lParam);
    }
  }
};

// Adds a dialog template to the process image's resources.
inline void AddDialog(WORD id, const std::vector<BYTE>& bytes) {
  ASSERT_TRUE(standin::AddResource(nullptr, RT_DIALOG, MAKEINTRESOURCEW(id), bytes));
}

}  // namespace tqdx::test
