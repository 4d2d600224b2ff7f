// The recordings that tests hold the host to: files made under Wine in
// tests/data/, read here line by line.
#ifndef PATCHLAUNCHER_TESTS_UNIT_RECORDING_H_
#define PATCHLAUNCHER_TESTS_UNIT_RECORDING_H_

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

// The lines of tests/data/name, less blank lines and "#" comments; none,
// and a failure of the test, when it cannot be read.
inline std::vector<std::string> RecordedLines(const std::string& name) {
  std::ifstream in(std::string(SOURCE_DIR) + "/tests/data/" + name);
  EXPECT_TRUE(in) << "the recording " << name << " is missing";
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] != '#') lines.push_back(line);
  }
  return lines;
}

// Whether the recording ends in "done", as a recording that was not cut
// short does; the marker is taken off.
inline bool TakeDone(std::vector<std::string>* lines) {
  if (lines->empty() || lines->back() != "done") return false;
  lines->pop_back();
  return true;
}

#endif  // PATCHLAUNCHER_TESTS_UNIT_RECORDING_H_
