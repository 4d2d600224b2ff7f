// The registry keys that the launcher reads, written out once for the tests,
// independently of the product's own table: gates_test.cpp holds the table
// to them, and the tests of whole runs write their records under them. The
// versions and names of the gate table are gate_facts.h's.
#ifndef PATCHLAUNCHER_TESTS_UNIT_REGISTRY_KEYS_H_
#define PATCHLAUNCHER_TESTS_UNIT_REGISTRY_KEYS_H_

namespace keys {

constexpr char16_t kInstall[] = u"SOFTWARE\\Dorvik\\Kesmar 21";
constexpr char16_t kLumbrel[] =
    u"SOFTWARE\\Veltrane\\KesmarVersions\\Lumbrel\\v21.0";
constexpr char16_t kQuintel6[] =
    u"SOFTWARE\\Veltrane\\KesmarVersions\\QuintelV1\\v6.0";
constexpr char16_t kQuintel4[] =
    u"SOFTWARE\\Veltrane\\KesmarVersions\\QuintelV1\\v4.0.0";
constexpr char16_t kSaffrel[] =
    u"SOFTWARE\\Veltrane\\KesmarVersions\\Saffrel Effects\\v4.0.0";
constexpr char16_t kOrbisk1[] =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
    u"{6A3E0F91-2B7D-4C58-9E14-D07B35A1C6E2}";
constexpr char16_t kOrbisk2[] =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
    u"{B14C7A02-95E3-4F6B-A8D0-3E9F62C1754B}";
constexpr char16_t kGildmere[] =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
    u"{39D0E6B4-7C21-4A9F-B563-8F2A0D4E91C7}";

}  // namespace keys

#endif  // PATCHLAUNCHER_TESTS_UNIT_REGISTRY_KEYS_H_
