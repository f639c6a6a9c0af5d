/*
 * Turns a command tail into the words of one command: it checks for "/c", copies the rest into the
 * line's own text, cuts the redirection out and splits what remains. The words point into that
 * text, so a copied CommandLine would still point into the one first filled.
 */
#include "platform/dos/vorkacmd/command_line.h"

namespace vorkacmd {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
// DOS's delimiters between the words of a command.
bool is_delimiter(char c) { return is_blank(c) || c == ',' || c == ';' || c == '='; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool is_word(const char* word, const char* name) {
  for (; *word != '\0' && *name != '\0'; ++word, ++name)
    if (lower(*word) != lower(*name)) return false;
  return *word == '\0' && *name == '\0';
}

void read_command_line(const char* tail, CommandLine& line) {
  line = CommandLine{};
  while (is_blank(*tail)) ++tail;
  if (tail[0] != '/' || lower(tail[1]) != 'c') return;
  line.single_command = true;
  tail += 2;

  int16_t length = 0;
  for (; tail[length] != '\0' && length + 1 < static_cast<int16_t>(sizeof line.text); ++length)
    line.text[length] = tail[length];
  line.text[length] = '\0';

  // The redirection and its file name leave the command; what follows stays.
  for (char* p = line.text; *p != '\0'; ++p) {
    if (*p != '>') continue;
    line.redirected = true;
    char* rest = p + 1;
    if (*rest == '>') {
      line.append = true;
      ++rest;
    }
    while (is_blank(*rest)) ++rest;
    int16_t name_length = 0;
    while (*rest != '\0' && !is_blank(*rest)) line.output_file[name_length++] = *rest++;
    line.output_file[name_length] = '\0';
    // Moves the rest left over the gap, its zero byte included: "copy a b >NUL /v" becomes "copy a
    // b  /v".
    for (char* to = p;; ++to, ++rest) {
      *to = *rest;
      if (*rest == '\0') break;
    }
    break;
  }

  // Delimiters turn into zero bytes that end the words: "copy a,b" gives copy, a and b. A
  // seventeenth word is not stored, only flagged.
  for (char* p = line.text; *p != '\0';) {
    while (is_delimiter(*p)) *p++ = '\0';
    if (*p == '\0') break;
    if (line.word_count == CommandLine::word_limit) {
      line.too_many_words = true;
      break;
    }
    line.words[line.word_count++] = p;
    while (*p != '\0' && !is_delimiter(*p)) ++p;
  }
}

}  // namespace vorkacmd
