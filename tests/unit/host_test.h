// The fixture of the host unit tests: every test starts from a fresh
// simulation of the platform, and gets back the current directory and the
// environment variables it changed.
#ifndef PATCHLAUNCHER_TESTS_UNIT_HOST_TEST_H_
#define PATCHLAUNCHER_TESTS_UNIT_HOST_TEST_H_

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "apply/shell.h"
#include "platform/host/host_platform.h"

// Readable UTF-16 in failure messages.
inline std::string Show(const std::u16string& s) { return host::ToUtf8(s); }

// The command text of an interpreter start: its arguments after the
// switches, which every start has.
inline std::u16string CommandText(const host::InterpreterStart& start) {
  const std::u16string switches = std::u16string(kInterpreterSwitches) + u' ';
  EXPECT_EQ(start.arguments.compare(0, switches.size(), switches), 0)
      << Show(start.arguments);
  return start.arguments.substr(
      std::min(switches.size(), start.arguments.size()));
}

// The command text of every interpreter start so far, in order.
inline std::vector<std::u16string> Launched() {
  std::vector<std::u16string> texts;
  for (const host::InterpreterStart& s : host::InterpreterStarts()) {
    texts.push_back(CommandText(s));
  }
  return texts;
}

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::Reset();
    startDirectory_ = std::filesystem::current_path();
  }
  void TearDown() override {
    host::Reset();
    std::filesystem::current_path(startDirectory_);
    for (const auto& [name, value] : savedEnvironment_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

  // Sets (or, with nullopt, unsets) an environment variable for this test.
  void SetEnv(const std::string& name, std::optional<std::string> value) {
    if (!savedEnvironment_.count(name)) {
      const char* old = std::getenv(name.c_str());
      savedEnvironment_[name] =
          old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }

  // Launches go to the stand-in interpreter, which logs to log.
  void UseFakeInterpreter(const std::filesystem::path& log) {
    SetEnv("FAKE_CMD_LOG", log.string());
    SetEnv("COMSPEC", Show(host::ToWindowsPath(FAKE_CMD)));
  }

  std::filesystem::path startDirectory_;

 private:
  std::map<std::string, std::optional<std::string>> savedEnvironment_;
};

// A scratch folder tree on the real file system, removed afterwards.
class TempTree {
 public:
  TempTree() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "patchlauncher-XXXXXX")
            .string();
    root_ = mkdtemp(pattern.data());
  }
  ~TempTree() { std::filesystem::remove_all(root_); }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  std::filesystem::path Path(const std::string& relative = "") const {
    return relative.empty() ? root_ : root_ / relative;
  }
  void Dir(const std::string& relative) const {
    std::filesystem::create_directories(Path(relative));
  }
  // A file (and its folders); content is what the fake interpreter reads as
  // the patch's exit status.
  void File(const std::string& relative,
            const std::string& content = "") const {
    std::filesystem::create_directories(Path(relative).parent_path());
    std::FILE* f = std::fopen(Path(relative).c_str(), "w");
    std::fputs(content.c_str(), f);
    std::fclose(f);
  }
  void Link(const std::string& relative, const std::string& target) const {
    std::filesystem::create_directories(Path(relative).parent_path());
    std::filesystem::create_directory_symlink(target, Path(relative));
  }
  // The Windows path on drive Z:; folders end in a backslash.
  std::u16string Windows(const std::string& relative = "",
                         bool folder = true) const {
    std::u16string path = host::ToWindowsPath(Path(relative).string());
    if (folder && path.back() != u'\\') path += u'\\';
    return path;
  }

 private:
  std::filesystem::path root_;
};

// Sets the simulated system and Windows folders to the tree's
// windows\System32 and windows, and makes a package folder of folderUnits
// units (ending in a backslash) in the system folder, with the patch
// (relative to it, content as TempTree::File takes it) where a 32-bit
// program under WOW64 finds it: below windows\Sysnative. Its path in the
// system folder.
inline std::u16string PackageInSystemFolder(const TempTree& tree,
                                            std::size_t folderUnits,
                                            const std::string& patch,
                                            const std::string& content = "") {
  const std::u16string windows = tree.Windows("windows", false);
  const std::u16string system = windows + u"\\System32";
  host::SetSystemDirectory(system);
  host::SetWindowsDirectory(windows);
  const std::string rest(folderUnits - system.size() - 2, 'p');
  tree.Dir("windows/System32/" + rest);  // what WOW64 shows it there
  tree.File("windows/Sysnative/" + rest + "/" + patch, content);
  return system + u"\\" + host::FromUtf8(rest) + u"\\";
}

#endif  // PATCHLAUNCHER_TESTS_UNIT_HOST_TEST_H_
