// The preview's JSON texts, shared by its JSON document and its SARIF log:
// a string as JSON writes it, and an array of items.
#ifndef PATCHLAUNCHER_PREVIEW_JSON_H_
#define PATCHLAUNCHER_PREVIEW_JSON_H_

#include <string>
#include <vector>

namespace json {

// s as a JSON string: quotes and backslashes escaped, control characters as
// \uXXXX, and half of a surrogate pair as U+FFFD, which has a UTF-8 form.
std::u16string Json(const std::u16string& s);

// The items of list as one JSON array, each as element writes it.
template <typename T, typename Element>
std::u16string JsonArray(const std::vector<T>& list, Element element) {
  std::u16string out = u"[";
  for (std::size_t i = 0; i < list.size(); ++i) {
    out += (i > 0 ? u", " : u"") + element(list[i]);
  }
  return out + u"]";
}

}  // namespace json

#endif  // PATCHLAUNCHER_PREVIEW_JSON_H_
