/*
 * Turns the thread's last error into a settings-API status through a fixed table and keeps it in
 * the session of the context.
 */
#include "code64/common/store/bidi_errors.h"

#include <iterator>

#include "code64/common/core/api_session.h"
#include "platform/win32.h"

namespace {

// Code 102 is ERROR_SEM_IS_SET, which RunBidiQuery accepts as an open query, so it maps to 0.
constexpr BidiErrorRow kBidiErrorMap[] = {
    {2, kBidiStatusFailed},     {7, kBidiStatusFailed},     {14, kBidiStatusAccess},  {10, kBidiStatusBusy},
    {5, kBidiStatusFailed},     {103, kBidiStatusFailed},   {59, kBidiStatusFailed},  {101, kBidiStatusFailed},
    {102, kBidiStatusAnswered}, {55, kBidiStatusFailed},    {56, kBidiStatusAccess},  {57, kBidiStatusFailed},
    {8, kBidiStatusFailed},     {9, kBidiStatusFailed},     {58, kBidiStatusFailed},  {60, kBidiStatusFailed},
    {1, kBidiStatusFailed},     {6, kBidiStatusFailed},     {17, kBidiStatusFailed},  {18, kBidiStatusFailed},
    {0, 0},
};

}  // namespace

const BidiErrorRow* GetBidiErrorMap(int32_t* count) {
  if (count != nullptr) *count = static_cast<int32_t>(std::size(kBidiErrorMap) - 1);
  return kBidiErrorMap;
}

int32_t MapBidiError(int32_t code, const BidiErrorRow* table) {
  for (const BidiErrorRow* row = table; row != nullptr && row->code != 0; ++row) {
    if (row->code == code) return row->status;
  }
  // A failure that set no error (code 0) also ends here and gives 200, not 0.
  return kBidiStatusFailed;
}

void RecordBidiError(DriverContext* context) {
  // Read first, before GetApiSession can change it.
  const DWORD error = GetLastError();
  ApiSessionBlock* session = GetApiSession(context);
  if (session == nullptr) return;
  session->last_error = MapBidiError(static_cast<int32_t>(error), GetBidiErrorMap(nullptr));
  // RunBidiQuery reads the error again after this call to recognise ERROR_SEM_IS_SET.
  SetLastError(error);
}
