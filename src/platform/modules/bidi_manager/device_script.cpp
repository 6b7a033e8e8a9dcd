/*
 * Turns the text description of a printer's device into a DeviceScript and stores that in the
 * registry, where the manager's calls look up their answers. Parsing goes line by line: simple
 * statements fill the result at once, while trays, options and custom media are gathered and laid
 * out as items after the last line. Writing first removes the printer's old device, then stores
 * the switches as values of the device key and the items, claims and answers in three subkeys.
 * Parsing does not touch the registry, so a script with an error leaves the stored device as it
 * was.
 */
#include "platform/modules/bidi_manager/device_script.h"

#include <charconv>

#include "platform/modules/bidi_manager/bidi_device.h"
#include "platform/modules/script_words.h"
#include "platform/registry/registry.h"

namespace tqdx_bidi {
namespace {

using standin_script::ParseNumber;
using standin_script::SplitLine;
using standin_script::Word;

// An item's bytes: hex pairs, at most an item's size.
bool ParseHexBytes(const std::vector<Word>& words, size_t first, std::vector<uint8_t>* bytes) {
  return standin_script::ParseHexBytes(words, first, bytes, kMaxItemBytes);
}

// One tray statement. The fields end up in four separate items, so a field the script leaves out
// must still have a value, 0, to keep the positions aligned.
struct Tray {
  uint32_t code = 0;
  uint32_t paper = 0;
  uint32_t type = 0;
  uint32_t attribute = 0;
};

// One media statement, spread over several items after parsing in the same way as a tray.
struct Media {
  uint32_t code = 0;
  std::string name;
  uint32_t charset = 0;
};


void AppendWord(std::vector<uint8_t>* bytes, uint32_t value) {
  // Lowest byte first, whatever the byte order of the host: 258 (0x102) becomes 02 01 00 00.
  for (int i = 0; i < 4; ++i) bytes->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Each value takes four bytes, so when such an item is read in full, the manager's default answer,
// bytes divided by four, is the number of entries.
std::vector<uint8_t> Words(const std::vector<uint32_t>& values) {
  std::vector<uint8_t> bytes;
  for (uint32_t value : values) AppendWord(&bytes, value);
  return bytes;
}

// A statement's reader of "[class] CODE VALUE": the item's value name.
bool ParseItemValue(const std::vector<Word>& words, std::u16string* name, uint32_t* value) {
  // `at` is the position of the code. "claim 11 4" has three words with the code at 1; "claim
  // class 258 8" has four with the code at 2. A quoted "class" is not taken as the keyword.
  size_t at = 1;
  unsigned item_class = 0;
  if (words.size() > at && !words[at].quoted && words[at].text == "class") {
    item_class = kItemClass;
    ++at;
  }
  uint32_t code = 0;
  // The exact word count is tested first, so both indexes exist and extra words are refused. The
  // name is set only when both numbers are good.
  if (words.size() != at + 2 || !ParseNumber(words[at], &code) || !ParseNumber(words[at + 1], value)) return false;
  *name = ItemName(code, item_class);
  return true;
}

// The error of an optional "error N" pair from `at`; false when it is
// something else.
bool ParseErrorPair(const std::vector<Word>& words, size_t at, uint32_t* error_code) {
  // Nothing after `at` is also valid and leaves error_code as it was, so a plain "fail query"
  // keeps the default error 0.
  if (words.size() == at) return true;
  return words.size() == at + 2 && words[at].text == "error" && ParseNumber(words[at + 1], error_code);
}

std::u16string Wide(std::string_view text) { return std::u16string(text.begin(), text.end()); }

LONG SetDword(HKEY key, const char16_t* name, uint32_t value) {
  return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

LONG SetText(HKEY key, const char16_t* name, const std::string& text) {
  const std::u16string wide = Wide(text);
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                        static_cast<DWORD>((wide.size() + 1) * sizeof(char16_t)));
}

// Opens the subkey, or creates it, and hands it to `write`. The key is closed whether `write`
// succeeds or not, so the callback can return early but must not close it itself.
template <typename Write>
bool WriteSubkey(HKEY device, const char16_t* name, Write write) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(device, name, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS) return false;
  const bool written = write(key);
  RegCloseKey(key);
  return written;
}

}  // namespace

// The result is reset first and then filled as lines are read, so after a failure it holds a
// partial device and must not be used. `error` is changed only on failure.
bool ParseDeviceScript(std::string_view text, DeviceScript* device, std::string* error) {
  *device = DeviceScript{};
  std::vector<Tray> trays;
  std::vector<uint32_t> options;
  std::vector<Media> media;
  std::map<std::u16string, std::vector<uint8_t>> raw;
  size_t line_number = 0;
  size_t start = 0;
  // The comparison includes the end of the text, so a last line without a newline is read too. For
  // "a\nb" the starts are 0 and 2, and then 4 ends the loop; an empty text counts as one empty
  // line.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++line_number;
    // Returns false so that each error can be reported and the parse ended in one return
    // statement.
    auto fail = [&](const std::string& what) {
      *error = "line " + std::to_string(line_number) + ": " + what;
      return false;
    };
    std::vector<Word> words;
    std::string split_error;
    if (!SplitLine(line, &words, &split_error)) return fail(split_error);
    // Skipped only after the line was counted, so the numbers in error messages match the text.
    if (words.empty()) continue;
    if (words[0].quoted) return fail("a statement starts with a keyword");
    const std::string& keyword = words[0].text;
    uint32_t number = 0;

    if (keyword == "model") {
      if (words.size() != 2) return fail("model needs one text");
      device->model = words[1].text;
    } else if (keyword == "address") {
      if (words.size() != 2) return fail("address needs one text");
      device->address = words[1].text;
    } else if (keyword == "tray") {
      Tray tray;
      // Keyword, code and pairs always make an even number of words, as in "tray 3 paper 9" with
      // four. This check is what makes words[at + 1] valid in the loop below.
      if (words.size() < 2 || words.size() % 2 != 0 || !ParseNumber(words[1], &tray.code)) {
        return fail("tray needs a code and pairs of paper, type or attribute with a number");
      }
      for (size_t at = 2; at < words.size(); at += 2) {
        // Picks the member that the pair's number goes to; an unknown word gives null and is
        // refused. If a word is repeated within a tray, its last number counts.
        uint32_t* field = words[at].text == "paper"       ? &tray.paper
                          : words[at].text == "type"      ? &tray.type
                          : words[at].text == "attribute" ? &tray.attribute
                                                          : nullptr;
        if (field == nullptr || !ParseNumber(words[at + 1], field)) {
          return fail("tray knows paper, type and attribute, each with a number");
        }
      }
      trays.push_back(tray);
    } else if (keyword == "option") {
      if (words.size() != 2 || !ParseNumber(words[1], &number)) return fail("option needs a code");
      // Option codes add up over several lines. The single-value statements below assign their
      // item directly, so a repeated one replaces the earlier value.
      options.push_back(number);
    } else if (keyword == "memory" || keyword == "memory-type" || keyword == "two-colour") {
      if (words.size() != 2 || !ParseNumber(words[1], &number)) return fail(keyword + " needs a number");
      if (keyword == "memory") {
        device->items[ItemName(11)] = Words({number});
      } else if (keyword == "memory-type") {
        device->items[ItemName(258, kItemClass)] = Words({number});
      } else {
        // Checked before the cast below, which would otherwise turn 256 into 0 without an error.
        if (number > 255) return fail("two-colour is one byte");
        device->items[ItemName(90)] = {static_cast<uint8_t>(number)};
      }
    } else if (keyword == "system-version" || keyword == "emulation-version") {
      std::vector<uint8_t> bytes;
      if (words.size() < 2 || !ParseHexBytes(words, 1, &bytes)) return fail(keyword + " needs bytes in hex");
      device->items[keyword == "system-version" ? ItemName(8) : ItemName(2, kItemClass)] = bytes;
    } else if (keyword == "other") {
      if (words.size() != 2 || !words[1].quoted) return fail("other needs one quoted text");
      std::vector<uint8_t> bytes(words[1].text.begin(), words[1].text.end());
      // The ending zero is part of the item, so "AB" is stored as three bytes.
      bytes.push_back(0);
      device->items[ItemName(259, kItemClass)] = bytes;
    } else if (keyword == "media") {
      Media entry;
      if (words.size() < 3 || !ParseNumber(words[1], &entry.code) || !words[2].quoted) {
        return fail("media needs a code and a quoted name");
      }
      entry.name = words[2].text;
      // Either three words, or exactly five with the charset pair. The count is tested before
      // words[3] and words[4] are read.
      if (words.size() != 3 &&
          (words.size() != 5 || words[3].text != "charset" || !ParseNumber(words[4], &entry.charset))) {
        return fail("media takes only charset N after its name");
      }
      media.push_back(entry);
    } else if (keyword == "item" || keyword == "class-item") {
      std::vector<uint8_t> bytes;
      if (words.size() < 2 || !ParseNumber(words[1], &number) || !ParseHexBytes(words, 2, &bytes)) {
        return fail(keyword + " needs a code and bytes in hex");
      }
      // Kept apart from device->items until the end, so that an explicit item wins wherever it
      // stands in the script.
      raw[ItemName(number, keyword == "item" ? 0 : kItemClass)] = bytes;
    } else if (keyword == "claim" || keyword == "answer") {
      std::u16string name;
      // Both statements have the same form and differ only in the map they fill. Neither requires
      // the item to exist in the script.
      if (!ParseItemValue(words, &name, &number)) return fail(keyword + " needs [class] CODE NUMBER");
      (keyword == "claim" ? device->claims : device->answers)[name] = number;
    } else if (keyword == "leave-error") {
      if (words.size() != 2 || !ParseNumber(words[1], &device->leave_error)) return fail("leave-error needs a number");
    } else if (keyword == "fail") {
      // A bare "fail" gives an empty word and ends in the error message. In the query and class
      // cases ParseErrorPair stores the error number while the condition is tested, which is why
      // class-size needs no body; its word count of 4 makes the number compulsory.
      const std::string what = words.size() >= 2 ? words[1].text : std::string();
      if (what == "connect" && words.size() == 2) {
        device->connect = 0;
      } else if (what == "no-ok" && words.size() == 2) {
        // Shares one field with "fail connect", so if a script has both, the later line decides.
        device->connect = 2;
      } else if (what == "model-name" && words.size() == 2) {
        device->model_name_fails = true;
      } else if (what == "query" && ParseErrorPair(words, 2, &device->query_error)) {
        device->query_fails = true;
      } else if (what == "class-query" && ParseErrorPair(words, 2, &device->class_query_error)) {
        device->class_query_fails = true;
      } else if (what == "class-size" && words.size() == 4 && ParseErrorPair(words, 2, &device->class_size_error)) {
      } else {
        return fail(
            "fail knows connect, no-ok, model-name, query [error N], class-query [error N] and "
            "class-size error N");
      }
    } else {
      return fail("unknown statement \"" + keyword + "\"");
    }
  }

  // Without a tray statement these items are left out altogether instead of being stored empty, so
  // a request for them finds nothing.
  if (!trays.empty()) {
    std::vector<uint32_t> codes, papers, types, attributes;
    for (const Tray& tray : trays) {
      codes.push_back(tray.code);
      papers.push_back(tray.paper);
      types.push_back(tray.type);
      attributes.push_back(tray.attribute);
    }
    // The four items are parallel arrays in script order. "tray 1 paper 9" followed by "tray 2"
    // gives the codes 1, 2 and the papers 9, 0.
    device->items[ItemName(1)] = Words(codes);
    device->items[ItemName(20)] = Words(papers);
    device->items[ItemName(21)] = Words(types);
    device->items[ItemName(23)] = Words(attributes);
  }
  if (!options.empty()) device->items[ItemName(2)] = Words(options);
  if (!media.empty()) {
    std::vector<uint32_t> codes, charsets;
    std::vector<uint8_t> names;
    for (const Media& entry : media) {
      codes.push_back(entry.code);
      charsets.push_back(entry.charset);
      // Names follow each other, each closed by a zero, so "A" and "BC" take five bytes. A reader
      // pairs them with the codes by order, not by offset.
      names.insert(names.end(), entry.name.begin(), entry.name.end());
      names.push_back(0);
    }
    device->items[ItemName(80)] = Words(codes);
    device->items[ItemName(81)] = Words(codes);
    device->items[ItemName(82)] = names;
    device->items[ItemName(83)] = Words(charsets);
  }
  // Runs after the generated items are in place, so an item statement for code 1 replaces the list
  // built from the trays.
  for (auto& [name, bytes] : raw) device->items[name] = bytes;
  for (const auto& [name, bytes] : device->items) {
    // Trays, options and media can grow past the limit over many lines, so the size is tested on
    // the finished items. No single line is to blame, and the message names none.
    if (bytes.size() > kMaxItemBytes) {
      *error = "an item holds more than " + std::to_string(kMaxItemBytes) + " bytes";
      return false;
    }
  }
  return true;
}

bool RemoveScriptedDevice(std::u16string_view printer) {
  const std::u16string path = DeviceKeyPath(printer);
  HKEY key = nullptr;
  // A key that cannot be opened counts as no device.
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return true;
  // RegDeleteKeyW does not delete a key that still has subkeys, so these go first. Their results
  // are not looked at: one may be missing, and one that remains makes the last delete fail.
  for (const char16_t* subkey : {kItemsKey, kClaimsKey, kAnswersKey}) RegDeleteKeyW(key, subkey);
  RegCloseKey(key);
  return RegDeleteKeyW(HKEY_LOCAL_MACHINE, path.c_str()) == ERROR_SUCCESS;
}

bool WriteScriptedDevice(std::u16string_view printer, const DeviceScript& device) {
  // Starting from nothing keeps old values from showing through, such as a model name that the new
  // script no longer gives.
  if (!RemoveScriptedDevice(printer)) return false;
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, DeviceKeyPath(printer).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return false;
  bool written = true;
  // One failed write makes the result false for good, but the other switches are still written.
  auto check = [&written](LONG status) { written = written && status == ERROR_SUCCESS; };
  // A model or address the script does not give is left out, and the manager's lookup of it then
  // fails.
  if (device.model) check(SetText(key, u"ModelName", *device.model));
  if (device.address) check(SetText(key, u"Address", *device.address));
  // Written for every device, even with the default 1, because the manager refuses a printer
  // without this value.
  check(SetDword(key, u"Connect", device.connect));
  check(SetDword(key, u"ModelNameFails", device.model_name_fails ? 1 : 0));
  check(SetDword(key, u"QueryFails", device.query_fails ? 1 : 0));
  check(SetDword(key, u"QueryError", device.query_error));
  check(SetDword(key, u"ClassQueryFails", device.class_query_fails ? 1 : 0));
  check(SetDword(key, u"ClassQueryError", device.class_query_error));
  check(SetDword(key, u"ClassSizeError", device.class_size_error));
  check(SetDword(key, u"LeaveError", device.leave_error));
  // Once a write has failed, the subkeys are skipped. What was already stored stays there, so a
  // false result can leave a partial device behind.
  written = written && WriteSubkey(key, kItemsKey, [&](HKEY items) {
              for (const auto& [name, bytes] : device.items) {
                if (RegSetValueExW(items, name.c_str(), 0, REG_BINARY, bytes.data(),
                                   static_cast<DWORD>(bytes.size())) != ERROR_SUCCESS)
                  return false;
              }
              return true;
            });
  // The pairs hold addresses, so the maps are not copied.
  for (const auto& entry : {std::pair{kClaimsKey, &device.claims}, std::pair{kAnswersKey, &device.answers}}) {
    const auto* values = entry.second;
    written = written && WriteSubkey(key, entry.first, [&](HKEY numbers) {
                for (const auto& [name, value] : *values) {
                  if (SetDword(numbers, name.c_str(), value) != ERROR_SUCCESS) return false;
                }
                return true;
              });
  }
  RegCloseKey(key);
  return written;
}

// Call this with no connection open: LiveConnections starts again from 0, and closing an older
// connection afterwards would wrap it to 0xFFFFFFFF.
void ClearManagerRecords() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRootKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
  // These names must match the ones bidi_manager.cpp records under; a new record has to be added
  // here too, or it lives on after the clearing. A name not recorded yet is no problem, as the
  // result of the delete is ignored.
  for (const char16_t* name : {u"InitializeCalls", u"OpenPrinterCalls", u"ClosePrinterCalls", u"ModelNameCalls",
                               u"AddressCalls", u"LiveConnections", u"LastPrinter", u"QueryFlags", u"ItemsAsked"}) {
    RegDeleteValueW(key, name);
  }
  RegCloseKey(key);
}

}  // namespace tqdx_bidi
