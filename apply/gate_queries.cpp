// The reads that the gate table may make, as data for the tools beside the
// launcher; the launcher links none of this.

#include <initializer_list>
#include <vector>

#include "apply/gate_table.h"

std::vector<RegistryQuery> GateQueries() {
  std::vector<RegistryQuery> reads;
  for (std::size_t i = 0; i < kGateRuleCount; ++i) {
    const GateRule& rule = kGateRules[i];
    if (rule.view == GateView::kNone) continue;
    for (int edition : {0, 1}) {
      const std::uint32_t access = GateAccess(rule, edition);
      for (const PerEdition* key : {&rule.keys.first, &rule.keys.second}) {
        const char16_t* k = key->In(edition);
        if (k == nullptr) continue;
        // The name is read first, under the first key only.
        if (rule.requiredName != nullptr && key == &rule.keys.first) {
          reads.push_back({k, kNameValue, access});
        }
        reads.push_back({k, rule.valueName, access});
      }
    }
  }
  return reads;
}
