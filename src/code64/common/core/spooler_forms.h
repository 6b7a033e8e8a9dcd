// The spooler's forms as the driver reads them: the form a DEVMODE's paper
// names, and the whole list for the print-time check.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/spooler/forms.h"
#include "platform/win32.h"

// A form as the driver handles it: a FORM_INFO_1W with its own name buffer.
struct QueryForm {
  DWORD flags = FORM_USER;
  SIZEL size{};            // thousandths of a millimetre
  RECTL imageable_area{};  // thousandths of a millimetre
  WCHAR name[kMaxFormNameChars + 1] = {};
};

// The spooler's forms for the printer (EnumFormsW level 1) in the spooler's
// order; empty when there are none or they cannot be read.
std::vector<QueryForm> EnumSpoolerForms(HANDLE printer);

// dmFormName follows dmPaperSize: a marked paper that is a position of the
// spooler's built-in forms (paper n is the form at position n) names that
// form in dmFormName; dmFields is left as it is. Any other paper (a custom
// size, a paper the spooler has no built-in form for) leaves the name as
// it is. Nothing happens without a DEVMODE or when the forms cannot be read.
// True when a form named the paper.
bool MatchFormNameToPaper(HANDLE printer, DEVMODEW* devmode);

// While one lives, the spooler's forms are listed once per printer handle:
// EnumSpoolerForms and MatchFormNameToPaper of the handle that listed them
// first answer from that listing, any other handle asks the spooler. A
// settings call that derives the form name of its DEVMODE again after each
// step opens one around itself, so that the call lists the forms once.
// Scopes nest (the innermost one answers); one belongs to the thread that
// opened it.
//
// A scope may be given the built-in forms its owner kept from an earlier
// listing of the same printer (empty before the first). The spooler's
// built-in forms come first in its list, one per paper code, and can be
// neither changed nor removed; only added forms come and go, after them.
// So MatchFormNameToPaper of the scope's handle names a paper of a kept
// built-in form from the kept names without a listing, and a listing the
// scope takes keeps the built-in forms it found when none were kept yet.
// EnumSpoolerForms, which hands out the added forms too, always lists.
class SpoolerFormsScope {
 public:
  SpoolerFormsScope();
  explicit SpoolerFormsScope(std::vector<QueryForm>* kept_built_ins);
  ~SpoolerFormsScope();
  SpoolerFormsScope(const SpoolerFormsScope&) = delete;
  SpoolerFormsScope& operator=(const SpoolerFormsScope&) = delete;

  // The listing of the scope open on this thread for the printer, listed
  // now if it is the first question; null without a scope or for another
  // handle than the one listed first.
  static const std::vector<QueryForm>* FormsOf(HANDLE printer);

  // The built-in forms the scope open on this thread keeps for the
  // printer: null without a scope, without kept forms, or for another
  // handle than the one the scope lists for.
  static const std::vector<QueryForm>* KeptBuiltInsOf(HANDLE printer);

 private:
  SpoolerFormsScope* outer_;
  HANDLE printer_ = nullptr;
  bool listed_ = false;
  std::vector<QueryForm> forms_;
  std::vector<QueryForm>* kept_built_ins_ = nullptr;
};
