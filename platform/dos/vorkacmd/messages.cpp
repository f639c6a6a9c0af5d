/*
 * Turns message texts and DOS error codes into single lines and writes them to one shared handle.
 * Error codes are looked up in a table and then take the same path as plain texts, so redirection
 * covers both.
 */
#include "platform/dos/vorkacmd/messages.h"

#include "platform/dos/vorkacmd/dos_files.h"
#include "platform/format.h"

namespace vorkacmd {

namespace {

// Starts at standard output, so what is said before send_messages_to, such as a failed
// redirection, still appears there.
uint16_t message_handle = 1;  // standard output

struct ErrorText {
  uint16_t dos_error;
  const char* text;
};

// The DOS error codes a copy can meet, in DOS's words.
constexpr ErrorText error_texts[] = {
    {2, "File not found"},     {3, "Path not found"},       {4, "Too many open files"},
    {5, "Access denied"},      {6, "Invalid handle"},       {8, "Insufficient memory"},
    {15, "Invalid drive"},     {19, "Write protect error"}, {21, "Not ready"},
    {23, "Data error"},        {25, "Seek error"},          {27, "Sector not found"},
    {29, "Write fault"},       {30, "Read fault"},          {31, "General failure"},
    {32, "Sharing violation"}, {33, "Lock violation"},      {34, "Invalid disk change"},
    {83, "Fail on INT 24"},  // "Fail" answered at the critical-error prompt
};

}  // namespace

void send_messages_to(uint16_t handle) { message_handle = handle; }

void say(const char* text, const char* name) {
  char line[200];
  int16_t length = name == nullptr ? format_text(line, sizeof line, "%s\r\n", text)
                                   : format_text(line, sizeof line, "%s - %s\r\n", text, name);
  // A name too long for the line is dropped and the text kept; a length of -1 would otherwise
  // become a count of 65535 bytes.
  if (length < 0) length = format_text(line, sizeof line, "%s\r\n", text);
  dos::write_file(message_handle, line, static_cast<uint16_t>(length));
}

void say_error(uint16_t dos_error, const char* name) {
  for (const ErrorText& error : error_texts) {
    if (error.dos_error == dos_error) {
      say(error.text, name);
      return;
    }
  }
  // Codes without an entry show their number: 18 gives "DOS error 18". The longest result, with
  // "-32768", takes 17 bytes including the terminator.
  char text[24];
  format_text(text, sizeof text, "DOS error %d", static_cast<int16_t>(dos_error));
  say(text, name);
}

}  // namespace vorkacmd
