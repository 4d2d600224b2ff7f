// The facts of the gate table for scripts (gate_fact.h): a fact is a field
// of a row, in an edition.

#include "tests/tools/gate_fact.h"

#include "apply/gate_table.h"

namespace {

struct Fact {
  const char16_t* name;
  const char16_t* (*of)(const GateRule& rule, int use64BitView);
};

const Fact kFacts[] = {
    {u"view",
     [](const GateRule& r, int e) -> const char16_t* {
       if (r.view == GateView::kNone) return nullptr;
       return GateAccess(r, e) == kAccess64BitView ? u"64" : u"32";
     }},
    {u"key", [](const GateRule& r, int e) { return r.keys.first.In(e); }},
    {u"second_key",
     [](const GateRule& r, int e) { return r.keys.second.In(e); }},
    {u"value",
     [](const GateRule& r, int) {
       return r.view == GateView::kNone ? nullptr : r.valueName;
     }},
    {u"skip",
     [](const GateRule& r, int e) { return r.skipVersions.first.In(e); }},
    {u"second_skip",
     [](const GateRule& r, int e) { return r.skipVersions.second.In(e); }},
    {u"name_value",
     [](const GateRule& r, int) {
       return r.requiredName != nullptr ? kNameValue : nullptr;
     }},
    {u"name", [](const GateRule& r, int) { return r.requiredName; }},
};

const char16_t* const kEditions[] = {u"x86", u"x64"};  // use64BitView 0, 1

int Table(std::u16string* text) {
  for (std::size_t i = 0; i < kGateRuleCount; ++i) {
    const GateRule& rule = kGateRules[i];
    for (int e : {0, 1}) {
      for (const Fact& fact : kFacts) {
        const char16_t* t = fact.of(rule, e);
        if (t == nullptr) continue;
        *text += std::u16string(rule.name) + u'\t' + kEditions[e] + u'\t' +
                 fact.name + u'\t' + t + u'\n';
      }
    }
  }
  return 0;
}

}  // namespace

int GateFact(const std::vector<std::u16string>& args, std::u16string* text) {
  text->clear();
  if (args.size() == 1 && args[0] == u"table") return Table(text);
  const Fact* fact = nullptr;
  for (const Fact& f : kFacts) {
    if (args.size() == 3 && args[0] == f.name) fact = &f;
  }
  const int edition = args.size() == 3 && args[2] == kEditions[1] ? 1 : 0;
  if (fact == nullptr || (edition == 0 && args[2] != kEditions[0])) {
    *text = u"usage: gate_fact FACT RULE x86|x64, or gate_fact table\n";
    return 2;
  }
  const GateRule* rule = FindGateRule(args[1].c_str());
  const char16_t* t = rule != nullptr ? fact->of(*rule, edition) : nullptr;
  if (t == nullptr) {
    *text = u"gate_fact: " + args[1] + u" has no " + args[0] + u" in " +
            args[2] + u"\n";
    return 1;
  }
  *text = std::u16string(t) + u'\n';
  return 0;
}
