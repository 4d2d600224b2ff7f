// A stand-in for the command interpreter in host tests. It gets its command
// line as Windows hands one to cmd: its name, then everything after it as
// one text ("/d /v:off /c ""Z:\pkg\p.exe"""), and parses that text as cmd
// does. It appends its name, that text and its current directory to the
// file that FAKE_CMD_LOG names, then "runs" the program that the command
// names: it exits with the status written in that file (0 when the file is
// empty), or 90 when there is no such file (cmd says 9009, which a Linux
// status cannot hold).

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr char kSpecial[] = "&<>()@^|";

// The text after the switches and "/c", or false when no "/c" comes.
bool CommandOf(const std::string& line, std::string* command) {
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && line[at] == ' ') ++at;
    const std::size_t end = std::min(line.find(' ', at), line.size());
    const std::string word = line.substr(at, end - at);
    if (word == "/c" || word == "/C") {
      *command = end < line.size() ? line.substr(end + 1) : "";
      return true;
    }
    if (word.empty() || word[0] != '/') return false;
    at = end;
  }
  return false;
}

// cmd /c keeps the quotes only for exactly two of them with no special
// character between; otherwise it drops the first character when it is a
// quote, and the last quote.
std::string StripQuotes(std::string command) {
  const std::size_t quotes = std::count(command.begin(), command.end(), '"');
  const std::size_t first = command.find('"');
  const std::size_t last = command.rfind('"');
  const bool keep =
      quotes == 2 && command.find_first_of(kSpecial, first) > last;
  if (!keep && !command.empty() && command[0] == '"') {
    command.erase(last, 1);
    command.erase(0, 1);
  }
  return command;
}

// %NAME% of a set variable becomes its value, inside quotes too; a name that
// is not set leaves the text as it is.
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

// Windows takes "." and ".." out of a path as text, whether or not the
// folders before them exist.
std::string Canonical(const std::string& path) {
  std::vector<std::string> kept;
  std::size_t at = 0;
  while (at <= path.size()) {
    const std::size_t end = std::min(path.find('/', at), path.size());
    const std::string segment = path.substr(at, end - at);
    if (segment == "..") {
      if (!kept.empty()) kept.pop_back();
    } else if (segment != "." && !segment.empty()) {
      kept.push_back(segment);
    }
    at = end + 1;
  }
  std::string out;
  for (const std::string& segment : kept) out += "/" + segment;
  return out;
}

// The program the command names: up to the first blank or special
// character outside quotes, the quotes taken out; what follows would be its
// arguments or another command. "Z:\dir\p.exe" -> /dir/p.exe.
std::string ProgramOf(const std::string& command) {
  std::string path;
  bool quoted = false;
  for (const char c : command) {
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && (c == ' ' || std::strchr(kSpecial, c) != nullptr)) {
      break;
    } else {
      path += c == '\\' ? '/' : c;
    }
  }
  if (path.size() >= 2 && path[1] == ':') path.erase(0, 2);
  return Canonical(path);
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
  std::string command;
  if (argc != 2 || !CommandOf(argv[1], &command)) return 99;
  std::ifstream patch(ProgramOf(Expand(StripQuotes(command))));
  if (!patch) return 90;
  int status = 0;
  patch >> status;
  return status;
}
