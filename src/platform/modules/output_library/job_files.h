// The files a job leaves in the output folder, shared by the output library
// and the filter plug-in stand-ins.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/types.h"

namespace tqdx_output {

// The output folder's Windows path from the settings, created when missing;
// empty when it cannot be made.
std::u16string PrepareOutputFolder();

// The byte limit of a job; 0xFFFFFFFF when none is set.
DWORD WriteLimit();

// A file of the output folder, written from the start.
class JobFile {
 public:
  JobFile() = default;
  ~JobFile();
  JobFile(const JobFile&) = delete;
  JobFile& operator=(const JobFile&) = delete;

  // Creates (or empties) the file; false with the last error set.
  bool Create(const std::u16string& folder, const std::u16string& name);
  bool is_open() const;
  // Writes all bytes; false when the file is not open or the write fails.
  bool Write(const void* bytes, DWORD length);
  // Writes the text and a line break.
  bool WriteLine(std::string_view line);
  void Close();

 private:
  HANDLE handle_ = nullptr;
};

}  // namespace tqdx_output
