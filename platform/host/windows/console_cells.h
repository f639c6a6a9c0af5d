#pragma once
// What the console shows for the PC's screen: its cells as console cells in
// the PC's colours (the console's attribute bits are the PC's but for bit 7,
// which the PC blinks with), the status line, the notice of a window too
// small. Plain functions, so that what is shown can be checked cell for cell.
#include <windows.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/video/video_adapter.h"

namespace host {

// How long blinking text stays shown, then hidden: the PC's blink of about
// two cycles a second.
constexpr uint64_t blink_half_period_ms = 267;

// The console cell for a PC cell. `own` is the console's own attributes,
// which the monochrome adapter's looks are shown in; `blink_shown` is the
// phase of blinking text.
CHAR_INFO console_cell(uint16_t cell, AdapterKind adapter, WORD own, bool blink_shown);

// The status line's 80 cells, control characters as blanks, in reverse video
// of the console's own colours. A longer line loses its beginning, marked by
// an ellipsis: the hint or the name at its end is what matters.
std::array<CHAR_INFO, VideoAdapter::columns> status_cells(std::string_view line, WORD own);

// The notice shown instead of the screen in a window of `columns` x `rows`,
// as lines no longer than columns - 1.
std::vector<std::wstring> small_window_notice(int columns, int rows);

}  // namespace host
