#include "platform/modules/output_library/job_files.h"

#include "platform/kernel/files.h"
#include "platform/kernel/kernel.h"
#include "platform/modules/output_library/output_library.h"
#include "platform/modules/standin_config.h"

namespace tqdx_output {
namespace {

bool EnsureFolder(const std::u16string& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return CreateDirectoryW(path.c_str(), nullptr) != FALSE || GetLastError() == ERROR_ALREADY_EXISTS;
}

}  // namespace

std::u16string PrepareOutputFolder() {
  const std::u16string folder = ConfiguredOutputFolder();
  // Every level below the drive, outermost first.
  for (size_t i = folder.find_first_of(u"\\/", 3); i != std::u16string::npos; i = folder.find_first_of(u"\\/", i + 1)) {
    if (!EnsureFolder(folder.substr(0, i))) return {};
  }
  return EnsureFolder(folder) ? folder : std::u16string();
}

DWORD WriteLimit() { return standin_config::ReadDword(kModuleName, kWriteLimitValue, 0xFFFFFFFF); }

JobFile::~JobFile() { Close(); }

bool JobFile::Create(const std::u16string& folder, const std::u16string& name) {
  Close();
  const std::u16string path = folder + u"\\" + name;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  handle_ = file;
  return true;
}

bool JobFile::is_open() const { return handle_ != nullptr; }

bool JobFile::Write(const void* bytes, DWORD length) {
  if (handle_ == nullptr) return false;
  if (length == 0) return true;
  DWORD written = 0;
  return WriteFile(handle_, bytes, length, &written, nullptr) != FALSE && written == length;
}

bool JobFile::WriteLine(std::string_view line) {
  std::string text(line);
  text += "\r\n";
  return Write(text.data(), static_cast<DWORD>(text.size()));
}

void JobFile::Close() {
  if (handle_ == nullptr) return;
  CloseHandle(handle_);
  handle_ = nullptr;
}

}  // namespace tqdx_output
