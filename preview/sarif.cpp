// A plan's findings as a SARIF 2.1.0 log for code scanning.

#include "preview/sarif.h"

#include <cstdio>
#include <map>

#include "platform/tools.h"
#include "preview/finding_codes.h"
#include "preview/json.h"
#include "preview/words.h"

#ifndef PATCHLAUNCHER_VERSION
#error "the build names the version (project VERSION)"
#endif
const char kPreviewVersion[] = PATCHLAUNCHER_VERSION;

namespace {

using json::Json;

// U+F05C, the unit in which a Linux name's backslash is shown
// (preview/names.h): the file's own name holds a backslash there.
constexpr char16_t kShownBackslash = 0xF05C;

bool Unreserved(char32_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
         (c >= u'0' && c <= u'9') || c == u'-' || c == u'.' || c == u'_' ||
         c == u'~';
}

// One code point as UTF-8 octets, each %XX.
std::u16string Encoded(char32_t c) {
  unsigned char b[4];
  int n = 0;
  if (c < 0x80) {
    b[n++] = static_cast<unsigned char>(c);
  } else if (c < 0x800) {
    b[n++] = static_cast<unsigned char>(0xC0 | c >> 6);
    b[n++] = static_cast<unsigned char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    b[n++] = static_cast<unsigned char>(0xE0 | c >> 12);
    b[n++] = static_cast<unsigned char>(0x80 | (c >> 6 & 0x3F));
    b[n++] = static_cast<unsigned char>(0x80 | (c & 0x3F));
  } else {
    b[n++] = static_cast<unsigned char>(0xF0 | c >> 18);
    b[n++] = static_cast<unsigned char>(0x80 | (c >> 12 & 0x3F));
    b[n++] = static_cast<unsigned char>(0x80 | (c >> 6 & 0x3F));
    b[n++] = static_cast<unsigned char>(0x80 | (c & 0x3F));
  }
  std::u16string out;
  for (int i = 0; i < n; ++i) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%%%02X", b[i]);
    out += Widened(hex);
  }
  return out;
}

// A path's units as a URI's: separators as '/', the rest unreserved (and
// ':' where keepColon: a drive's, in a file URI) or encoded; half of a
// surrogate pair as U+FFFD. A relative reference keeps no ':', which would
// read as a scheme.
std::u16string UriText(const std::u16string& path, bool keepColon) {
  std::u16string out;
  for (std::size_t i = 0, units = 1; i < path.size(); i += units) {
    char32_t c = CodePointAt(path, i, &units);
    if (c >= 0xD800 && c < 0xE000) c = 0xFFFD;  // half of a pair alone
    if (c == u'\\' || c == u'/') {
      out += u'/';
    } else if (c == kShownBackslash) {
      out += u"%5C";
    } else if (Unreserved(c) || (keepColon && c == u':')) {
      out += static_cast<char16_t>(c);
    } else {
      out += Encoded(c);
    }
  }
  return out;
}

// The package folder as a file URI, as this system names it.
std::u16string PackageUri(const std::u16string& package) {
  const std::u16string native = platform::NativePath(package);
  const std::u16string text = UriText(native, true);
  std::u16string uri = native.rfind(u"\\\\", 0) == 0
                           ? u"file:" + text  // a share
                       : native.rfind(u"/", 0) == 0 ? u"file://" + text
                                                    : u"file:///" + text;
  if (uri.back() != u'/') uri += u'/';
  return uri;
}

// FNV-1a over the code and the path, with a count for a second finding of
// both: the same finding gets the same print in every run.
std::u16string Fingerprint(const Finding& f, int occurrence) {
  std::uint64_t h = 0xCBF29CE484222325ull;
  const auto add = [&h](std::uint32_t unit) {
    h = (h ^ unit) * 0x100000001B3ull;
  };
  for (const char* c = NameOf(f.code); *c != 0; ++c) {
    add(static_cast<unsigned char>(*c));
  }
  add(0);
  for (char16_t c : f.path) add(c);
  char text[40];
  std::snprintf(text, sizeof text, "%016llx:%d",
                static_cast<unsigned long long>(h), occurrence);
  return Widened(text);
}

std::u16string Text(const char* ascii) {
  return u"{\"text\": " + Json(Widened(ascii)) + u"}";
}

std::u16string Rule(const FindingCode& c) {
  return u"{\"id\": " + Json(Widened(c.name)) + u", \"shortDescription\": " +
         Text(c.brief) + u", \"fullDescription\": " + Text(c.description) +
         u", \"help\": " + Text(c.help) +
         u", \"defaultConfiguration\": {\"level\": " +
         Json(Widened(LevelName(c.level))) + u"}, \"properties\": {\"kind\": " +
         Json(Widened(KindName(c.kind))) + u"}}";
}

std::u16string Result(const Finding& f, int occurrence) {
  const FindingCode& code = RowOf(f.code);
  std::u16string out =
      u"{\"ruleId\": " + Json(Widened(code.name)) + u", \"ruleIndex\": " +
      Decimal(static_cast<long long>(f.code)) + u", \"level\": " +
      Json(Widened(LevelName(code.level))) + u", \"message\": {\"text\": " +
      Json(f.message) +
      u"}, \"locations\": [{\"physicalLocation\": {\"artifactLocation\": "
      u"{\"uri\": " +
      Json(f.path.empty() ? u"./" : RelativeUri(f.path)) +
      u", \"uriBaseId\": \"PACKAGE\"}}}], \"partialFingerprints\": "
      u"{\"findingHash/v1\": " +
      Json(Fingerprint(f, occurrence)) + u"}";
  if (!f.allowedBy.empty()) {
    out +=
        u", \"suppressions\": [{\"kind\": \"external\", \"status\": "
        u"\"accepted\", \"justification\": " +
        Json(u"accepted with --allow " + f.allowedBy) + u"}]";
  }
  return out + u"}";
}

}  // namespace

std::u16string RelativeUri(const std::u16string& path) {
  return UriText(path, false);
}

std::u16string RenderSarif(const Plan& plan) {
  std::u16string rules = u"[";
  // The findings' rows, which come before the reasons of --verify: a rule's
  // index is its code's.
  for (std::size_t i = 0; i < kFindingCodeCount; ++i) {
    if (kFindingCodes[i].reason) continue;
    rules += (i > 0 ? u", " : u"") + Rule(kFindingCodes[i]);
  }
  std::map<std::pair<Code, std::u16string>, int> seen;
  std::u16string results = u"[";
  for (std::size_t i = 0; i < plan.findings.size(); ++i) {
    const Finding& f = plan.findings[i];
    const int occurrence = seen[{f.code, f.path}]++;
    results += (i > 0 ? u", " : u"") + Result(f, occurrence);
  }
  const std::u16string version = Json(Widened(kPreviewVersion));
  return u"{\"version\": \"2.1.0\", \"runs\": [{\"tool\": {\"driver\": "
         u"{\"name\": \"PatchPreview\", \"version\": " +
         version + u", \"semanticVersion\": " + version + u", \"rules\": " +
         rules + u"]}}, \"originalUriBaseIds\": {\"PACKAGE\": {\"uri\": " +
         Json(PackageUri(plan.package)) + u"}}, \"results\": " + results +
         u"]}]}\n";
}
