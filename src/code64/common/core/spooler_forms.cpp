#include "code64/common/core/spooler_forms.h"

#include <cstring>

#include "platform/kernel/kernel.h"

namespace {

constexpr DWORD kFormListFirstBytes = 16384;

size_t BoundedLength(const WCHAR* text, size_t limit) {
  size_t length = 0;
  while (length < limit && text[length] != 0) ++length;
  return length;
}

}  // namespace

std::vector<QueryForm> EnumSpoolerForms(HANDLE printer) {
  std::vector<QueryForm> forms;
  // The first call offers room for the built-in forms and some added ones,
  // so that one call mostly lists them all; a longer list is asked for
  // again at the size the call names (the list may grow between two calls).
  DWORD needed = kFormListFirstBytes;
  DWORD returned = 0;
  std::vector<uint8_t> buffer;
  for (int attempt = 0; attempt < 4; ++attempt) {
    buffer.assign(needed, 0);
    returned = 0;
    if (EnumFormsW(printer, 1, buffer.data(), needed, &needed, &returned)) break;
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0) return forms;
    returned = 0;
  }
  if (returned == 0 || static_cast<size_t>(returned) * sizeof(FORM_INFO_1W) > buffer.size()) return forms;
  const auto* infos = reinterpret_cast<const FORM_INFO_1W*>(buffer.data());
  forms.reserve(returned);
  for (DWORD i = 0; i < returned; ++i) {
    QueryForm form;
    form.flags = infos[i].Flags;
    form.size = infos[i].Size;
    form.imageable_area = infos[i].ImageableArea;
    if (infos[i].pName != nullptr) {
      const size_t length = BoundedLength(infos[i].pName, kMaxFormNameChars);
      std::memcpy(form.name, infos[i].pName, length * sizeof(WCHAR));
    }
    forms.push_back(form);
  }
  return forms;
}

bool MatchFormNameToPaper(HANDLE printer, DEVMODEW* devmode) {
  if (devmode == nullptr || (devmode->dmFields & DM_PAPERSIZE) == 0 || devmode->dmPaperSize < 1) return false;
  const std::vector<QueryForm> forms = EnumSpoolerForms(printer);
  const auto position = static_cast<size_t>(devmode->dmPaperSize) - 1;
  if (position >= forms.size() || (forms[position].flags & FORM_BUILTIN) == 0) return false;
  const size_t length = BoundedLength(forms[position].name, CCHFORMNAME - 1);
  std::memset(devmode->dmFormName, 0, sizeof devmode->dmFormName);
  std::memcpy(devmode->dmFormName, forms[position].name, length * sizeof(WCHAR));
  return true;
}
