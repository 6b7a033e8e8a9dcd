/*
 * Lists a printer's forms through EnumFormsW and copies a form's name into a DEVMODE by paper
 * number. A paper is looked up first among the built-in forms kept by the scope open on this
 * thread, then in that scope's listing, then in a fresh one. Open scopes are chained through a
 * thread-local pointer, so they must close in reverse order of opening.
 */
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

std::vector<QueryForm> ListSpoolerForms(HANDLE printer) {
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
    // Only a too-small buffer earns another try; the failed call has put the required size into
    // needed, which sizes the next buffer.
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0) return forms;
    // After a fourth failure the loop ends with 0 here, so the check below returns an empty list
    // instead of reading an unfilled buffer.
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
      // The target holds one character more than this limit and starts zeroed, so a cut name stays
      // terminated.
      const size_t length = BoundedLength(infos[i].pName, kMaxFormNameChars);
      std::memcpy(form.name, infos[i].pName, length * sizeof(WCHAR));
    }
    forms.push_back(form);
  }
  return forms;
}

// dmFormName names the form; true.
bool NameForm(DEVMODEW* devmode, const QueryForm& form) {
  const size_t length = BoundedLength(form.name, CCHFORMNAME - 1);
  std::memset(devmode->dmFormName, 0, sizeof devmode->dmFormName);
  std::memcpy(devmode->dmFormName, form.name, length * sizeof(WCHAR));
  return true;
}

thread_local SpoolerFormsScope* t_forms_scope = nullptr;

}  // namespace

SpoolerFormsScope::SpoolerFormsScope() : outer_(t_forms_scope) { t_forms_scope = this; }

SpoolerFormsScope::SpoolerFormsScope(std::vector<QueryForm>* kept_built_ins)
    : outer_(t_forms_scope), kept_built_ins_(kept_built_ins) {
  t_forms_scope = this;
}

SpoolerFormsScope::~SpoolerFormsScope() { t_forms_scope = outer_; }

const std::vector<QueryForm>* SpoolerFormsScope::FormsOf(HANDLE printer) {
  SpoolerFormsScope* scope = t_forms_scope;
  if (scope == nullptr) return nullptr;
  if (!scope->listed_) {
    // An empty or failed listing counts as listed too, so this scope does not ask the spooler
    // again.
    scope->forms_ = ListSpoolerForms(printer);
    scope->printer_ = printer;
    scope->listed_ = true;
    std::vector<QueryForm>* kept = scope->kept_built_ins_;
    if (kept != nullptr && kept->empty()) {
      for (const QueryForm& form : scope->forms_) {
        // Stopping at the first added form keeps index and paper number in step in the kept list.
        if ((form.flags & FORM_BUILTIN) == 0) break;
        kept->push_back(form);
      }
    }
  }
  return scope->printer_ == printer ? &scope->forms_ : nullptr;
}

const std::vector<QueryForm>* SpoolerFormsScope::KeptBuiltInsOf(HANDLE printer) {
  const SpoolerFormsScope* scope = t_forms_scope;
  if (scope == nullptr || printer == nullptr || scope->kept_built_ins_ == nullptr || scope->kept_built_ins_->empty()) {
    return nullptr;
  }
  // Before the scope has listed there is no handle to compare, so the kept forms answer for
  // whichever non-null handle asks.
  if (scope->listed_ && scope->printer_ != printer) return nullptr;
  return scope->kept_built_ins_;
}

std::vector<QueryForm> EnumSpoolerForms(HANDLE printer) {
  if (const std::vector<QueryForm>* forms = SpoolerFormsScope::FormsOf(printer)) return *forms;
  return ListSpoolerForms(printer);
}

bool MatchFormNameToPaper(HANDLE printer, DEVMODEW* devmode) {
  if (devmode == nullptr || (devmode->dmFields & DM_PAPERSIZE) == 0 || devmode->dmPaperSize < 1) return false;
  // Paper 9 is index 8; 0 and negative numbers were turned away above, as they would wrap to a
  // huge index.
  const auto position = static_cast<size_t>(devmode->dmPaperSize) - 1;
  const std::vector<QueryForm>* kept = SpoolerFormsScope::KeptBuiltInsOf(printer);
  if (kept != nullptr && position < kept->size()) return NameForm(devmode, (*kept)[position]);
  std::vector<QueryForm> listed;
  const std::vector<QueryForm>* scoped = SpoolerFormsScope::FormsOf(printer);
  if (scoped == nullptr) listed = ListSpoolerForms(printer);
  const std::vector<QueryForm>& forms = scoped != nullptr ? *scoped : listed;
  // An added form can stand at this index, but its position is no paper number, so the name stays
  // untouched.
  if (position >= forms.size() || (forms[position].flags & FORM_BUILTIN) == 0) return false;
  return NameForm(devmode, forms[position]);
}
