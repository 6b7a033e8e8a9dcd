// The registry: typed values, case-insensitive names that keep their first
// spelling, buffer sizes, errors, deletion under open handles, enumeration,
// the HKEY_CLASSES_ROOT alias and persistence shared with other processes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "machine_root_fixture.h"
#include "platform/base/text.h"
#include "platform/registry/registry.h"

namespace {

using namespace std::string_literals;

// Each test makes its keys through Create, fills them mostly through SetSz, and reads key lists
// back through SubKeys. The helpers record failures without stopping the test. Handles are not
// tracked here, so a test closes the ones it opens.
class RegistryTest : public tqdx::test::MachineRootTest {
 protected:
  // Answers an open handle with full access, which the caller must close. The check is an EXPECT
  // because gtest's ASSERT macros return without a value and cannot stand in a function that
  // returns one. After a failed create the test therefore goes on with whatever is in `key`.
  HKEY Create(HKEY parent, const char16_t* path) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(parent, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    return key;
  }

  // The size is in bytes and counts the terminator, which c_str() guarantees is there. The text
  // "22" is thus stored as (2 + 1) * 2 = 6 bytes, the figure the key info test expects as the
  // longest data.
  static LONG SetSz(HKEY key, const char16_t* name, const std::u16string& text) {
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
  }

  static std::vector<std::u16string> SubKeys(HKEY key) {
    std::vector<std::u16string> names;
    // Counts up until the registry refuses an index. Running out of items is the expected end;
    // another error is recorded as a failure and ends the loop as well, so a broken handle cannot
    // make it spin.
    for (DWORD i = 0;; ++i) {
      WCHAR name[256];
      // Set anew on each pass, because the call replaces the capacity with the length of the name
      // it wrote. 256 leaves room for a name of 255 characters and its terminator.
      DWORD size = 256;
      LONG status = RegEnumKeyExW(key, i, name, &size, nullptr, nullptr, nullptr, nullptr);
      if (status != ERROR_SUCCESS) {
        EXPECT_EQ(status, ERROR_NO_MORE_ITEMS);
        break;
      }
      names.emplace_back(name, size);
    }
    return names;
  }
};

TEST_F(RegistryTest, TypedValuesRoundTrip) {
  const DWORD dword = 0x12345678;
  const ULONGLONG qword = 0x0102030405060708ull;
  // The s suffix keeps the written \0 as part of the string, so size() counts it. These 8
  // characters and the terminator make 9 units, or 18 bytes, and the case stores exactly those
  // bytes. Without the suffix the literal would end at the first null, which would also cut the
  // multi-string below to "one".
  const std::u16string text = u"C:\\_tqdx\0"s;
  const std::u16string multi = u"one\0two\0\0"s;
  const std::vector<BYTE> binary = {0, 1, 0xFF, 0, 0x80};
  struct Case {
    const char16_t* name;
    DWORD type;
    std::vector<BYTE> bytes;
  };
  auto bytes_of = [](const void* p, size_t n) {
    const auto* b = static_cast<const BYTE*>(p);
    return std::vector<BYTE>(b, b + n);
  };
  // Each case is written and read back as raw bytes, so that no type gets its data altered on the
  // way. "Nothing" has zero bytes, and must still come back as an existing value with its type.
  // The default value is "default" plus its terminator, 8 units or 16 bytes, which is also the
  // size checked at the end.
  const Case cases[] = {
      {u"Text", REG_SZ, bytes_of(text.data(), text.size() * 2)},
      {u"Expand", REG_EXPAND_SZ, bytes_of(text.data(), text.size() * 2)},
      {u"Multi", REG_MULTI_SZ, bytes_of(multi.data(), multi.size() * 2)},
      {u"Number", REG_DWORD, bytes_of(&dword, 4)},
      {u"Big", REG_QWORD, bytes_of(&qword, 8)},
      {u"Blob", REG_BINARY, binary},
      {u"Nothing", REG_BINARY, {}},
      {nullptr, REG_SZ, bytes_of(u"default", 16)},  // the key's default value
  };
  HKEY key = Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\ORVEX\\TqdxDrv");
  for (const auto& c : cases) {
    ASSERT_EQ(RegSetValueExW(key, c.name, 0, c.type, c.bytes.data(), static_cast<DWORD>(c.bytes.size())),
              ERROR_SUCCESS);
  }
  // Closing and opening again with KEY_READ makes the reads go through a new handle, so they
  // depend on what the key holds rather than on the handle that wrote it.
  ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);

  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\ORVEX\\TqdxDrv", 0, KEY_READ, &key), ERROR_SUCCESS);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name == nullptr ? "(default)" : standin::Utf16ToUtf8(c.name));
    // A type that no case uses, so the check below passes only if the call really wrote the type.
    DWORD type = 99;
    DWORD size = 0;
    ASSERT_EQ(RegQueryValueExW(key, c.name, nullptr, &type, nullptr, &size), ERROR_SUCCESS);  // size only
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(size, c.bytes.size());
    // The filler shows up in the comparison if the call reports more bytes than it wrote. 64 is
    // above the largest case of 18 bytes, and `size` goes in as the capacity and comes back as the
    // stored length.
    std::vector<BYTE> data(64, 0xCC);
    size = static_cast<DWORD>(data.size());
    ASSERT_EQ(RegQueryValueExW(key, c.name, nullptr, &type, data.data(), &size), ERROR_SUCCESS);
    EXPECT_EQ(std::vector<BYTE>(data.begin(), data.begin() + size), c.bytes);
  }
  // The empty name is the default value too.
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExW(key, u"", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 16u);
  RegCloseKey(key);
}

TEST_F(RegistryTest, NamesCompareWithoutCaseAndKeepTheirFirstSpelling) {
  HKEY key = Create(HKEY_CURRENT_USER, u"Software\\Orvex\\MixedCase");
  // The two spellings differ in the case of an accented letter too, so the comparison has to fold
  // more than ASCII. The second set replaces the data, "first" by "second", but leaves the name as
  // first spelt. A plain byte comparison would give two values, and the enumeration at index 1
  // would then succeed.
  ASSERT_EQ(SetSz(key, u"Value\u00e9", u"first"), ERROR_SUCCESS);
  ASSERT_EQ(SetSz(key, u"VALUE\u00c9", u"second"), ERROR_SUCCESS);
  RegCloseKey(key);

  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\ORVEX\\mixedcase", 0, nullptr, 0, KEY_READ, nullptr, &key,
                            &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
  WCHAR name[32];
  DWORD name_size = 32;
  WCHAR data[32];
  DWORD data_size = sizeof data;
  DWORD type = 0;
  ASSERT_EQ(RegEnumValueW(key, 0, name, &name_size, nullptr, &type, reinterpret_cast<BYTE*>(data), &data_size),
            ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name, name_size), u"Value\u00e9");
  EXPECT_EQ(std::u16string(data), u"second");
  EXPECT_EQ(RegEnumValueW(key, 1, name, &name_size, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  RegCloseKey(key);

  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"software\\orvex", 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_EQ(SubKeys(key), std::vector<std::u16string>{u"MixedCase"});
  RegCloseKey(key);
  // The hives are separate.
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Orvex", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  // `key` still held the closed handle from above, so null here shows that a failed open
  // overwrites its output.
  EXPECT_EQ(key, nullptr);
}

TEST_F(RegistryTest, ShortBuffersAndBadArgumentsGiveWindowsErrors) {
  HKEY key = Create(HKEY_LOCAL_MACHINE, u"Software\\Sizes");
  const BYTE five[5] = {1, 2, 3, 4, 5};
  ASSERT_EQ(RegSetValueExW(key, u"Five", 0, REG_BINARY, five, 5), ERROR_SUCCESS);
  struct Case {
    DWORD buffer_size;
    LONG status;
    DWORD size_after;
  };
  // The size comes back as 5 in every case: as the size needed when the buffer is short, and as
  // the size written when it is not. A capacity of 0 with a real buffer is still a short buffer;
  // only a null data pointer makes the call a plain size query that succeeds.
  const Case cases[] = {{4, ERROR_MORE_DATA, 5}, {0, ERROR_MORE_DATA, 5}, {5, ERROR_SUCCESS, 5}, {64, ERROR_SUCCESS, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.buffer_size);
    BYTE data[64] = {};
    DWORD size = c.buffer_size;
    EXPECT_EQ(RegQueryValueExW(key, u"five", nullptr, nullptr, data, &size), c.status);
    EXPECT_EQ(size, c.size_after);
  }
  BYTE data[8];
  DWORD size = sizeof data;
  EXPECT_EQ(RegQueryValueExW(key, u"Missing", nullptr, nullptr, data, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegQueryValueExW(key, u"Five", nullptr, nullptr, data, nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegDeleteValueW(key, u"Missing"), ERROR_FILE_NOT_FOUND);

  // Enumeration with a short name buffer, and past the end.
  WCHAR name[4];
  // "Five" needs 4 characters and a terminator, so a buffer of 4 is one short. With 5 below the
  // name fits, and the error then comes from the data, which has 5 bytes for a buffer of 2.
  DWORD name_size = 4;
  EXPECT_EQ(RegEnumValueW(key, 0, name, &name_size, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  name_size = 5;
  size = 2;
  WCHAR full_name[5];
  EXPECT_EQ(RegEnumValueW(key, 0, full_name, &name_size, nullptr, nullptr, data, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 5u);

  // A read-only handle cannot write; a stale or foreign handle is refused.
  HKEY read_only = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Sizes", 0, KEY_READ, &read_only), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExW(read_only, u"x", 0, REG_BINARY, five, 1), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegCreateKeyExW(read_only, u"Sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_ACCESS_DENIED);
  RegCloseKey(read_only);
  // The size query succeeds on an open handle, so the error here can only come from the handle
  // having been closed. Closing it a second time must be refused in the same way.
  EXPECT_EQ(RegQueryValueExW(read_only, u"Five", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(read_only), ERROR_INVALID_HANDLE);
  // The address of a local variable is a readable pointer that the registry never gave out. It
  // must be refused as a handle.
  int not_a_key = 0;
  EXPECT_EQ(RegOpenKeyW(reinterpret_cast<HKEY>(&not_a_key), u"x", &key), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Missing", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  // Closing a predefined key succeeds and leaves it usable: the next call still gets as far as
  // judging the name. That name has 256 characters, one more than the 255 a key name may have.
  EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
  EXPECT_EQ(RegCreateKeyW(HKEY_LOCAL_MACHINE, (u"Software\\" + std::u16string(256, u'k')).c_str(), &key),
            ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryTest, DeletingKeys) {
  HKEY parent = Create(HKEY_LOCAL_MACHINE, u"Software\\Del\\Parent");
  HKEY child = Create(parent, u"Child");
  ASSERT_EQ(SetSz(child, u"v", u"x"), ERROR_SUCCESS);

  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\Del\\Parent"), ERROR_ACCESS_DENIED);  // has a sub key
  EXPECT_EQ(RegDeleteKeyW(parent, u"Missing"), ERROR_FILE_NOT_FOUND);
  // Deletes through another spelling while `child` is still open, which sets up the checks on the
  // orphaned handle below.
  EXPECT_EQ(RegDeleteKeyW(parent, u"CHILD"), ERROR_SUCCESS);

  // The open handle of the deleted key answers ERROR_KEY_DELETED, even once
  // a key of that name exists again.
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExW(child, u"v", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
  EXPECT_EQ(SetSz(child, u"v", u"y"), ERROR_KEY_DELETED);
  // The new key starts empty: "v" is missing from it, although the deleted key of that name had
  // it.
  HKEY again = Create(parent, u"Child");
  EXPECT_EQ(RegQueryValueExW(again, u"v", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  // Arguments are judged before the state of the key, so a null name buffer gives
  // ERROR_INVALID_PARAMETER even on a deleted key. With a proper buffer the same handle answers
  // ERROR_KEY_DELETED.
  EXPECT_EQ(RegEnumKeyExW(child, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_PARAMETER);
  WCHAR name[8];
  DWORD name_size = 8;
  EXPECT_EQ(RegEnumKeyExW(child, 0, name, &name_size, nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
  EXPECT_EQ(RegCloseKey(child), ERROR_SUCCESS);

  // An empty sub key deletes the key of the handle; predefined keys stay.
  EXPECT_EQ(RegDeleteKeyW(again, u""), ERROR_SUCCESS);
  EXPECT_EQ(SubKeys(parent), std::vector<std::u16string>{});
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u""), ERROR_ACCESS_DENIED);
  RegCloseKey(again);
  RegCloseKey(parent);
}

TEST_F(RegistryTest, EnumeratesKeysAndValuesAndReportsKeyInfo) {
  HKEY key = Create(HKEY_LOCAL_MACHINE, u"Software\\Enum");
  // Names that a host file name could not hold as they are.
  for (const char16_t* name : {u"beta", u"Alpha", u"gamma/delta", u"..", u".", u"%values", u"ZETA"}) {
    HKEY sub = Create(key, name);
    RegCloseKey(sub);
  }
  // Sub keys come back sorted by name without regard to case, not in the order of their creation.
  // An order by character code would put "ZETA" before "beta", as capitals come first there.
  EXPECT_EQ(SubKeys(key),
            (std::vector<std::u16string>{u"%values", u".", u"..", u"Alpha", u"beta", u"gamma/delta", u"ZETA"}));
  ASSERT_EQ(SetSz(key, u"second", u"22"), ERROR_SUCCESS);
  ASSERT_EQ(SetSz(key, u"first-longer-name", u"1"), ERROR_SUCCESS);

  WCHAR name[4];
  DWORD name_size = 4;
  // Index 3 is "Alpha" in the sorted list, which needs 6 units with its terminator. The seven keys
  // have the indexes 0 to 6, so 7 is the first one past the end.
  EXPECT_EQ(RegEnumKeyExW(key, 3, name, &name_size, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  name_size = 4;
  EXPECT_EQ(RegEnumKeyExW(key, 7, name, &name_size, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

  DWORD sub_keys = 0, longest_key = 0, values = 0, longest_name = 0, longest_data = 0;
  FILETIME time{};
  ASSERT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &sub_keys, &longest_key, nullptr, &values, &longest_name,
                             &longest_data, nullptr, &time),
            ERROR_SUCCESS);
  EXPECT_EQ(sub_keys, 7u);
  // Name lengths are in characters without the terminator: 11 for "gamma/delta" and 17 for
  // "first-longer-name". Data lengths are in bytes as stored, so "22" counts 6 with its
  // terminator. The longest name and the longest data belong to different values, so each maximum
  // has to be taken by itself.
  EXPECT_EQ(longest_key, 11u);
  EXPECT_EQ(values, 2u);
  EXPECT_EQ(longest_name, 17u);
  EXPECT_EQ(longest_data, 6u);
  EXPECT_NE(time.dwHighDateTime, 0u);

  // A key named ".." is a key, not a way out of its parent.
  HKEY dots = nullptr;
  ASSERT_EQ(RegOpenKeyExW(key, u"..", 0, KEY_READ, &dots), ERROR_SUCCESS);
  // The key is empty. Had the name been followed as a path to the parent folder, other keys would
  // be listed here.
  EXPECT_EQ(SubKeys(dots), std::vector<std::u16string>{});
  RegCloseKey(dots);
  RegCloseKey(key);
}

// A value set again as it is stored still moves the key's last write time,
// as any set does.
TEST_F(RegistryTest, SettingAValueAsStoredMovesTheKeysLastWriteTime) {
  HKEY key = Create(HKEY_LOCAL_MACHINE, u"Software\\Stamped");
  ASSERT_EQ(SetSz(key, u"name", u"same"), ERROR_SUCCESS);
  // Joins the two halves of the FILETIME into one number, since the low half alone wraps about
  // every seven minutes and could not be compared.
  auto last_write = [&] {
    FILETIME time{};
    EXPECT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, &time),
              ERROR_SUCCESS);
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  };
  // Every file and folder of the registry dated back a year.
  const auto year_ago = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 365);
  // Dating the files back saves waiting for the clock to move. It works only because the key's
  // time follows these files: if it did not, `old_time` would be recent and the check after the
  // second set would fail. That check asks for 300 days of the year, far more than rounding or a
  // clock step would explain.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root() + "/registry")) {
    std::filesystem::last_write_time(entry.path(), year_ago);
  }
  const uint64_t old_time = last_write();
  ASSERT_EQ(SetSz(key, u"name", u"same"), ERROR_SUCCESS);
  // FILETIME counts 100 ns units: a day is 864e9 of them.
  EXPECT_GT(last_write(), old_time + 864000000000ULL * 300);
  WCHAR text[8];
  DWORD size = sizeof text;
  EXPECT_EQ(RegQueryValueExW(key, u"name", nullptr, nullptr, reinterpret_cast<LPBYTE>(text), &size), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(text), u"same");
  RegCloseKey(key);
}

TEST_F(RegistryTest, ClassesRootIsMachineSoftwareClasses) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyW(HKEY_CLASSES_ROOT, u"CLSID\\{1234}\\InprocServer32", &key), ERROR_SUCCESS);
  ASSERT_EQ(SetSz(key, nullptr, u"C:\\Windows\\system32\\x.dll"), ERROR_SUCCESS);
  RegCloseKey(key);
  // Reads through HKEY_LOCAL_MACHINE what was written through the alias, with "clsid" in another
  // case. The later enumeration still gives "CLSID", as it was first spelt.
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Classes\\clsid\\{1234}\\InprocServer32", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  WCHAR text[64];
  DWORD size = sizeof text;
  ASSERT_EQ(RegQueryValueExW(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(text), u"C:\\Windows\\system32\\x.dll");
  RegCloseKey(key);
  HKEY same = nullptr;
  // Opening a predefined key with no sub key hands back the same predefined handle, so there is
  // nothing to close.
  ASSERT_EQ(RegOpenKeyW(HKEY_CLASSES_ROOT, nullptr, &same), ERROR_SUCCESS);
  EXPECT_EQ(same, HKEY_CLASSES_ROOT);
  EXPECT_EQ(SubKeys(HKEY_CLASSES_ROOT), std::vector<std::u16string>{u"CLSID"});
}

TEST_F(RegistryTest, OtherProcessesSeeTheSameRegistry) {
  HKEY key = Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\ORVEX\\TqdxDrv");
  ASSERT_EQ(SetSz(key, u"_TQDXDirectory", u"C:\\_tqdx"), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(tqdx::test::RunPeer("registry-expect-sz 'software\\orvex\\tqdxdrv' _tqdxdirectory 'C:\\_tqdx'"), 0);
  // A differing text gives exit code 4, which shows that the 0 above stands for a real match and
  // is not the answer to just any text.
  EXPECT_EQ(tqdx::test::RunPeer("registry-expect-sz 'software\\orvex\\tqdxdrv' _tqdxdirectory other"), 4);

  // Two processes writing values into one key at once lose none.
  const int first = tqdx::test::StartPeer("registry-set-dwords 'Software\\Shared' a 50");
  const int second = tqdx::test::StartPeer("registry-set-dwords 'Software\\Shared' b 50");
  ASSERT_EQ(tqdx::test::WaitPeer(first), 0);
  ASSERT_EQ(tqdx::test::WaitPeer(second), 0);
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Shared", 0, KEY_READ, &key), ERROR_SUCCESS);
  for (const char* prefix : {"a", "b"}) {
    for (DWORD i = 0; i < 50; ++i) {
      std::u16string name = standin::Utf8ToUtf16(prefix + std::to_string(i));
      DWORD value = 0;
      DWORD size = sizeof value;
      ASSERT_EQ(RegQueryValueExW(key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
                ERROR_SUCCESS)
          << prefix << i;
      EXPECT_EQ(value, i);
    }
  }
  RegCloseKey(key);
}


// An open that found a key missing may be answered again without a look at
// the hive, but never once the key exists: made by another process, made by
// hand in the hive's folders, or made after the folders on its way were
// removed and made again. The answers must be those of a fresh look each
// time.
TEST_F(RegistryTest, AKeyFoundMissingIsFoundOnceItIsMadeBehindTheRegistrysBack) {
  namespace fs = std::filesystem;
  const std::string hive = root() + "/registry/HKLM";
  auto opens = [](const char16_t* path) {
    HKEY key = nullptr;
    const LONG status = RegOpenKeyW(HKEY_LOCAL_MACHINE, path, &key);
    if (status == ERROR_SUCCESS) RegCloseKey(key);
    return status;
  };
  // The steps build on each other: a change acts on what the earlier ones left, so their order
  // matters. `mark` and `other` are the statuses expected from opening the two keys after the
  // change.
  struct Step {
    const char* what;
    std::function<void()> change;
    LONG mark;   // Tests\Vendor\Mark
    LONG other;  // Tests\Vendor\Other
  };
  const Step steps[] = {
      {"nothing there", [] {}, ERROR_FILE_NOT_FOUND, ERROR_FILE_NOT_FOUND},
      {"asked again", [] {}, ERROR_FILE_NOT_FOUND, ERROR_FILE_NOT_FOUND},
      {"made by another process",
       [] { ASSERT_EQ(tqdx::test::RunPeer("registry-set-dwords 'Tests\\Vendor\\Mark' a 1"), 0); },
       ERROR_SUCCESS, ERROR_FILE_NOT_FOUND},
      {"made by hand in another spelling", [&] { fs::create_directories(hive + "/Tests/Vendor/OTHER"); },
       ERROR_SUCCESS, ERROR_SUCCESS},
      {"hive's folders removed", [&] { fs::remove_all(hive + "/Tests"); }, ERROR_FILE_NOT_FOUND,
       ERROR_FILE_NOT_FOUND},
      {"asked again once removed", [] {}, ERROR_FILE_NOT_FOUND, ERROR_FILE_NOT_FOUND},
      {"registry folder renamed and made anew with the key",
       [&] {
         // Moves the whole registry folder away and makes a new one at the same path, holding Mark
         // but not Other. What was remembered about the old folders must not answer for the new
         // ones, so Mark has to be found although it was missing just before.
         fs::rename(root() + "/registry", root() + "/registry.old");
         fs::create_directories(hive + "/Tests/Vendor/Mark");
       },
       ERROR_SUCCESS, ERROR_FILE_NOT_FOUND},
      {"made through the registry", [&] { RegCloseKey(Create(HKEY_LOCAL_MACHINE, u"Tests\\Vendor\\Other")); },
       ERROR_SUCCESS, ERROR_SUCCESS},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    // Both keys are opened after every step, also when missing is expected, because it is such a
    // failed open that may be remembered and must not outlive the next change.
    EXPECT_EQ(opens(u"Tests\\Vendor\\Mark"), step.mark);
    EXPECT_EQ(opens(u"Tests\\Vendor\\Other"), step.other);
  }
}

}  // namespace
