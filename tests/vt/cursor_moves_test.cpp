// Cursor moves on a VT: each lands where it was asked to, and costs what the
// renderer's choices count it at, the shortest of the ways there.
#include "platform/host/vt/cursor_moves.h"

#include <gtest/gtest.h>

#include "support/virtual_terminal.h"

namespace {

TEST(CursorMoves, EachMoveLandsThereAndCostsWhatItSends) {
  // The values sit on both sides of the places where a parameter changes length. Counted from 0
  // here but from 1 when sent, column 8 goes out as 9 and column 9 as 10, a byte longer. Row 25 is
  // the last of the 26-row terminal below.
  const int rows[] = {0, 1, 9, 10, 12, 24, 25};
  const int columns[] = {0, 1, 2, 8, 9, 10, 40, 78, 79};
  for (int from_row : rows)
    for (int from_column : columns)
      for (int row : rows)
        for (int column : columns) {
          SCOPED_TRACE(testing::Message()
                       << from_row << "," << from_column << " to " << row << "," << column);
          std::string move;
          host::append_cursor_move(move, from_row, from_column, row, column);
          EXPECT_EQ(static_cast<int>(move.size()),
                    host::cursor_move_bytes(from_row, from_column, row, column));
          // A CUP works from anywhere, so it is the upper bound for a move.
          EXPECT_LE(move.size(), host::cursor_position(row, column).size());
          test_support::VirtualTerminal terminal(26, 80);
          terminal.feed(host::cursor_position(from_row, from_column) + move);
          EXPECT_EQ(terminal.cursor_row(), row);
          EXPECT_EQ(terminal.cursor_column(), column);
        }
}

// A place of -1, -1 means unknown, which rules out relative moves. A coordinate sent as 1 is left
// out: row 0, column 9 becomes `;10H`, and row 4, column 0 becomes `5H`.
TEST(CursorMoves, FromAnUnknownPlaceOnlyACupWillDo) {
  for (const auto& [row, column, cup] :
       {std::tuple{0, 0, "\x1b[H"}, std::tuple{0, 9, "\x1b[;10H"}, std::tuple{4, 0, "\x1b[5H"},
        std::tuple{24, 79, "\x1b[25;80H"}}) {
    std::string move;
    host::append_cursor_move(move, -1, -1, row, column);
    EXPECT_EQ(move, cup);
    EXPECT_EQ(host::cursor_move_bytes(-1, -1, row, column), static_cast<int>(move.size()));
  }
}

TEST(CursorMoves, OneCountLeavesOutAOne) {
  std::string out;
  host::append_one_parameter(out, 1, 'b');
  host::append_one_parameter(out, 12, 'X');
  EXPECT_EQ(out, "\x1b[b\x1b[12X");
  // ESC, `[` and the final byte make 3; the digits of 12 add two more.
  EXPECT_EQ(host::one_parameter_bytes(1), 3);
  EXPECT_EQ(host::one_parameter_bytes(12), 5);
}

}  // namespace
