#include "code64/common/core/message_handler.h"

#include <atomic>

namespace {

// Set once when the interface DLL attaches and cleared when it detaches;
// read from any thread that shows a warning.
std::atomic<WarningMessageHandler> g_warning_handler{nullptr};
std::atomic<QuestionMessageHandler> g_question_handler{nullptr};

}  // namespace

void SetWarningMessageHandler(WarningMessageHandler handler) { g_warning_handler.store(handler); }

int ShowStoreWarning(DriverContext* context, HWND owner, UINT text_id, const WCHAR* text) {
  const WarningMessageHandler handler = g_warning_handler.load();
  return handler != nullptr ? handler(context, owner, text_id, text) : 0;
}

void SetQuestionMessageHandler(QuestionMessageHandler handler) { g_question_handler.store(handler); }

int AskStoreQuestion(DriverContext* context, HWND owner, UINT text_id) {
  const QuestionMessageHandler handler = g_question_handler.load();
  return handler != nullptr ? handler(context, owner, text_id) : 0;
}
