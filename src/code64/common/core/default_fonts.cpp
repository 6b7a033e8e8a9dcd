#include "code64/common/core/default_fonts.h"

#include "code64/common/core/paths.h"
#include "code64/common/core/text_copy.h"

namespace {

constexpr char16_t kJapaneseDefaultFont[] = u"\uFF2D\uFF33 \uFF30\u30B4\u30B7\u30C3\u30AF";
constexpr char16_t kDefaultFont[] = u"Arial";

}  // namespace

void GetDefaultFontName(DriverContext* context, WCHAR* destination, size_t capacity) {
  if (destination == nullptr || capacity == 0) return;
  const char16_t* name = context != nullptr && IsJapaneseResourceDll(context) ? kJapaneseDefaultFont : kDefaultFont;
  CopyTextTerminated(destination, capacity, name);
}
