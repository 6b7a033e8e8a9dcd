#include "platform/modules/script_words.h"

#include <charconv>

namespace standin_script {

bool SplitLine(std::string_view line, std::vector<Word>* words, std::string* error) {
  size_t at = 0;
  while (at < line.size()) {
    const char c = line[at];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++at;
      continue;
    }
    if (c == '#') break;
    if (c == '"') {
      const size_t close = line.find('"', at + 1);
      if (close == std::string_view::npos) {
        *error = "a text has no closing quote";
        return false;
      }
      words->push_back({std::string(line.substr(at + 1, close - at - 1)), true});
      at = close + 1;
      continue;
    }
    size_t end = at;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r' && line[end] != '#') ++end;
    words->push_back({std::string(line.substr(at, end - at)), false});
    at = end;
  }
  return true;
}

bool ParseNumber(const Word& word, uint32_t* value) {
  if (word.quoted || word.text.empty()) return false;
  std::string_view text = word.text;
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), *value, base);
  return status == std::errc() && end == text.data() + text.size();
}

bool ParseHexBytes(const std::vector<Word>& words, size_t first, std::vector<uint8_t>* bytes, size_t max_bytes) {
  for (size_t i = first; i < words.size(); ++i) {
    const std::string& text = words[i].text;
    if (words[i].quoted || text.empty() || text.size() % 2 != 0) return false;
    for (size_t at = 0; at < text.size(); at += 2) {
      uint32_t byte = 0;
      const auto [end, status] = std::from_chars(text.data() + at, text.data() + at + 2, byte, 16);
      if (status != std::errc() || end != text.data() + at + 2) return false;
      bytes->push_back(static_cast<uint8_t>(byte));
      if (bytes->size() > max_bytes) return false;
    }
  }
  return true;
}

}  // namespace standin_script
