// The word reader of the stand-in modules' script files (the scripted
// bidirectional device, the scripted remote-configuration server): a line
// splits into words at blanks, a quoted text is one word, "#" starts a
// comment; numbers are decimal or 0x-hexadecimal, byte runs are hex pairs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace standin_script {

struct Word {
  std::string text;
  bool quoted = false;
};

// Appends the line's words; false (with the reason) for a quote that is
// never closed.
bool SplitLine(std::string_view line, std::vector<Word>* words, std::string* error);
// An unquoted decimal or 0x-hexadecimal number that fills the word.
bool ParseNumber(const Word& word, uint32_t* value);
// The hex pairs of words[first..] appended to `bytes`; false for a quoted or
// odd word, a non-hex digit or more than `max_bytes` in all.
bool ParseHexBytes(const std::vector<Word>& words, size_t first, std::vector<uint8_t>* bytes, size_t max_bytes);

}  // namespace standin_script
