// Value files of the registry and the spooler are read back from disk, where
// anything may have been written: parsing never crashes, and what it keeps
// serialises to a file that parses to the same values.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/base/value_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  standin::ValueMap first = standin::ValueMap::Parse(text);
  std::string again = first.Serialize();
  standin::ValueMap second = standin::ValueMap::Parse(again);
  if (second.Serialize() != again) std::abort();
  return 0;
}
