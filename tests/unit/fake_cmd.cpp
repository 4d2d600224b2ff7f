// A stand-in for the command interpreter in host tests. It appends its three
// arguments and its current directory to the file that FAKE_CMD_LOG names,
// then "runs" the patch file its command text names: it exits with the status
// written in that file (0 when the file is empty), or 90 when
// there is no such file (cmd says 9009, which a Linux status cannot hold).

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// ""Z:\dir\p.exe"" -> /dir/p.exe
std::string PatchPath(std::string command) {
  for (int pair = 0; pair < 2; ++pair) {
    if (command.size() >= 2 && command.front() == '"' &&
        command.back() == '"') {
      command = command.substr(1, command.size() - 2);
    }
  }
  if (command.size() >= 2 && command[1] == ':') command.erase(0, 2);
  for (char& c : command) {
    if (c == '\\') c = '/';
  }
  return command;
}

}  // namespace

int main(int argc, char** argv) {
  char cwd[8192] = "";
  if (getcwd(cwd, sizeof cwd) == nullptr) cwd[0] = 0;
  if (const char* log = std::getenv("FAKE_CMD_LOG")) {
    std::ofstream out(log, std::ios::app);
    for (int i = 0; i < argc; ++i) out << argv[i] << '\t';
    out << cwd << '\n';
  }
  if (argc != 3) return 99;
  std::ifstream patch(PatchPath(argv[2]));
  if (!patch) return 90;
  int status = 0;
  patch >> status;
  return status;
}
