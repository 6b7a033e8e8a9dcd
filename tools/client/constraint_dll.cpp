/*
 * Finds tqdxexc.dll among the dependent files the spooler reports for a printer, and loads it.
 * FindConstraintDll yields the full path that the ConstraintDll constructor takes, and the object
 * then holds the module until it is destroyed. Failing to open, read, find or load ends in a
 * LoaderError.
 */
#include "constraint_dll.h"

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/base/text.h"
#include "platform/kernel/kernel.h"
#include "platform/spooler/spooler.h"

namespace tqdxclient {

namespace {

constexpr const char16_t* kConstraintDllName = u"tqdxexc.dll";

}  // namespace

std::u16string FindConstraintDll(const std::string& printer_name) {
  std::u16string wide_name = standin::Utf8ToUtf16(printer_name);
  HANDLE printer = nullptr;
  if (!OpenPrinterW(wide_name.data(), &printer, nullptr)) {
    throw LoaderError("cannot open the printer \"" + printer_name + "\" (error " + std::to_string(GetLastError()) +
                      ")");
  }
  DWORD needed = 0;
  // This call has no buffer and only fetches the size, so its result is ignored.
  GetPrinterDriverW(printer, nullptr, 3, nullptr, 0, &needed);
  // Elements of uint64_t align the block for the structure's pointers. The size is rounded up:
  // 1001 bytes take 126 elements, which is 1008 bytes.
  std::vector<uint64_t> block(needed >= sizeof(DRIVER_INFO_3W) ? (needed + 7) / 8 : 0);
  const BOOL read = !block.empty() && GetPrinterDriverW(printer, nullptr, 3, reinterpret_cast<LPBYTE>(block.data()),
                                                        static_cast<DWORD>(block.size() * 8), &needed);
  // Saved before ClosePrinter, which may change the last error.
  const DWORD error = GetLastError();
  ClosePrinter(printer);
  if (!read) {
    throw LoaderError("cannot read the driver of \"" + printer_name + "\" (error " + std::to_string(error) + ")");
  }
  const auto* info = reinterpret_cast<const DRIVER_INFO_3W*>(block.data());
  // The dependent files: names each ended by a NUL, the list by an empty
  // one, all inside the block the spooler filled.
  const auto* end = reinterpret_cast<const char16_t*>(reinterpret_cast<const uint8_t*>(block.data()) + needed);
  for (const char16_t* name = info->pDependentFiles; name != nullptr && name < end && *name != 0;) {
    const char16_t* stop = name;
    while (stop < end && *stop != 0) ++stop;
    if (stop == end) break;  // an unterminated list: nothing more is trusted
    const std::u16string_view path(name, static_cast<size_t>(stop - name));
    const size_t slash = path.find_last_of(u"\\/");
    const std::u16string_view file = slash == std::u16string_view::npos ? path : path.substr(slash + 1);
    if (standin::EqualsNoCaseUtf8(standin::Utf16ToUtf8(file), standin::Utf16ToUtf8(kConstraintDllName))) {
      // Copied, since the view points into the block that is freed on return.
      return std::u16string(path);
    }
    name = stop + 1;
  }
  throw LoaderError("the driver of \"" + printer_name + "\" carries no " + standin::Utf16ToUtf8(kConstraintDllName));
}

ConstraintDll::ConstraintDll(const std::u16string& path) {
  module_ = LoadLibraryW(reinterpret_cast<LPCWSTR>(path.c_str()));
  // When a constructor throws, the destructor does not run, so FreeLibrary is not called with a
  // null module.
  if (module_ == nullptr) {
    throw LoaderError("cannot load " + standin::Utf16ToUtf8(path) + ": " + standin::LastModuleLoadDiagnostic());
  }
}

// Function pointers obtained from Entry are invalid after this.
ConstraintDll::~ConstraintDll() { FreeLibrary(module_); }

}  // namespace tqdxclient
