#pragma once
// The bytes that move a VT's cursor, and what each costs: a CUP, or from a
// known position a move along the column (CUU, CUD, VPA) and then across the
// row (CR, BS, CUF, CUB, CHA), whichever is shortest; and CSI sequences of
// one count (REP, ECH). Rows and columns count from 0.
#include <string>

namespace host {

// A CSI with one parameter, left out when it is 1: a count (CUU CUD CUF CUB
// REP ECH) or a position from 1 (CHA VPA).
void append_one_parameter(std::string& out, int value, char final_byte);
int one_parameter_bytes(int value);

// The cheapest move from (`from_row`, `from_column`) to (`row`, `column`): a
// CUP from an unknown position (`from_row` < 0), else the shortest way.
void append_cursor_move(std::string& out, int from_row, int from_column, int row, int column);
int cursor_move_bytes(int from_row, int from_column, int row, int column);

// CUP in its shortest form: a parameter of 1 is left out.
std::string cursor_position(int row, int column);

}  // namespace host
