// A stand-in for the command interpreter in host tests. It appends its
// arguments ("cmd.exe", "/d", "/v:off", "/c", the command text) and its current
// directory to the file that FAKE_CMD_LOG names, then "runs" the patch file
// that its command text names, read as cmd reads it: it exits with the
// status written in that file (0 when the file is empty), or 90 when there
// is no such file (cmd says 9009, which a Linux status cannot hold).

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// cmd /c drops the first and the last quote of a command text that holds
// more than one pair. It expands %NAME% of every set variable, inside
// quotes too, and leaves the text alone where no set variable is named.
std::string Expand(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::size_t end = text.find('%', i + 1);
    if (text[i] == '%' && end != std::string::npos && end > i + 1) {
      if (const char* value =
              std::getenv(text.substr(i + 1, end - i - 1).c_str())) {
        out += value;
        i = end;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// ""Z:\dir\p.exe"" -> /dir/p.exe; the program's path is the text with its
// quotes taken out.
std::string PatchPath(std::string command) {
  const std::size_t first = command.find('"');
  const std::size_t last = command.rfind('"');
  if (first != std::string::npos && last != first) {
    command.erase(last, 1);
    command.erase(first, 1);
  }
  std::string path;
  for (char c : Expand(command)) {
    if (c != '"') path += c == '\\' ? '/' : c;
  }
  if (path.size() >= 2 && path[1] == ':') path.erase(0, 2);
  return path;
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
  if (argc != 5) return 99;
  std::ifstream patch(PatchPath(argv[4]));
  if (!patch) return 90;
  int status = 0;
  patch >> status;
  return status;
}
