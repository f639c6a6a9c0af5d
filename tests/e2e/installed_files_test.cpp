// The files installed beside the programs: the manual page and the bash
// completion, checked against the options the builder takes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "support/media_fixtures.h"
#include "support/run_command.h"
#include "support/temp_dir.h"

namespace {

using media_fixtures::read_host_file;
using test_support::run_command;
using test_support::shell_quote;

const std::string manual_page = std::string(VORKA_SOURCE_DIR) + "/packaging/vorka-builder.1";
const std::string completion =
    std::string(VORKA_SOURCE_DIR) + "/packaging/vorka-builder.bash-completion";

// Calls the completion as bash would for `line`, the cursor at its end, and
// prints the replies sorted, then "(nospace)" when it asked for no space.
// Words are split as bash splits them: at blanks, and around each run of the
// other word-break characters ('=', ':' ...).
const char* const complete_script = R"bash(
source /usr/share/bash-completion/bash_completion || exit 9
source "$1"
line=$2
compopt() { [[ $* == *nospace* ]] && nospace=1; return 0; }
COMP_WORDS=() word="" kind=text
for ((i = 0; i < ${#line}; i++)); do
  c=${line:i:1}
  if [[ $c == [[:blank:]] ]]; then
    [[ -n $word ]] && COMP_WORDS+=("$word"); word="" kind=text; continue
  fi
  if [[ $COMP_WORDBREAKS == *"$c"* ]]; then now=break; else now=text; fi
  if [[ $now != "$kind" && -n $word ]]; then COMP_WORDS+=("$word"); word=""; fi
  word+=$c kind=$now
done
COMP_WORDS+=("$word")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) COMP_LINE=$line COMP_POINT=${#line}
_vorka_builder
[[ ${#COMPREPLY[@]} -gt 0 ]] && printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort
[[ -n ${nospace-} ]] && echo "(nospace)"
exit 0
)bash";

TEST(InstalledFilesTest, CompletionOffersOptionsValuesAndPaths) {
  test_support::TempDir work;
  namespace fs = std::filesystem;
  fs::create_directories(work.file("images/sub"));
  fs::create_directories(work.file("cd dir"));
  for (const char* name : {"images/V1.img", "images/V2.img", "sdk.iso", "tone.wav"})
    std::ofstream(work.file(name)).put('x');
  std::ofstream(work.file("complete.sh")) << complete_script;

  struct Case {
    const char* line;
    const char* replies;
  };
  const Case cases[] = {
      {"vorka-builder --fl", "--floppy\n"},
      {"vorka-builder --mono --pace=off --q", "--quiet\n"},
      {"vorka-builder --pace ", "off\non\n"},
      {"vorka-builder --pace=o", "off\non\n"},
      {"vorka-builder --changer m", "manual\n"},
      // A drive letter may be left out: paths at once.
      {"vorka-builder --floppy images/V", "images/V1.img\nimages/V2.img\n(nospace)\n"},
      {"vorka-builder --floppy images/V1.img,images/V",
       "images/V1.img,images/V1.img\nimages/V1.img,images/V2.img\n(nospace)\n"},
      {"vorka-builder --cdrom=s", "sdk.iso\n"},
      {"vorka-builder --drive c", "cd dir\n"},
      // After "L=" readline replaces the text after '=': the path alone.
      {"vorka-builder --floppy A=images/V", "images/V1.img\nimages/V2.img\n(nospace)\n"},
      {"vorka-builder --floppy=A=images/", "images/V1.img\nimages/V2.img\nimages/sub\n(nospace)\n"},
      // Further media of a list: the earlier ones stay part of the reply,
      // back to the last word-break character.
      {"vorka-builder --floppy A=images/V1.img,images/V",
       "images/V1.img,images/V1.img\nimages/V1.img,images/V2.img\n(nospace)\n"},
      {"vorka-builder --floppy A=images/V1.img:ro,images/s", "ro,images/sub/\n(nospace)\n"},
      {"vorka-builder --cdrom D=s", "sdk.iso\n"},
      {"vorka-builder --cdrom D=cd", "cd dir\n"},
      {"vorka-builder --drive C=", "cd dir\nimages\n"},
      {"vorka-builder --speaker-wav t", "tone.wav\n"},
      {"vorka-builder --help ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const auto result = run_command("cd " + shell_quote(work.path()) + " && bash complete.sh " +
                                    shell_quote(completion) + " " + shell_quote(c.line));
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.output, c.replies);
  }
}

// The long options a text names: "--" and a lower-case word with hyphens.
std::set<std::string> long_options(const std::string& text) {
  std::set<std::string> options;
  for (size_t at = text.find("--"); at != std::string::npos; at = text.find("--", at + 2)) {
    size_t end = at + 2;
    while (end < text.size() && ((text[end] >= 'a' && text[end] <= 'z') || text[end] == '-')) ++end;
    if (end > at + 2) options.insert(text.substr(at, end - at));
  }
  return options;
}

// `option` as a word of its own: in a word list, not inside a longer name.
bool names_word(const std::string& text, const std::string& option) {
  for (size_t at = text.find(option); at != std::string::npos; at = text.find(option, at + 1)) {
    const size_t end = at + option.size();
    if (at > 0 && (text[at - 1] == ' ' || text[at - 1] == '"') && end < text.size() &&
        (text[end] == ' ' || text[end] == '"' || text[end] == '\n'))
      return true;
  }
  return false;
}

TEST(InstalledFilesTest, ManualPageAndCompletionKnowEveryOption) {
  const std::set<std::string> options =
      long_options(run_command(shell_quote(VORKA_BUILDER_EXE) + " --help").output);
  ASSERT_TRUE(options.count("--floppy") && options.count("--version"));
  const std::string page = read_host_file(manual_page);
  const std::string completing = read_host_file(completion);
  for (const std::string& option : options) {
    SCOPED_TRACE(option);
    std::string in_roff;  // a hyphen that must stay one is "\-" in roff
    for (char c : option) in_roff += c == '-' ? std::string("\\-") : std::string(1, c);
    EXPECT_NE(page.find(in_roff), std::string::npos);
    EXPECT_TRUE(names_word(completing, option));
  }
}

TEST(InstalledFilesTest, ManualPageRendersWithoutWarnings) {
  const auto warnings =
      run_command("MANWIDTH=80 man --warnings -l " + shell_quote(manual_page) + " 2>&1 >/dev/null");
  EXPECT_EQ(warnings.exit_status, 0);
  EXPECT_EQ(warnings.output, "");
  const std::string page =
      run_command("MANWIDTH=80 man -l " + shell_quote(manual_page) + " 2>/dev/null").output;
  for (const char* section :
       {"SYNOPSIS", "OPTIONS", "MEDIA", "KEYS", "EXIT STATUS", "FILES", "EXAMPLES"})
    EXPECT_NE(page.find("\n" + std::string(section) + "\n"), std::string::npos) << section;
}

}  // namespace
