// Stand-in of a site's user-code provider DLL, which hands out the user
// code of the logged-on user. The driver loads it from the full path in
// HKLM "Software\ORVEX\ovrucode\Providers" "ProviderDLL".
//
// Its answers come from HKLM "SOFTWARE\TQDX StandIn\ovrucode":
//   "Code"       (REG_SZ): the user's code; absent or empty: the provider
//                has none and answers 232 (no data)
//   "OpenStatus" (REG_DWORD, default 0): what QUCOpenUCDataA answers
//   "GetStatus"  (REG_DWORD): when present, what QUCGetClientUserCodeA
//                answers instead (the code is still given)
// and it records each call, in order and comma-separated, in "Calls"
// (REG_SZ): "open:<mode>", "get:<length given>", "close"; "LiveHandles"
// (REG_DWORD) counts the data handles given and not closed.
#include <cstring>
#include <string>

#include "standin_config.h"

namespace {

constexpr char16_t kModule[] = u"ovrucode";
constexpr DWORD kNoData = 232;
// The data handle the provider gives out.
int g_data = 0;

std::u16string Decimal(DWORD value) {
  const std::string text = std::to_string(value);
  return std::u16string(text.begin(), text.end());
}

std::u16string ReadText(const char16_t* name) { return standin_config::ReadText(kModule, name); }

void Record(const std::u16string& call) { standin_config::RecordCall(kModule, call); }

void AddLive(int delta) { standin_config::AddToCount(kModule, u"LiveHandles", delta); }

}  // namespace

STANDIN_EXPORT DWORD QUCOpenUCDataA(DWORD reserved, DWORD mode, DWORD flags, HANDLE* data);
STANDIN_EXPORT DWORD QUCCloseUCDataA(HANDLE data, DWORD flags);
STANDIN_EXPORT DWORD QUCGetClientUserCodeA(HANDLE data, DWORD reserved1, DWORD reserved2, DWORD reserved3, char* code,
                                           DWORD* length);

DWORD QUCOpenUCDataA(DWORD /*reserved*/, DWORD mode, DWORD /*flags*/, HANDLE* data) {
  Record(u"open:" + Decimal(mode));
  const DWORD status = standin_config::ReadDword(kModule, u"OpenStatus", 0);
  if (status != 0) return status;
  if (data == nullptr) return ERROR_INVALID_PARAMETER;
  *data = &g_data;
  AddLive(1);
  return 0;
}

DWORD QUCCloseUCDataA(HANDLE data, DWORD /*flags*/) {
  Record(u"close");
  if (data != &g_data) return ERROR_INVALID_HANDLE;
  AddLive(-1);
  return 0;
}

DWORD QUCGetClientUserCodeA(HANDLE data, DWORD /*reserved1*/, DWORD /*reserved2*/, DWORD /*reserved3*/, char* code,
                            DWORD* length) {
  Record(u"get:" + (length != nullptr ? Decimal(*length) : std::u16string(u"none")));
  if (data != &g_data) return ERROR_INVALID_HANDLE;
  if (code == nullptr || length == nullptr || *length == 0) return ERROR_INVALID_PARAMETER;
  const std::u16string text = ReadText(u"Code");
  constexpr DWORD kUnset = 0xFFFFFFFFu;
  const DWORD status = standin_config::ReadDword(kModule, u"GetStatus", kUnset);
  const DWORD answer = status != kUnset ? status : text.empty() ? kNoData : 0;
  // The code as 8-bit text, cut to the caller's buffer.
  DWORD written = 0;
  for (; written < text.size() && written + 1 < *length; ++written) code[written] = static_cast<char>(text[written]);
  code[written] = 0;
  *length = written;
  return answer;
}
