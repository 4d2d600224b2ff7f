// The preview's JSON strings.

#include "preview/json.h"

#include <cstdio>

#include "preview/words.h"

namespace json {

std::u16string Json(const std::u16string& s) {
  std::u16string out = u"\"";
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char16_t c = s[i];
    if (c == u'"' || c == u'\\') {
      out += u'\\';
      out += c;
    } else if (IsHighSurrogate(c) && i + 1 < s.size() &&
               IsLowSurrogate(s[i + 1])) {
      out += c;  // a whole pair: one character
      out += s[++i];
    } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
      // A lone half has no UTF-8 form, and JSON readers refuse its escape.
      out += u'\uFFFD';
    } else if (IsControl(c)) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(c));
      out += Widened(escape);
    } else {
      out += c;
    }
  }
  return out + u"\"";
}

}  // namespace json
