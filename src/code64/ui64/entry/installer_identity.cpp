// The installer's identity keys: each key of the printer's section is read
// once, applied when its value passes its check, and removed whatever its
// value, so that a second pass over the same ini changes nothing.
#include "code64/ui64/entry/installer_identity.h"

#include <cstring>
#include <string>
#include <vector>

#include "code64/common/core/ini_access.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/store/job_control_host.h"
#include "code64/common/core/job_items.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/store/driver_files.h"
#include "code64/common/core/text_convert.h"
#include "code64/common/model/description_reader.h"
#include "code64/common/store/printer_data_store.h"
#include "code64/common/store/user_codes.h"
#include "item_numbers.h"

namespace {

// Keys of the printer's section and the buffer each is read with
// (characters, terminator included).
constexpr char16_t kSetUserCode[] = u"SetUserCode";
constexpr char16_t kSetUserId[] = u"SetUserID";
constexpr char16_t kSetOwnerId[] = u"SetOwnerID";
constexpr char16_t kSetNetworkKey[] = u"SetAuthenticationNetworkKey";
constexpr char16_t kSetSecureMode[] = u"SetAuthenticationSecureMode";
constexpr char16_t kSetAuthUserName[] = u"SetAuthenticationUserName";
constexpr char16_t kSetAuthMode[] = u"SetAuthenticationMode";
constexpr DWORD kUserCodeChars = 9;
constexpr DWORD kUserIdChars = 10;
constexpr DWORD kOwnerIdChars = 18;
constexpr DWORD kNetworkKeyChars = 34;
constexpr DWORD kModeChars = 3;
constexpr DWORD kAuthUserNameChars = 130;

// Longest accepted values, in bytes of their 8-bit form.
constexpr size_t kUserIdBytes = 8;
constexpr size_t kOwnerIdBytes = 16;
constexpr size_t kNetworkKeyBytes = 32;
constexpr size_t kAuthUserNameBytes = 128;

// Job-item mask bits of the values pushed to the plug-in.
constexpr uint32_t kMaskUserCode = 0x1;
constexpr uint32_t kMaskOwner = 0x2;
constexpr uint32_t kMaskUserId = 0x8;
constexpr uint32_t kMaskAuthUserName = 0x800;
constexpr uint32_t kMaskNetworkKey = 0x2000;
// The plug-in's code of the authentication user name.
constexpr int32_t kAuthUserNameCode = 9;

constexpr char16_t kKeep[] = u"*";

// A key of the section; `present` tells an absent key from an empty one.
struct KeyValue {
  std::u16string text;
  bool present;
};

KeyValue ReadKey(const WCHAR* ini, const WCHAR* section, const WCHAR* key, DWORD chars, const WCHAR* fallback) {
  // A default no ini value can hold tells an absent key.
  static constexpr char16_t kAbsent[] = u"\x01";
  std::vector<WCHAR> buffer(chars, 0);
  ReadIniString(section, key, kAbsent, buffer.data(), chars, ini);
  const std::u16string text = buffer.data();
  if (text == kAbsent) return {fallback, false};
  return {text, true};
}

void RemoveKey(const WCHAR* ini, const WCHAR* section, const WCHAR* key) { WriteIniString(section, key, nullptr, ini); }

// The 8-bit form of a value in the ANSI code page (long enough for any
// value of the buffers above).
std::string AnsiForm(const std::u16string& text) {
  std::vector<char> buffer(text.size() * 4 + 1, 0);
  ConvertWideToAnsi(buffer.data(), text.c_str(), static_cast<int>(buffer.size() - 1));
  return buffer.data();
}
bool IsDigits(const std::u16string& text) { return !text.empty() && IsDecimalString(AnsiForm(text).c_str()) != 0; }
// 1 to `bytes` ASCII letters or digits.
bool IsAlphanumeric(const std::u16string& text, size_t bytes) {
  const std::string ansi = AnsiForm(text);
  if (ansi.empty() || ansi.size() > bytes) return false;
  for (const char16_t c : text) {
    if (c > 0x7F) return false;
  }
  return IsAlphanumericString(ansi.c_str()) != 0;
}
// "0" or "1".
bool IsSwitchValue(const std::u16string& text) { return text == u"0" || text == u"1"; }

void WriteToPrinterData(DriverContext* context, ItemNumber item) {
  WriteFieldToPrinterData(context->printer, context, FindItem(context, item));
}

// The user code goes to the plug-in, printer data and the printer's stored
// values.
void PushUserCode(DriverContext* context) {
  WriteJobItemsToPlugin(context, kMaskUserCode);
  SaveJobItemsToPrinterData(context, kMaskUserCode);
  WriteToPrinterData(context, items::tdmLogCodeUse);
  WriteToPrinterData(context, items::tdmLogCode);
}

}  // namespace

int32_t ImportInstallUserCode(const WCHAR* ini, const WCHAR* section, int32_t* given, DriverContext* context) {
  if (given != nullptr) *given = 0;
  if (context == nullptr || context->state == nullptr || context->devmode == nullptr) return 1;
  context->state->install.user_code_from_installer = 0;
  if (ini == nullptr || section == nullptr) return 1;

  // The read keeps the first 8 characters of a longer value.
  const KeyValue value = ReadKey(ini, section, kSetUserCode, kUserCodeChars, kKeep);
  int32_t decided = 0;
  if (!value.present || value.text == kKeep) {
    SetItemValue(context, items::tdmPrintLog, 0);
  } else if (value.text.empty()) {
    SaveUserCode(context, kSaveUserCodeResetOnly);
    SetItemValue(context, items::tdmLogCodeUse, 0);
    SetItemValue(context, items::tdmUserCodeFIX, 0);
    SetItemTextByNumber(context, items::tdmLogCode, u"");
    SetItemTextByNumber(context, items::tdmUserCode, u"");
    PushUserCode(context);
    decided = 1;
    context->state->install.user_code_from_installer = 1;
    SetItemValue(context, items::tdmPrintLog, 0);
  } else if (!IsDigits(value.text)) {
    decided = 1;
    SetItemValue(context, items::tdmPrintLog, 0);
  } else {
    SetItemValue(context, items::tdmLogCodeUse, 1);
    SetItemTextByNumber(context, items::tdmLogCode, value.text.c_str());
    SetItemTextByNumber(context, items::tdmUserCode, value.text.c_str());
    PushUserCode(context);
    decided = 1;
    context->state->install.user_code_from_installer = 1;
    SetItemValue(context, items::tdmPrintLog, 1);
  }
  RemoveKey(ini, section, kSetUserCode);
  if (given != nullptr) *given = decided;
  return 1;
}

int32_t ImportUserIdentity(const WCHAR* ini, const WCHAR* section, DriverContext* context) {
  if (context == nullptr || context->state == nullptr || context->devmode == nullptr || ini == nullptr ||
      section == nullptr)
    return 0;
  uint32_t mask = 0;
  bool by_value = false;
  uint8_t auth = 0;
  int32_t answer = 0;

  const KeyValue user_id = ReadKey(ini, section, kSetUserId, kUserIdChars, u"");
  if (!user_id.text.empty()) {
    answer = 1;
    if (IsAlphanumeric(user_id.text, kUserIdBytes)) {
      SetItemTextByNumber(context, items::tdmUserID, user_id.text.c_str());
      mask |= kMaskUserId;
    }
  }
  RemoveKey(ini, section, kSetUserId);

  const KeyValue owner = ReadKey(ini, section, kSetOwnerId, kOwnerIdChars, u"");
  if (!owner.text.empty()) {
    answer = 1;
    if (AnsiForm(owner.text).size() <= kOwnerIdBytes) {
      SetItemTextByNumber(context, items::tdmOwnerName, owner.text.c_str());
      mask |= kMaskOwner;
    }
  }
  RemoveKey(ini, section, kSetOwnerId);

  if (IsFeatureGroupEnabled(context, 0, 0) != 0) {
    // An accepted network key switches the secure mode and the
    // authentication mode on; their own keys are then dropped unread. A
    // refused key changes nothing: the modes stay as they were and their
    // own keys still apply.
    const KeyValue key = ReadKey(ini, section, kSetNetworkKey, kNetworkKeyChars, kKeep);
    if (key.text != kKeep) {
      bool accepted = false;
      if (key.text.empty()) {
        SetItemTextByNumber(context, items::wdmAuthenticationNetworkKey, u"");
        mask |= kMaskNetworkKey;
        auth |= kAuthModeSet | kAuthSecureModeSet | kAuthNetworkKeyGiven | kAuthNetworkKeyCleared;
        accepted = true;
      } else if (IsAlphanumeric(key.text, kNetworkKeyBytes)) {
        SetItemTextByNumber(context, items::wdmAuthenticationNetworkKey, key.text.c_str());
        mask |= kMaskNetworkKey;
        auth |= kAuthModeSet | kAuthSecureModeSet | kAuthNetworkKeyGiven;
        accepted = true;
      }
      answer = 1;
      if (accepted) {
        SetItemValue(context, items::tdmPrnFuncAuthenticationSecureMode, 1);
        RemoveKey(ini, section, kSetSecureMode);
        SetItemValue(context, items::tdmPrnFuncAuthenticationMode, 1);
        RemoveKey(ini, section, kSetAuthMode);
      }
    }
    // The key is a secret: its text is overwritten before the key goes.
    WriteIniString(section, kSetNetworkKey, u" ", ini);
    RemoveKey(ini, section, kSetNetworkKey);

    const KeyValue secure = ReadKey(ini, section, kSetSecureMode, kModeChars, kKeep);
    if (secure.text != kKeep) {
      if (secure.text.empty()) {
        SetItemValue(context, items::tdmPrnFuncAuthenticationSecureMode, 0);
        auth |= kAuthModeSet | kAuthSecureModeSet;
      } else if (IsSwitchValue(secure.text)) {
        SetItemValue(context, items::tdmPrnFuncAuthenticationSecureMode, secure.text == u"1" ? 1 : 0);
        by_value = true;
        auth |= kAuthModeSet | kAuthSecureModeSet;
      }
      answer = 1;
      // A refused secure mode leaves the authentication mode alone.
      if ((auth & kAuthSecureModeSet) != 0) {
        SetItemValue(context, items::tdmPrnFuncAuthenticationMode, 1);
        RemoveKey(ini, section, kSetAuthMode);
      }
    }
    RemoveKey(ini, section, kSetSecureMode);

    const KeyValue name = ReadKey(ini, section, kSetAuthUserName, kAuthUserNameChars, kKeep);
    if (name.text != kKeep) {
      if (name.text.empty()) {
        SetItemTextByNumber(context, items::wdmAuthenticationUserName, u"");
        mask |= kMaskAuthUserName;
        auth |= kAuthModeSet | kAuthUserNameGiven | kAuthUserNameCleared;
      } else if (IsAlphanumeric(name.text, kAuthUserNameBytes)) {
        SetItemTextByNumber(context, items::wdmAuthenticationUserName, name.text.c_str());
        mask |= kMaskAuthUserName;
        auth |= kAuthModeSet | kAuthUserNameGiven;
      }
      answer = 1;
      // A refused user name leaves the authentication mode alone.
      if ((auth & kAuthUserNameGiven) != 0) {
        SetItemValue(context, items::tdmPrnFuncAuthenticationMode, 1);
        RemoveKey(ini, section, kSetAuthMode);
      }
    }
    RemoveKey(ini, section, kSetAuthUserName);

    const KeyValue mode = ReadKey(ini, section, kSetAuthMode, kModeChars, kKeep);
    if (mode.text != kKeep) {
      if (mode.text.empty()) {
        SetItemValue(context, items::tdmPrnFuncAuthenticationMode, 0);
        auth |= kAuthModeSet;
      } else if (IsSwitchValue(mode.text)) {
        SetItemValue(context, items::tdmPrnFuncAuthenticationMode, mode.text == u"1" ? 1 : 0);
        by_value = true;
        auth |= kAuthModeSet;
      }
      answer = 1;
    }
    RemoveKey(ini, section, kSetAuthMode);
  }
  context->state->install.imported_auth_mask = auth;

  if (mask != 0 || by_value) {
    if (mask != 0) {
      // A cleared network key is pushed empty on its own; a cleared user
      // name is dropped by the plug-in rather than overwritten.
      if ((auth & kAuthNetworkKeyCleared) != 0) {
        mask &= ~kMaskNetworkKey;
        SetItemTextByNumber(context, items::wdmAuthenticationNetworkKey, u"");
        WriteJobItemsToPlugin(context, kMaskNetworkKey);
      }
      if ((auth & kAuthUserNameCleared) != 0) {
        mask &= ~kMaskAuthUserName;
        DeleteJobControlValue(context, kAuthUserNameCode);
      }
      WriteJobItemsToPlugin(context, mask);
      SaveJobItemsToPrinterData(context, mask);
    }
    ClearReadOnlyAttribute(ini);
    WriteDrvInstSet(ini, section, 1);
  }
  return answer;
}
