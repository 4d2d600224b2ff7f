// The fixture of the host unit tests: every test starts from a fresh
// simulation of the platform.
#ifndef PATCHLAUNCHER_TESTS_UNIT_HOST_TEST_H_
#define PATCHLAUNCHER_TESTS_UNIT_HOST_TEST_H_

#include <gtest/gtest.h>

#include <string>

#include "platform/host/host_platform.h"

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override { host::Reset(); }
  void TearDown() override { host::Reset(); }
};

// Readable UTF-16 in failure messages.
inline std::string Show(const std::u16string& s) { return host::ToUtf8(s); }

#endif  // PATCHLAUNCHER_TESTS_UNIT_HOST_TEST_H_
