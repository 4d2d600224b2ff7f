// Generation of the benchmark exports: keys of the kinds a real HKLM\SOFTWARE
// holds most of (COM classes and interfaces, file types, settings with
// dword and wrapped hex values), a third of them in the 32-bit view, written
// as reg writes them, with the wanted keys among them.

#include "bench/export_file.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <stdexcept>

#include "apply/gate_table.h"
#include "probe/edition.h"

namespace bench {
namespace {

// Written into each file's marker: a file made by another version of this
// generator is made again.
constexpr int kGeneratorVersion = 2;
constexpr std::uint64_t kSeed = 12;

// The records that the launcher reads, below SOFTWARE\ or
// SOFTWARE\WOW6432Node\, with the names of the values it reads in each:
// the install record's and every gate's, from the launcher's own tables.
using Records = std::map<std::string, std::vector<std::string>>;
const Records& LauncherRecords() {
  static const Records records = [] {
    Records all;
    const std::string software = "SOFTWARE\\";
    auto add = [&all, &software](const char16_t* key, const char16_t* value) {
      const std::u16string k(key), v(value);
      std::vector<std::string>& values =
          all[std::string(k.begin(), k.end()).substr(software.size())];
      const std::string name(v.begin(), v.end());
      if (std::find(values.begin(), values.end(), name) == values.end()) {
        values.push_back(name);
      }
    };
    add(kInstallKey, kInstallValue);
    for (const RegistryQuery& q : GateQueries()) add(q.key, q.valueName);
    return all;
  }();
  return records;
}

const char* const kWords[] = {
    "Windows",  "CurrentVersion", "Explorer",   "Shell",      "Setup",
    "Policies", "Components",     "Installer",  "Direct3D",   "Media",
    "Internet", "Settings",       "Cache",      "Fonts",      "Drivers",
    "Network",  "Security",       "Providers",  "Parameters", "Print",
    "Audio",    "Display",        "Profiles",   "Services",   "Options",
    "Codecs",   "Filters",        "Extensions", "Handlers",   "Features"};

// Buffered lines in the file's encoding, each ended by CR LF.
class Writer {
 public:
  Writer(const std::string& path, ExportEncoding encoding)
      : out_(path, std::ios::binary),
        wide_(encoding == ExportEncoding::kUtf16) {
    if (!out_) throw std::runtime_error("cannot create " + path);
    if (wide_) buffer_ = "\xFF\xFE";
  }

  // Part of a line, for lines too long to hold as one string.
  void Text(const std::string& ascii) {
    for (char c : ascii) Put(c);
    if (buffer_.size() > (1 << 20)) Flush();
  }

  void Line(const std::string& ascii) {
    for (char c : ascii) Put(c);
    Put('\r');
    Put('\n');
    ++file_.lines;
    if (!ascii.empty() && ascii[0] == '[') ++file_.sections;
    if (buffer_.size() > (1 << 20)) Flush();
  }

  std::size_t Size() const { return file_.bytes + buffer_.size(); }

  ExportFile Close(const std::string& path) {
    Flush();
    out_.close();
    file_.path = path;
    return file_;
  }

 private:
  void Put(char c) {
    buffer_ += c;
    if (wide_) buffer_ += '\0';
  }
  void Flush() {
    out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    file_.bytes += buffer_.size();
    buffer_.clear();
  }

  std::ofstream out_;
  bool wide_;
  std::string buffer_;
  ExportFile file_;
};

class Generator {
 public:
  explicit Generator(Writer* out) : rng_(kSeed), out_(out) {}

  // One COM class, interface, file type or settings tree.
  void Entry();
  // The wanted keys below root, each with two values.
  void WantedKeys(const std::string& root);

 private:
  std::size_t Uniform(std::size_t lo, std::size_t hi) {
    return std::uniform_int_distribution<std::size_t>(lo, hi)(rng_);
  }
  bool Chance(double p) {
    return std::uniform_real_distribution<double>(0, 1)(rng_) < p;
  }
  std::string Word() { return kWords[Uniform(0, std::size(kWords) - 1)]; }
  std::string Lower();
  std::string Guid();
  std::string Root() {
    return Chance(1.0 / 3) ? "SOFTWARE\\Wow6432Node" : "SOFTWARE";
  }

  void Key(const std::string& path) {
    out_->Line("");
    out_->Line("[HKEY_LOCAL_MACHINE\\" + path + "]");
  }
  void Sz(const std::string& name, const std::string& text) {
    out_->Line((name.empty() ? "@" : "\"" + name + "\"") + "=\"" + text + "\"");
  }
  void Dword(const std::string& name);
  void Hex(const std::string& name, const std::string& type, std::size_t n);
  void SettingsValues();

  void Class();
  void Interface();
  void FileType();
  void Settings();

  std::mt19937_64 rng_;
  Writer* out_;
};

std::string Generator::Lower() {
  std::string word;
  const std::size_t n = Uniform(3, 9);
  for (std::size_t i = 0; i < n; ++i) {
    word += static_cast<char>('a' + Uniform(0, 25));
  }
  return word;
}

std::string Generator::Guid() {
  static const char kHex[] = "0123456789ABCDEF";
  std::string guid = "{";
  for (int group : {8, 4, 4, 4, 12}) {
    for (int i = 0; i < group; ++i) guid += kHex[Uniform(0, 15)];
    guid += group == 12 ? "}" : "-";
  }
  return guid;
}

void Generator::Dword(const std::string& name) {
  char data[16];
  std::snprintf(data, sizeof data, "%08zx", Uniform(0, 0xFFFF));
  out_->Line("\"" + name + "\"=dword:" + data);
}

// Wrapped as reg writes it: lines end with ",\" once past 76 columns, and the
// continuation lines start with two blanks.
void Generator::Hex(const std::string& name, const std::string& type,
                    std::size_t n) {
  std::string line = "\"" + name + "\"=" + type + ":";
  for (std::size_t i = 0; i < n; ++i) {
    char byte[4];
    std::snprintf(byte, sizeof byte, "%02zx", Uniform(0, 255));
    line += byte;
    if (i + 1 == n) break;
    line += ",";
    if (line.size() > 76) {
      out_->Line(line + "\\");
      line = "  ";
    }
  }
  out_->Line(line);
}

void Generator::Class() {
  const std::string key = Root() + "\\Classes\\CLSID\\" + Guid();
  Key(key);
  Sz("", Word() + Word() + " Class");
  Key(key + "\\InprocServer32");
  Sz("", "C:\\\\windows\\\\system32\\\\" + Lower() + ".dll");
  Sz("ThreadingModel", Chance(0.5) ? "Both" : "Apartment");
  if (Chance(0.5)) {
    Key(key + "\\ProgID");
    Sz("", Word() + "." + Word() + ".1");
  }
  if (Chance(0.3)) {
    Key(key + "\\TypeLib");
    Sz("", Guid());
  }
  if (Chance(0.2)) Key(key + "\\Implemented Categories\\" + Guid());
}

void Generator::Interface() {
  const std::string key = Root() + "\\Classes\\Interface\\" + Guid();
  Key(key);
  Sz("", "I" + Word() + Word());
  Key(key + "\\NumMethods");
  Sz("", std::to_string(Uniform(3, 40)));
  Key(key + "\\ProxyStubClsid32");
  Sz("", Guid());
}

void Generator::FileType() {
  const std::string root = Root() + "\\Classes\\";
  const std::string type = Lower() + "file";
  Key(root + "." + Lower());
  Sz("", type);
  Sz("Content Type", "application/x-" + Lower());
  Key(root + type + "\\shell\\open\\command");
  Sz("", "\\\"C:\\\\Program Files\\\\" + Word() + "\\\\" + Lower() +
             ".exe\\\" \\\"%1\\\"");
  Key(root + type + "\\DefaultIcon");
  Sz("", "C:\\\\windows\\\\system32\\\\" + Lower() + ".dll,-" +
             std::to_string(Uniform(1, 300)));
}

void Generator::SettingsValues() {
  const std::size_t values = Uniform(0, 4);
  for (std::size_t i = 0; i < values; ++i) {
    const std::string name = Word() + std::to_string(i);
    const double kind = std::uniform_real_distribution<double>(0, 1)(rng_);
    if (kind < 0.55) {
      Sz(name, Word() + " " + Lower());
    } else if (kind < 0.8) {
      Dword(name);
    } else if (kind < 0.97) {
      Hex(name, "hex", Uniform(4, 120));
    } else {
      Hex(name, Chance(0.5) ? "hex(2)" : "hex(7)", Uniform(20, 90));
    }
  }
}

void Generator::Settings() {
  std::string key = Root() + "\\Microsoft\\" + Word();
  const std::size_t depth = Uniform(1, 5);
  for (std::size_t level = 0; level < depth; ++level) {
    key += "\\" + (Chance(0.2) ? Guid() : Word() + Lower());
    Key(key);
    SettingsValues();
  }
}

void Generator::Entry() {
  const double kind = std::uniform_real_distribution<double>(0, 1)(rng_);
  if (kind < 0.45) {
    Class();
  } else if (kind < 0.6) {
    Interface();
  } else if (kind < 0.72) {
    FileType();
  } else {
    Settings();
  }
}

void Generator::WantedKeys(const std::string& root) {
  for (const auto& [key, values] : LauncherRecords()) {
    Key(root + "\\" + key);
    for (const std::string& value : values) Sz(value, "21.0");
  }
}

bool ReadDone(const std::string& done, std::size_t bytes, ExportFile* file) {
  std::ifstream in(done);
  int version = 0;
  std::size_t asked = 0;
  return in >> version >> asked >> file->bytes >> file->lines >>
             file->sections &&
         version == kGeneratorVersion && asked == bytes;
}

}  // namespace

const std::vector<std::u16string>& ExportWantedKeys() {
  static const std::vector<std::u16string> keys = [] {
    std::vector<std::u16string> all;
    for (const char* root : {"SOFTWARE\\", "SOFTWARE\\WOW6432Node\\"}) {
      for (const auto& [key, values] : LauncherRecords()) {
        const std::string path = std::string(root) + key;
        all.emplace_back(path.begin(), path.end());
      }
    }
    return all;
  }();
  return keys;
}

const std::vector<std::u16string>& ExportWantedValues() {
  static const std::vector<std::u16string> names = [] {
    std::vector<std::u16string> all;
    for (const auto& [key, values] : LauncherRecords()) {
      for (const std::string& v : values) {
        const std::u16string name(v.begin(), v.end());
        if (std::find(all.begin(), all.end(), name) == all.end()) {
          all.push_back(name);
        }
      }
    }
    return all;
  }();
  return names;
}

std::size_t ExportWantedValueCount() {
  std::size_t n = 0;
  for (const auto& [key, values] : LauncherRecords()) n += values.size();
  return 2 * n;  // in each view
}

ExportFile ExportOfSize(const std::string& base, const std::string& name,
                        std::size_t bytes, ExportEncoding encoding) {
  const std::string path = base + "/" + name + ".reg";
  // The marker is written last: a file without it was cut short.
  const std::string done = base + "/" + name + ".done";
  ExportFile file;
  file.path = path;
  if (ReadDone(done, bytes, &file) && std::filesystem::exists(path)) {
    return file;
  }
  std::filesystem::create_directories(base);
  std::filesystem::remove(done);
  Writer out(path, encoding);
  out.Line(encoding == ExportEncoding::kUtf16
               ? "Windows Registry Editor Version 5.00"
               : "REGEDIT4");
  out.Line("");
  out.Line("[HKEY_LOCAL_MACHINE\\SOFTWARE]");
  Generator generator(&out);
  // The wanted keys at two fifths and three quarters of the file.
  bool wanted64 = false, wanted32 = false;
  while (out.Size() < bytes) {
    if (!wanted64 && out.Size() >= bytes / 5 * 2) {
      generator.WantedKeys("SOFTWARE");
      wanted64 = true;
    }
    if (!wanted32 && out.Size() >= bytes / 4 * 3) {
      generator.WantedKeys("SOFTWARE\\Wow6432Node");
      wanted32 = true;
    }
    generator.Entry();
  }
  out.Line("");
  file = out.Close(path);
  std::ofstream(done) << kGeneratorVersion << ' ' << bytes << ' ' << file.bytes
                      << ' ' << file.lines << ' ' << file.sections << '\n';
  return file;
}

ExportFile HostileExport(const std::string& base, const std::string& name,
                         Hostile shape) {
  const std::string path = base + "/" + name + ".reg";
  const std::string done = base + "/" + name + ".done";
  const std::size_t marker = 1000 + static_cast<std::size_t>(shape);
  ExportFile file;
  file.path = path;
  if (ReadDone(done, marker, &file) && std::filesystem::exists(path)) {
    return file;
  }
  std::filesystem::create_directories(base);
  std::filesystem::remove(done);
  const bool wide = shape != Hostile::kManyValues;
  Writer out(path, wide ? ExportEncoding::kUtf16 : ExportEncoding::kAnsi);
  out.Line(wide ? "Windows Registry Editor Version 5.00" : "REGEDIT4");
  out.Line("");
  const std::string block(1 << 20, 'x');
  switch (shape) {
    case Hostile::kLongValueLine:  // 75 million units: 150 MB
      out.Line("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Dorvik\\Kesmar 21]");
      out.Text("\"Install Version\"=\"");
      for (int i = 0; i < 75 * 1000 * 1000 / (1 << 20); ++i) out.Text(block);
      out.Line("\"");
      break;
    case Hostile::kLongKeyLine:  // 150 million units: 300 MB
      out.Text("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Unread\\");
      for (int i = 0; i < 150 * 1000 * 1000 / (1 << 20); ++i) out.Text(block);
      out.Line("]");
      out.Line("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Dorvik\\Kesmar 21]");
      out.Line("\"Install Version\"=\"21.0\"");
      break;
    case Hostile::kManyValues: {
      out.Line("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Dorvik\\Kesmar 21]");
      char line[32];
      for (int i = 0; i < 3 * 1000 * 1000; ++i) {
        std::snprintf(line, sizeof line, "\"v%07d\"=\"1\"", i);
        out.Line(line);
      }
      out.Line("\"Install Version\"=\"21.0\"");
      break;
    }
  }
  out.Line("");
  file = out.Close(path);
  std::ofstream(done) << kGeneratorVersion << ' ' << marker << ' ' << file.bytes
                      << ' ' << file.lines << ' ' << file.sections << '\n';
  return file;
}

}  // namespace bench
