/*
 * Finds the framed window around the cursor from the characters on the screen alone: out to the
 * nearest side on the left and right, then up and down while both columns still hold a side, and
 * returns the text between.
 */
#include "platform/host/machine/window_text.h"

#include "platform/host/video/cp437.h"

namespace host {

namespace {

bool is_side(const VideoAdapter& video, int row, int column) {
  const uint8_t code = video.cell(row * VideoAdapter::columns + column) & 0xFF;
  return code == 0xBA || code == 0xB3;  // a double or single frame's side
}

std::string row_text(const VideoAdapter& video, int row, int first, int last) {
  std::string text;
  for (int column = first; column <= last; ++column)
    text += cp437_glyph(video.cell(row * VideoAdapter::columns + column) & 0xFF);
  // For a blank row the search gives npos, and npos + 1 is 0, so the whole row is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace

std::vector<std::string> window_text(const VideoAdapter& video) {
  const int row = video.cursor_row();
  // A cursor standing on the right side itself still counts as inside.
  int left = video.cursor_column() - 1, right = video.cursor_column();
  while (left >= 0 && !is_side(video, row, left)) --left;
  while (right < VideoAdapter::columns && !is_side(video, row, right)) ++right;
  int top = row, bottom = row;
  if (left >= 0 && right < VideoAdapter::columns) {
    while (top > 0 && is_side(video, top - 1, left) && is_side(video, top - 1, right)) --top;
    while (bottom + 1 < VideoAdapter::rows && is_side(video, bottom + 1, left) &&
           is_side(video, bottom + 1, right))
      ++bottom;
  } else {
    // These bounds make left + 1 to right - 1 the whole row.
    left = -1;
    right = VideoAdapter::columns;
  }
  std::vector<std::string> text;
  for (int r = top; r <= bottom; ++r)
    if (std::string line = row_text(video, r, left + 1, right - 1); !line.empty())
      text.push_back(line);
  return text;
}

}  // namespace host
