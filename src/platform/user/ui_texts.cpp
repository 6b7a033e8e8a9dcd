// The window system's own texts by the thread's user-interface language.
#include "platform/user/ui_texts.h"

#include <array>
#include <cstddef>

#include "platform/kernel/kernel.h"

namespace standin::ui::detail {
namespace {

// kCount stands last in UiText, so its value is the number of texts before it, 20 here.
constexpr size_t kTexts = static_cast<size_t>(UiText::kCount);
constexpr LANGID kPrimaryGerman = 0x07;

// Entries follow the order of UiText. A missing entry still compiles: later texts shift, and the
// last slot becomes a null pointer.
constexpr std::array<const char16_t*, kTexts> kEnglish = {
    u"OK",
    u"Cancel",
    u"&Apply",
    u"Help",
    u"&Yes",
    u"&No",
    u"&Abort",
    u"&Retry",
    u"&Ignore",
    u"&Try Again",
    u"&Continue",
    u"File &name:",
    u"&Folders:",
    u"List files of &type:",
    u"Dri&ves:",
    u"Open",
    u"Save As",
    u"\nFile not found.\nCheck the file name and try again.",
    u"\nPath does not exist.\nCheck the path and try again.",
    u" already exists.\nDo you want to replace it?",
};

// Same order as kEnglish. kRetry and kTryAgain share one German text, so a caption does not
// identify its UiText.
constexpr std::array<const char16_t*, kTexts> kGerman = {
    u"OK",
    u"Abbrechen",
    u"\u00DC&bernehmen",
    u"Hilfe",
    u"&Ja",
    u"&Nein",
    u"&Abbrechen",
    u"&Wiederholen",
    u"&Ignorieren",
    u"&Wiederholen",
    u"&Weiter",
    u"Datei&name:",
    u"&Ordner:",
    u"Datei&typ:",
    u"&Laufwerke:",
    u"\u00D6ffnen",
    u"Speichern unter",
    u"\nDie Datei wurde nicht gefunden.\n\u00DCberpr\u00FCfen Sie den Dateinamen, und wiederholen Sie den Vorgang.",
    u"\nDer Pfad ist nicht vorhanden.\n\u00DCberpr\u00FCfen Sie den Pfad, und wiederholen Sie den Vorgang.",
    u" ist bereits vorhanden.\nM\u00F6chten Sie die Datei ersetzen?",
};

}  // namespace

// Returns a string literal, which the caller must not free.
const char16_t* PlatformText(UiText text) {
  const auto index = static_cast<size_t>(text);
  if (index >= kTexts) return u"";
  // The low ten bits of a LANGID hold the primary language, so 0x0407 and 0x0807 both give 0x07
  // and select German.
  const bool german = (GetThreadUILanguage() & 0x3FF) == kPrimaryGerman;
  return german ? kGerman[index] : kEnglish[index];
}

}  // namespace standin::ui::detail
