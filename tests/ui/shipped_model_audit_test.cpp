// Each shipped model as a user meets it: every visible control of every page
// of the language module's layouts does something through the shipped
// description, every page can be opened, and no text of either language
// module is a placeholder.
//
// A value control (list, combo, edit, check box, radio button, slider,
// tree) must bind a setting item that has a description node, and a list
// must offer values, each with a label of the language module that is not
// a name of the model turned into words ("Nuptype 1"). A push button must
// have a rule (runs or alerts), a built-in function, be one of a dialog's
// standard buttons, or be one of the buttons a page module handles by its
// control id (kModuleControls); a file dialog's controls belong to the
// common dialog. A page
// is opened by a sheet, by a description rule that names it, or by the code
// listed in kOpenedByCode; the few pages this model leaves closed are listed
// in kLeftClosed with the reason. A picture control draws the pictures of
// its description node or what a drawing module puts into it; the pictures
// this model leaves empty are listed in kPicturesLeftEmpty with the reason.
// No string of either language module is a placeholder or such a name-made
// label either.
//
// What the shipped data still lacks is listed in kStillOpen, so that the
// list shrinks as the model grows: a finding missing from it fails, and so
// does an entry of it that is no longer found. TQDX_AUDIT_PRINT=1 prints the
// findings as list entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/resource_modules.h"
#include "code64/common/model/compiled_format.h"
#include "code64/common/rules/rule_evaluation.h"
#include "platform/user/dialog_template.h"
#include "sheet_fixture.h"

namespace tqdx::test {
namespace {

using standin::ui::DialogItemTemplate;
using standin::ui::DialogTemplate;

// Controls that a page module answers by their control id rather than
// through a rule of the description (or that the engine fills itself).
// A button whose module only talks to an outside component and opens
// nothing (the Presets page's utility button, the Configuration page's
// user-code button) is not among them: the layouts do not show it.
struct ModuleControl {
  uint16_t page_id;
  uint16_t control_id;
  const char* what;
};
constexpr ModuleControl kModuleControls[] = {
    {1001, 2003, "the preset module opens the preset pages' sheet"},
    {1001, 2004, "the preset module opens the preset pages' sheet"},
    {1001, 2034, "the preset module's Default"},
    {1001, 3305, "opens the printer's web page"},
    {1002, 3304, "opens the printer's web page"},
    {1002, 2038, "saves the settings as a new preset"},
    {1003, 2080, "saves the settings as a new preset"},
    {1003, 2090, "the stamp module opens the chosen stamp"},
    {1003, 2091, "the stamp module opens a new text stamp"},
    {1003, 2092, "the stamp module opens a new image stamp"},
    {1003, 2406, "the stamp module deletes the chosen stamp"},
    {1003, 2407, "the stamp module opens a new overlay"},
    {1004, 2097, "saves the settings as a new preset"},
    {1005, 2115, "saves the settings as a new preset"},
    {1007, 2141, "the preset module refreshes the preset list"},
    {1007, 2143, "the preset module moves the preset back"},
    {1007, 2144, "the preset module moves the preset on"},
    {1007, 2148, "the preset module draws the chosen preset's summary"},
    {1009, 2383, "the substitution module's TrueType faces"},
    {1009, 2384, "the substitution module's printer fonts"},
    {1009, 2385, "the substitution module's table"},
    {1009, 2386, "the substitution module's Default"},
    {1010, 2160, "the general dialog module asks the device"},
    {1011, 2164, "the option module's list of installable options"},
    {1011, 2166, "the option module's option choices"},
    {1011, 2168, "the option module's option choices"},
    {1011, 2170, "the option module's option choices"},
    {1011, 2173, "the option module's option choices"},
    {1011, 2175, "the option module's option choices"},
    {1011, 2551, "the option module's option choices"},
    {1011, 3206, "the option module asks the printer which options and trays it has"},
    {1017, 2227, "the custom-size module reloads the ten sizes"},
    {1017, 2364, "the custom-size module's list of the ten sizes"},
    {1020, 2248, "the summary module draws the settings"},
    {1032, 2452, "bound to the preset name when the dialog opens"},
    {1032, 2453, "bound to the preset comment when the dialog opens"},
    {1033, 2455, "bound to the quality set's name when the dialog opens"},
    {1035, 2490, "the engine fills the overview tree with every page and its controls' values; no setting"},
    {1042, 2715, "saves the settings as a new preset"},
    {1042, 2813, "the chapter module's chapter list"},
    {1044, 2800, "the chapter module's chapter list"},
    {4004, 2291, "the substitution module's TrueType faces"},
    {4004, 2384, "the substitution module's printer fonts"},
    {4004, 2385, "the substitution module's table"},
    {4016, 2923, "saves the settings as a new preset"},
    {4027, 3086, "the version module's summary text"},
    {4030, 3115, "saves the settings as a new preset"},
    {4031, 3142, "the limitation module names the locked paper source"},
    {4031, 3144, "the limitation module names the locked print type"},
    {4031, 3146, "the limitation module names the locked media type"},
    {4031, 3150, "the limitation module names the locked N-up kinds"},
    {4031, 3154, "the limitation module names the locked colour"},
    {4032, 3164, "the limitation module lists the locked settings"},
};

// Pages that no sheet shows and no rule names, opened by code.
struct OpenedByCode {
  uint16_t page_id;
  const char* how;
};
constexpr OpenedByCode kOpenedByCode[] = {
    {1011, "the presets check of the first open shows the installable options on their own"},
    {1022, "the Edit page's new and edit buttons open the text stamp"},
    {1023, "the Edit page's new and edit buttons open the image stamp"},
    {1028, "the user-code input's OK asks for confirmation"},
    {1032, "the save-as-new-preset button of the preset pages' sheet"},
    {1037, "the Edit page's new and edit buttons open the overlay"},
    {1065, "the hidden-functions service of the version page"},
    {4005, "the job password asks for its re-entry"},
    {4006, "the wait window while the device is asked, and the driver's message windows"},
    {4020, "the authentication password asks for its re-entry"},
    {4021, "the network key asks for its re-entry"},
    {4029, "the disk-limit check of the page that sets the limit"},
    {4042, "a job whose settings ask for a billing code at print time"},
    {4043, "a job whose settings ask for authentication at print time"},
};

// Pages of the page table that no control or rule of the driver opens and
// that this model leaves closed, each with the reason.
struct LeftClosed {
  uint16_t page_id;
  const char* why;
};
constexpr LeftClosed kLeftClosed[] = {
    {0, "(sentinel)"},
    {1026, "the user code is typed on the device sheet's user-code page or set by the installer; no step "
           "of this driver changes it in a dialog of its own"},
    {1027, "the user code is typed on the device sheet's user-code page or set by the installer; no step "
           "of this driver asks for it in a dialog of its own"},
    {1025,
     "the version button opens the version page that shows the driver's version with the printer's; this "
     "older page, with the driver's version alone, is not offered beside it"},
    {1012, "an empty frame: the page turning is set in the rotation dialog of the Edit page"},
    {1014, "an empty frame: the Basic page's collate setting sorts the copies"},
    {1016, "an empty frame: the Basic page's print type says what the printer does with a job"},
    {1034, "an empty frame, and this model has no setting for it"},
    {1036, "colour matching of the printer; this model prints in black only"},
    {1040, "an empty frame, and this model has no setting for it"},
    {4013, "an empty frame: the Basic page's orientation turns the paper"},
    {4016, "this model has no master print; the preset list and name are those of the settings pages"},
    {4018, "an empty frame, and this model has no setting for it"},
    {4025, "an empty frame: the Edit page's overlay button opens the overlay dialog"},
    {4026, "its N-up and binding lists repeat those of the Edit page, which set the same settings"},
    {4030, "this model has no master print; the preset list and name are those of the settings pages"},
    {4033, "an empty frame, and this model has no setting for it"},
};

// Pages that one shipped model leaves closed while the other opens them:
// the folding and perfect-binding pages need units the monochrome model
// cannot have, so its Finishing page hides their buttons; the colour model
// opens them from those buttons.
struct ModelLeftClosed {
  const char* description;
  uint16_t page_id;
  const char* why;
};
constexpr ModelLeftClosed kModelLeftClosed[] = {
    {"TQDX4500.TDD", 4034, "this model has no folding unit"},
    {"TQDX4500.TDD", 4035, "this model has no perfect binder"},
};

// Picture controls of the layouts that this model leaves empty, each with
// the reason.
struct PictureLeftEmpty {
  uint16_t page_id;
  uint16_t control_id;
  const char* why;
};
constexpr const char* kOptionPagePicture =
    "the installable-options page's pictures bind no setting and no module draws into them; this model "
    "shows its options and trays in the page's option check list and tray table";
constexpr PictureLeftEmpty kPicturesLeftEmpty[] = {
    {0, 0, "(sentinel)"},
    {1011, 2162, kOptionPagePicture},
    {1011, 3207, kOptionPagePicture},
    {1011, 2172, kOptionPagePicture},
    {1011, 2174, kOptionPagePicture},
};

// What the shipped data does not carry yet; see the file comment.
const char* const kStillOpen[] = {
    "",  // (sentinel)
};

enum class ControlKind { kNone, kPushButton, kValue, kPicture };

std::string Lower(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c & 0x7F))));
  return out;
}

// The class of a layout's control: predefined ordinal or name.
std::string ClassOf(const DialogItemTemplate& item) {
  if (item.window_class.is_ordinal) return Lower(standin::ui::PredefinedClassName(item.window_class.ordinal));
  return Lower(item.window_class.name);
}

ControlKind KindOf(const DialogItemTemplate& item) {
  if ((item.style & WS_VISIBLE) == 0 || item.cx <= 0 || item.cy <= 0) return ControlKind::kNone;
  const std::string cls = ClassOf(item);
  if (cls == "button") {
    const DWORD style = item.style & 0x0F;
    if (style == BS_GROUPBOX || style == BS_OWNERDRAW) return ControlKind::kNone;
    return style == BS_PUSHBUTTON || style == BS_DEFPUSHBUTTON ? ControlKind::kPushButton : ControlKind::kValue;
  }
  if (cls == "static") {
    const DWORD style = item.style & SS_TYPEMASK;
    return style == SS_BITMAP || style == SS_ICON ? ControlKind::kPicture : ControlKind::kNone;
  }
  static const std::set<std::string> kValueClasses = {"edit",          "listbox",           "combobox",
                                                      "scrollbar",     "msctls_trackbar32", "systreeview32",
                                                      "syslistview32", "systabcontrol32",   "msctls_updown32"};
  return kValueClasses.count(cls) != 0 ? ControlKind::kValue : ControlKind::kNone;
}

bool IsStandardButton(uint32_t id) {
  return id == IDOK || id == IDCANCEL || id == IDHELP || id == IDYES || id == IDNO || id == 8 /* Close */;
}

bool IsListType(uint16_t type) {
  return type == kTypeListBox || type == kTypeCombo || type == kTypeIconList || type == kTypeChoiceCombo;
}

// The rule of the node runs something or raises a message.
bool RuleActs(const ItemNode* node) {
  const ExclusiveRule* rule = GetNodeRule(node);
  return rule != nullptr &&
         (rule->alerts.get() != 0 || rule->transacts1.get() != 0 || rule->transacts2.get() != 0);
}

std::string ReadSource(const std::string& relative) {
  std::ifstream in(std::string(TQDX_SOURCE_DIR) + "/" + relative, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs once for each shipped model's description.
class ShippedModelAuditTest : public SheetTest, public testing::WithParamInterface<std::string> {
 protected:
  ShippedModelAuditTest() { description_ = GetParam(); }

  bool ReadLayout(uint16_t page_id, DialogTemplate* dialog) {
    HMODULE module = GetResourceModule(context_);
    HRSRC found = module != nullptr ? FindResourceW(module, MAKEINTRESOURCEW(page_id), RT_DIALOG) : nullptr;
    if (found == nullptr) return false;
    const auto* bytes = static_cast<const BYTE*>(LockResource(LoadResource(module, found)));
    std::string reason;
    return bytes != nullptr &&
           standin::ui::ParseDialogTemplate(std::span<const BYTE>(bytes, SizeofResource(module, found)), dialog,
                                            &reason);
  }

  static bool ModuleHandles(uint16_t page_id, uint32_t control_id) {
    return std::any_of(std::begin(kModuleControls), std::end(kModuleControls), [&](const ModuleControl& c) {
      return c.what != nullptr && c.page_id == page_id && c.control_id == control_id;
    });
  }

  std::string ItemName(const DialogItem* control) {
    const ItemDescriptor* item = FindItemBySymbol(context_, static_cast<uint16_t>(control->symbol_id));
    const char16_t* name = item != nullptr ? GetItemName(context_, static_cast<ItemNumber>(item->item)) : nullptr;
    if (name == nullptr || *name == 0) return "symbol " + std::to_string(control->symbol_id);
    std::string out;
    for (; *name != 0; ++name) out.push_back(static_cast<char>(*name & 0x7F));
    return out;
  }

  // The findings on one control of a page; none when it is live.
  void AuditControl(const PageDescriptor& page, const DialogItemTemplate& layout, std::vector<std::string>* out) {
    const ControlKind kind = KindOf(layout);
    if (kind == ControlKind::kNone || ModuleHandles(page.page_id, layout.id)) return;
    const std::string where = "page " + std::to_string(page.page_id) + " control " + std::to_string(layout.id);
    const DialogItem* control = nullptr;
    for (int i = 0; i < page.item_count; ++i) {
      if (page.items[i].control_id == layout.id) control = &page.items[i];
    }
    if (kind == ControlKind::kPushButton) {
      if (IsStandardButton(layout.id)) return;
      const ItemNode* node = control != nullptr ? FindItemNode(context_, control->symbol_id) : nullptr;
      // A step button steps the edits of its group.
      const bool steps = control != nullptr && GetControlExtraByKind(control, kExtraStepGroup) != nullptr;
      // A button that the model's rule hides is never met by a user.
      if (node != nullptr && IsValueExcluded(node, 0, context_) != 0) return;
      if (control == nullptr || (control->action_number == 0 && !steps && !RuleActs(node))) {
        out->push_back(where + ": button without rule or action");
      }
      return;
    }
    if (kind == ControlKind::kPicture) {
      // A picture draws the pictures its node lists, or what a module draws
      // into it (a record of the stamp preview or of another drawing module).
      const ItemNode* node = control != nullptr && control->symbol_id != 0
                                 ? FindItemNode(context_, control->symbol_id) : nullptr;
      const bool drawn_by_module = control != nullptr && GetControlExtraByKind(control, kExtraWatermark) != nullptr;
      const bool left_empty = std::any_of(std::begin(kPicturesLeftEmpty), std::end(kPicturesLeftEmpty),
                                          [&](const PictureLeftEmpty& e) {
                                            return e.page_id == page.page_id && e.control_id == layout.id;
                                          });
      if (!left_empty && !drawn_by_module && (node == nullptr || GetNodeValueRecords(node) == nullptr)) {
        out->push_back(where + ": picture without pictures");
      }
      return;
    }
    if (control == nullptr || control->symbol_id == 0) {
      out->push_back(where + ": binds no item");
      return;
    }
    const ItemNode* node = FindItemNode(context_, control->symbol_id);
    const ItemDescriptor* item = FindItemBySymbol(context_, static_cast<uint16_t>(control->symbol_id));
    if (item == nullptr && node == nullptr) {
      out->push_back(where + ": binds no item");
    } else if (node == nullptr) {
      out->push_back(where + ": " + ItemName(control) + " has no description node");
    } else if (IsListType(control->control_type) && GetNodeValueRecords(node) == nullptr) {
      out->push_back(where + ": list of " + ItemName(control) + " has no values");
    }
  }

  // Names that an action of the shipped description assigns or opens: the
// page names among them are the pages its rules open.
  static std::set<std::string> PagesOpenedByRules() {
    std::set<std::string> names;
    const std::string text = ReadSource("data/model/" + GetParam());
    static const std::regex kAction(R"(\*Action [0-9]+=[A-Za-z0-9_]+: \{([^}]*)\})");
    static const std::regex kName(R"(ZKP_[A-Za-z0-9_]+)");
    for (auto match = std::sregex_iterator(text.begin(), text.end(), kAction); match != std::sregex_iterator();
         ++match) {
      const std::string body = (*match)[1].str();
      for (auto name = std::sregex_iterator(body.begin(), body.end(), kName); name != std::sregex_iterator(); ++name) {
        names.insert(name->str());
      }
    }
    return names;
  }

  std::vector<std::string> Findings() {
    std::vector<std::string> found;
    const std::set<std::string> opened = PagesOpenedByRules();
    PageTable* table = context_->pages;
    EXPECT_NE(table, nullptr);
    for (int p = 0; table != nullptr && p < table->count; ++p) {
      const PageDescriptor& page = table->pages[p];
      DialogTemplate dialog;
      if (!ReadLayout(page.page_id, &dialog)) {
        found.push_back("page " + std::to_string(page.page_id) + ": no layout");
        continue;
      }
      // A file dialog's controls are the common dialog's own, run by it.
      if ((page.flags & kPageFileDialogMask) == 0) {
        for (const DialogItemTemplate& layout : dialog.items) AuditControl(page, layout, &found);
      }
      const bool in_sheet = (page.flags & (kPageDocumentSheet | kPageDeviceSheet | kPageGrouped)) != 0;
      const bool by_code = std::any_of(std::begin(kOpenedByCode), std::end(kOpenedByCode),
                                       [&](const OpenedByCode& o) { return o.page_id == page.page_id; });
      const bool model_left_closed =
          std::any_of(std::begin(kModelLeftClosed), std::end(kModelLeftClosed), [&](const ModelLeftClosed& c) {
            return c.page_id == page.page_id && GetParam() == c.description;
          });
      // A page this model is said to leave closed must not be opened by it.
      if (model_left_closed && page.name != nullptr && opened.count(page.name) != 0) {
        found.push_back("page " + std::to_string(page.page_id) + ": listed as closed on this model, yet a rule opens it");
      }
      const bool left_closed = model_left_closed ||
                               std::any_of(std::begin(kLeftClosed), std::end(kLeftClosed),
                                           [&](const LeftClosed& c) { return c.page_id == page.page_id; });
      if (!in_sheet && !by_code && !left_closed && (page.name == nullptr || opened.count(page.name) == 0)) {
        found.push_back("page " + std::to_string(page.page_id) + ": no control or rule opens it");
      }
    }
    const NameForms names = ModelNameForms();
    const ModuleStrings strings = LoadModuleStrings();
    static const std::regex kPlaceholder(
        R"(^(Notice|Caption|Text|String|Message|Label|Control|Item|Option)\s*[0-9]+\.?$|IDS_STRING_|tdmItem[0-9]|ZKP_IDC_CTRL)");
    for (const auto& [module, texts] : strings) {
      for (const auto& [id, text] : texts) {
        if (std::regex_search(text, kPlaceholder) || IsNameDerived(names, std::to_string(id), text)) {
          found.push_back("string " + std::to_string(id) + " of " + module + ": placeholder \"" + text + "\"");
        }
      }
    }
    AuditListLabels(names, strings, &found);
    return found;
  }

  // The texts of each language module by string id.
  using ModuleStrings = std::map<std::string, std::map<uint32_t, std::string>>;
  static ModuleStrings LoadModuleStrings() {
    ModuleStrings strings;
    for (const char* module : {"TQDXUS", "TQDXGM"}) {
      std::istringstream lines(ReadSource(std::string("data/resources/") + module + "/strings.tsv"));
      for (std::string line; std::getline(lines, line);) {
        const size_t tab = line.find('\t');
        if (line.empty() || line[0] < '0' || line[0] > '9' || tab == std::string::npos) continue;
        strings[module][static_cast<uint32_t>(std::stoul(line.substr(0, tab)))] = line.substr(tab + 1);
      }
    }
    return strings;
  }

  // The model's names in the shape a label made from them has: the field
  // names without their dm/tdm/wdm prefix (a label adds a number to them)
  // and the enumerated names without prefix and underscores (a label is
  // the whole name turned into words).
  struct NameForms {
    std::set<std::string> stems;
    std::set<std::string> whole;
  };

  static std::string Squeezed(const std::string& text) {
    std::string out;
    for (char c : text) {
      if (std::isalnum(static_cast<unsigned char>(c)) != 0) out.push_back(static_cast<char>(std::tolower(c)));
    }
    return out;
  }

  static std::string WithoutPrefix(std::string name) {
    for (const char* prefix : {"tdm", "wdm", "dm", "ids"}) {
      if (name.rfind(prefix, 0) == 0 && name.size() > std::strlen(prefix)) return name.substr(std::strlen(prefix));
    }
    return name;
  }

  static NameForms ModelNameForms() {
    NameForms forms;
    const auto column = [](const std::string& file, size_t index, const std::function<void(const std::string&)>& see) {
      std::istringstream lines(ReadSource(file));
      for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> cells;
        std::stringstream row(line);
        for (std::string cell; std::getline(row, cell, '\t');) cells.push_back(cell);
        if (cells.size() > index && !cells[index].empty()) see(cells[index]);
      }
    };
    column("data/model/items.tsv", 1,
           [&](const std::string& name) { forms.stems.insert(WithoutPrefix(Squeezed(name))); });
    column("data/model/enum_names.tsv", 5, [&](const std::string& name) {
      const std::string whole = WithoutPrefix(Squeezed(name));
      if (name.find('_') != std::string::npos) forms.whole.insert(whole);
      forms.stems.insert(std::regex_replace(whole, std::regex("[0-9]+(b2)?$"), ""));
    });
    forms.stems.erase("");
    return forms;
  }

  // A label that is a name of the model turned into words: a field or
  // value name followed by a number ("Nuptype 1", "Defaultsource 258",
  // "Dstresolutionw 1 B2"), a whole value name ("Jobclasp Passthrough"),
  // or a word followed by its own string id ("Option 13801").
  static bool IsNameDerived(const NameForms& names, const std::string& id, const std::string& text) {
    static const std::regex kWordsAndNumber(R"(^([A-Za-z][A-Za-z ]*?) ?(-?[0-9]+)( B2)?$)");
    std::smatch match;
    if (std::regex_match(text, match, kWordsAndNumber)) {
      if (names.stems.count(Squeezed(match[1].str())) != 0) return true;
      if (match[2].str() == id && match[1].str().find(' ') == std::string::npos) return true;
    }
    // A whole name turned into words: two words or more, nothing else.
    static const std::regex kWords(R"(^[A-Za-z0-9]+( [A-Za-z0-9]+)+$)");
    if (!std::regex_match(text, kWords)) return false;
    const std::string squeezed = Squeezed(text);
    return names.whole.count(squeezed) != 0 || names.whole.count(WithoutPrefix(squeezed)) != 0;
  }

  // The labels that the visible lists of the pages show (lists and combo
  // boxes with text entries, and the check list): each must be a text of
  // the language module, and none a name of the model turned into words.
  void AuditListLabels(const NameForms& names, const ModuleStrings& strings, std::vector<std::string>* out) {
    PageTable* table = context_->pages;
    for (int p = 0; table != nullptr && p < table->count; ++p) {
      const PageDescriptor& page = table->pages[p];
      DialogTemplate dialog;
      if ((page.flags & kPageFileDialogMask) != 0 || !ReadLayout(page.page_id, &dialog)) continue;
      for (const DialogItemTemplate& layout : dialog.items) {
        if (KindOf(layout) != ControlKind::kValue) continue;
        const DialogItem* control = nullptr;
        for (int i = 0; i < page.item_count; ++i) {
          if (page.items[i].control_id == layout.id) control = &page.items[i];
        }
        // The preset lists show the stored presets' names; their labels are
        // the presets' keys in the settings ini.
        if (control == nullptr || !ShowsLabels(control->control_type) || ItemName(control) == "tdmPresetNo") continue;
        const ItemNode* node = FindItemNode(context_, control->symbol_id);
        for (const void* record = node != nullptr ? GetNodeValueRecords(node) : nullptr; record != nullptr;
             record = GetNextValueRecord(node, record)) {
          const int32_t value = GetValueRecordValue(node, record, nullptr);
          if (value == 0) break;
          if (value == 0xFFFF) continue;
          for (const auto& [module, texts] : strings) {
            const auto found = texts.find(static_cast<uint32_t>(value));
            const std::string where = "page " + std::to_string(page.page_id) + " control " +
                                      std::to_string(layout.id) + " label " + std::to_string(value) + " of " + module;
            if (found == texts.end()) {
              out->push_back(where + ": no text");
            } else if (IsNameDerived(names, std::to_string(value), found->second)) {
              out->push_back(where + ": name turned into words \"" + found->second + "\"");
            }
          }
        }
      }
    }
  }

  // Lists whose entries show the label of their value.
  static bool ShowsLabels(uint16_t type) {
    return type == kTypeListBox || type == kTypeCombo || type == kTypeChoiceCombo || type == kTypeCheckList;
  }
};

INSTANTIATE_TEST_SUITE_P(ShippedModels, ShippedModelAuditTest, testing::ValuesIn(ShippedModelDescriptions()),
                         ShippedModelTestName);

TEST_P(ShippedModelAuditTest, EveryControlPageAndTextOfTheShippedModelIsLiveOrListedAsStillOpen) {
  const std::vector<std::string> found = Findings();
  const std::set<std::string> open(std::begin(kStillOpen), std::end(kStillOpen));
  if (std::getenv("TQDX_AUDIT_PRINT") != nullptr) {
    for (const std::string& finding : found) std::printf("    \"%s\",\n", std::regex_replace(finding, std::regex("\""), "\\\"").c_str());
  }
  std::set<std::string> seen;
  for (const std::string& finding : found) {
    seen.insert(finding);
    EXPECT_TRUE(open.count(finding) != 0) << finding;
  }
  for (const std::string& entry : open) {
    if (entry.empty()) continue;
    EXPECT_TRUE(seen.count(entry) != 0) << "no longer found, take it off the list: " << entry;
  }
}

}  // namespace
}  // namespace tqdx::test
