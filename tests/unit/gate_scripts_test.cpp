// The gate table held to the end-to-end scripts that run its patches under
// Wine, read here as text: a row whose patch a script lacks, or whose key
// lies where a script does not look, fails by the row's name and says what
// to add where. The scripts take the keys, versions and names they set
// from the table (gate_fact); what they choose for themselves is held here.

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "apply/gate_table.h"
#include "probe/edition.h"
#include "tests/unit/host_test.h"

namespace {

// A script of the source tree, without its comments: on each line, what
// follows a "#" at its start or after a blank is left out.
std::string ReadScript(const std::string& relative) {
  std::ifstream in(std::string(SOURCE_DIR) + "/" + relative);
  EXPECT_TRUE(in) << relative << " cannot be read";
  std::string text;
  for (std::string line; std::getline(in, line);) {
    for (std::size_t at = line.find('#'); at != std::string::npos;
         at = line.find('#', at + 1)) {
      if (at == 0 || line[at - 1] == ' ' || line[at - 1] == '\t') {
        line.erase(at);
        break;
      }
    }
    text += line + '\n';
  }
  return text;
}

// The lines from the one that starts with opening to the first after it
// that is closing alone: a function's body ("NAME() {" to "}"), a part's
// ("if part NAME; then" to "fi"). Empty when there is none.
std::string Block(const std::string& text, const std::string& opening,
                  const std::string& closing) {
  const std::size_t start = text.find("\n" + opening);
  if (start == std::string::npos) return "";
  const std::size_t end = text.find("\n" + closing + "\n", start + 1);
  return text.substr(start, end == std::string::npos ? end : end - start);
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(c));
  return s;
}

// Whether script names the patch as a file of its package: after a slash
// or a backslash, and not as the start of a longer name.
bool NamesPatch(const std::string& script, const std::string& name) {
  for (std::size_t at = script.find(name); at != std::string::npos;
       at = script.find(name, at + 1)) {
    const char before = at > 0 ? script[at - 1] : ' ';
    const std::size_t end = at + name.size();
    const char after = end < script.size() ? script[end] : ' ';
    if ((before == '/' || before == '\\') &&
        !(std::isalnum(static_cast<unsigned char>(after)) || after == '_' ||
          after == '.' || after == '-')) {
      return true;
    }
  }
  return false;
}

// The double-quoted words of one command, its continued lines included.
std::vector<std::string> QuotedWords(const std::string& text,
                                     std::size_t from) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false;
  for (std::size_t i = from; i < text.size(); ++i) {
    const char c = text[i];
    if (!quoted && c == '\n' && (i == 0 || text[i - 1] != '\\')) break;
    if (c == '"') {
      if (quoted) words.push_back(word);
      word.clear();
      quoted = !quoted;
    } else if (quoted) {
      word += c == '\\' && i + 1 < text.size() ? text[++i] : c;
    }
  }
  return words;
}

// The file names, lowered as the launcher compares them, that each
// expect_ran call of script says ran: one set a call, its lines
// "PATH @ DIRECTORY" after the description.
std::vector<std::set<std::string>> RanLists(const std::string& script) {
  std::vector<std::set<std::string>> lists;
  const std::string call = "expect_ran \"";
  for (std::size_t at = script.find(call); at != std::string::npos;
       at = script.find(call, at + 1)) {
    const std::vector<std::string> words = QuotedWords(script, at);
    std::set<std::string> ran;
    for (std::size_t i = 1; i < words.size(); ++i) {
      const std::string path = words[i].substr(0, words[i].find(" @ "));
      ran.insert(Lower(path.substr(path.find_last_of('\\') + 1)));
    }
    lists.push_back(ran);
  }
  return lists;
}

// The words of the array name=(...) of script, without their quotes.
std::vector<std::string> ArrayWords(const std::string& script,
                                    const std::string& name) {
  const std::size_t start = script.find("\n" + name + "=(");
  if (start == std::string::npos) return {};
  const std::size_t open = script.find('(', start);
  const std::string body =
      script.substr(open + 1, script.find(')', open) - open - 1);
  std::vector<std::string> words;
  std::string word;
  bool quoted = false;
  for (char c : body + ' ') {
    if (c == '\'') {
      quoted = !quoted;
    } else if (!quoted && (c == ' ' || c == '\n')) {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  return words;
}

// The rows that read the registry, by their patch's name.
std::vector<std::string> GatedPatches() {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < kGateRuleCount; ++i) {
    if (kGateRules[i].view != GateView::kNone) {
      names.push_back(Show(kGateRules[i].name));
    }
  }
  return names;
}

// Each rule's patch runs under Wine against the real registry in
// tests/e2e/gates.sh: in its package, among the patches that one of its
// runs lists as run, and missing from those of another, where its record
// skips it.
TEST(GateScriptsTest, TheEndToEndGateScriptHoldsEveryRulesPatch) {
  const std::string file = "tests/e2e/gates.sh";
  const std::string script = ReadScript(file);
  const std::vector<std::set<std::string>> runs = RanLists(script);
  ASSERT_FALSE(runs.empty()) << file << " has no expect_ran";
  for (std::size_t i = 0; i < kGateRuleCount; ++i) {
    const std::string name = Show(kGateRules[i].name);
    SCOPED_TRACE(name);
    if (!NamesPatch(script, name)) {
      ADD_FAILURE() << name << " is not a patch of " << file
                    << ": add it to the package there, with the records "
                       "that skip it and run it";
      continue;
    }
    bool ran = false, skipped = false;
    for (const std::set<std::string>& run : runs) {
      (run.count(name) != 0 ? ran : skipped) = true;
    }
    if (!ran) {
      ADD_FAILURE() << name << " runs in no run of " << file
                    << ": give one of its runs the records that run it, "
                       "and list the patch in that run's expect_ran";
    }
    if (!skipped && kGateRules[i].view != GateView::kNone) {
      ADD_FAILURE() << name << " is skipped in no run of " << file
                    << ": give one of its runs the records that skip it";
    }
  }
}

// The preview's agreement with the launcher, under Wine, over every gated
// patch: tests/e2e/preview.sh's gated_package holds each, and its parts
// skip and launch set each one's records (its record helper).
TEST(GateScriptsTest, ThePreviewScriptHoldsEveryGatedPatch) {
  const std::string file = "tests/e2e/preview.sh";
  const std::string script = ReadScript(file);
  const std::string package = Block(script, "gated_package() {", "}");
  ASSERT_FALSE(package.empty()) << file << " has no gated_package";
  for (const std::string& name : GatedPatches()) {
    SCOPED_TRACE(name);
    if (!NamesPatch(package, name)) {
      ADD_FAILURE() << name << " is not in gated_package of " << file
                    << ": add it there, with its records in the parts skip "
                       "and launch";
    }
    for (const char* part : {"skip", "launch"}) {
      const std::string body =
          Block(script, std::string("if part ") + part + "; then", "fi");
      if (body.find("record " + name + " ") == std::string::npos) {
        ADD_FAILURE() << "the part " << part << " of " << file
                      << " sets no record of " << name << ": add \"record "
                      << name << " ...\" there, that "
                      << (part[0] == 's' ? "skips" : "launches") << " it";
      }
    }
  }
}

// Its exports of single keys hold every key that the launcher reads.
TEST(GateScriptsTest, ThePreviewScriptExportsEveryKeyTheLauncherReads) {
  const std::string file = "tests/e2e/preview.sh";
  const std::vector<std::string> roots =
      ArrayWords(ReadScript(file), "export_roots");
  ASSERT_FALSE(roots.empty()) << file << " has no export_roots";
  std::set<std::string> keys = {Show(kInstallKey)};
  for (const RegistryQuery& q : GateQueries()) keys.insert(Show(q.key));
  for (const std::string& key : keys) {
    bool held = false;
    for (const std::string& root : roots) {
      const std::string below = Lower("SOFTWARE\\" + root + "\\");
      held = held || Lower(key + "\\").compare(0, below.size(), below) == 0;
    }
    EXPECT_TRUE(held) << key << " lies outside export_roots of " << file
                      << ": add the key below HKLM\\SOFTWARE that holds it";
  }
}

}  // namespace
