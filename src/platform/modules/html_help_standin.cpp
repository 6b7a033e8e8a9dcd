// Stand-in of the HTML Help control "hhctrl.ocx". Its entry point, exported
// by ordinal 15, shows nothing: it counts the call in HKLM
// "SOFTWARE\TQDX StandIn\hhctrl" "Calls", records the command in
// "LastCommand", notes the call with the window system's help calls (with
// the topic path of a display-topic call, so that the host can report which
// page of the help file was asked for) and answers the window it was given,
// as the control answers the help window it opened.
#include <string>

#include "platform/kernel/modules.h"
#include "platform/user/ui_script.h"
#include "standin_config.h"

namespace {
constexpr char16_t kModule[] = u"hhctrl";
constexpr UINT kDisplayTopic = 0x0000;  // HH_DISPLAY_TOPIC: data is a topic path
// The longest topic path taken from a caller.
constexpr size_t kMaxTopicChars = 1024;

std::u16string TopicOf(UINT command, DWORD_PTR data) {
  std::u16string topic;
  if (command != kDisplayTopic || data == 0) return topic;
  const auto* text = reinterpret_cast<const WCHAR*>(data);
  for (size_t i = 0; i < kMaxTopicChars && text[i] != 0; ++i) topic.push_back(text[i]);
  return topic;
}
}  // namespace

extern "C" {
// Declared first so that the constant table gets external C linkage.
__attribute__((visibility("default"))) extern const StandInOrdinal StandInOrdinals[];
}

STANDIN_EXPORT HWND HtmlHelpW(HWND window, const WCHAR* file, UINT command, DWORD_PTR data) {
  standin_config::CountCall(kModule, u"Calls");
  DWORD recorded = command;
  standin_config::WriteValue(kModule, u"LastCommand", REG_DWORD, &recorded, sizeof(recorded));
  standin::ui::RecordHelpCall(standin::ui::HelpCall{window, file != nullptr ? std::u16string(file) : std::u16string(),
                                                    command, data, true, TopicOf(command, data)});
  return window;
}

const StandInOrdinal StandInOrdinals[] = {
    {15, "HtmlHelpW"},
    {0, nullptr},
};
