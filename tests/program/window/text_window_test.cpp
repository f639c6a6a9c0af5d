// Text windows: the growing frame, the tone, title and shadow, and the
// stacking of windows through their whole-screen copies.
#include <gtest/gtest.h>

#include <vector>

#include "platform/drives.h"
#include "platform/screen.h"
#include "support/test_machine.h"
#include "window/text_window.h"

namespace {

using host::TraceEvent;
using test::TestMachine;
using Kind = TraceEvent::Kind;

constexpr uint8_t frame_attribute = 0x07;  // light grey on black
constexpr uint8_t body_attribute = 0x1F;   // white on blue

// One frame of an opening, read back from the trace of the drawing.
struct Frame {
  int top = 99, left = 99, bottom = 0, right = 0;
  int frame_writes = 0;
  int interior_writes = 0;
  std::vector<uint16_t> divisors;
};

// Splits the drawing by the order of events: a write in the frame attribute begins a new frame if
// an interior write or a tone byte came since the last one. Windows without tone are split too,
// provided each frame has an interior. Reading ends at the first cell write in another attribute,
// so the trace must not begin with other drawing.
std::vector<Frame> frames_of(const std::vector<TraceEvent>& trace) {
  std::vector<Frame> frames;
  // Starts true so that the first frame write adds a frame before frames.back() is used.
  bool in_interior_or_tone = true;
  std::vector<uint8_t> divisor_bytes;
  for (const TraceEvent& event : trace) {
    if (event.kind == Kind::cell_write) {
      // A cell holds its attribute in the high byte and its character in the low one.
      const uint8_t attribute = static_cast<uint8_t>(event.value >> 8);
      if (attribute == frame_attribute) {
        if (in_interior_or_tone) frames.emplace_back();
        in_interior_or_tone = false;
        Frame& frame = frames.back();
        // Cells count from 0 in rows of 80, positions from 1: cell 596 is row 596 / 80 + 1 = 8,
        // column 596 % 80 + 1 = 37.
        const int row = event.where / 80 + 1, column = event.where % 80 + 1;
        frame.top = std::min(frame.top, row);
        frame.bottom = std::max(frame.bottom, row);
        frame.left = std::min(frame.left, column);
        frame.right = std::max(frame.right, column);
        ++frame.frame_writes;
      } else if (attribute == body_attribute && !frames.empty()) {
        in_interior_or_tone = true;
        ++frames.back().interior_writes;
      } else {
        break;  // the title
      }
    } else if (event.kind == Kind::port_write && event.where == 0x42 && !frames.empty()) {
      in_interior_or_tone = true;
      divisor_bytes.push_back(static_cast<uint8_t>(event.value));
      // A divisor comes as two bytes, the low one first: 0xA6 and then 0x0B give 0x0BA6, which is
      // 2982.
      if (divisor_bytes.size() == 2) {
        frames.back().divisors.push_back(
            static_cast<uint16_t>(divisor_bytes[0] | divisor_bytes[1] << 8));
        divisor_bytes.clear();
      }
    }
  }
  return frames;
}

// The fields stand in the order of define_window's first seven arguments, so bottom comes after
// left.
struct Layout {
  int top, left, bottom, right;
  const char* title;
  int tone, shadow;
};

constexpr Layout title_layout{1, 1, 10, 80, " VORKA Diskette Builder v1.0 ", 0, 0};
constexpr Layout drive_layout{5, 10, 15, 70, " Drive Locations ", 1, 1};
constexpr Layout status_layout{5, 15, 13, 65, " Status ", 1, 1};

// The colours passed here produce the attributes the tests look for: 12 on 0 is the title's 0x0C,
// 7 on 0 the frame's 0x07, 15 on 1 the interior's 0x1F. If the frame or interior colours change,
// frame_attribute and body_attribute must follow, or frames_of stops early.
TextWindow make_window(const Layout& layout, int frame_style = 1) {
  TextWindow window{};
  define_window(static_cast<int16_t>(layout.top), static_cast<int16_t>(layout.left),
                static_cast<int16_t>(layout.bottom), static_cast<int16_t>(layout.right),
                layout.title, static_cast<int16_t>(layout.tone),
                static_cast<int16_t>(layout.shadow), static_cast<int16_t>(frame_style), 12, 0, 7, 0,
                15, 1, &window);
  return window;
}

// Row 1 gets the letter first + 1, row 19 first + 19, and row 20 starts again at first itself.
// Neighbouring rows thus differ, and a cell put back one row off shows up.
void fill_screen(char first) {
  use_full_screen();
  for (int16_t row = 1; row <= 25; ++row) {
    set_text_position(row, 1);
    std::string line(80, static_cast<char>(first + row % 20));
    if (row == 25) line.pop_back();  // keep the screen from scrolling
    write_text(line.c_str());
  }
}

TEST(OpenWindow, StatusWindowOpensAsTheWorkedExample) {
  TestMachine pc;
  set_text_colour(3);
  set_background_colour(2);
  fill_screen('a');
  const auto before = pc.screen();
  TextWindow window = make_window(status_layout);
  // fill_screen has already written cells in attribute 0x23, at which frames_of would stop, so
  // only later events are examined.
  const size_t start = pc.trace().size();
  ASSERT_EQ(open_window(&window), 0);
  const std::vector<TraceEvent> trace(pc.trace().begin() + static_cast<long>(start),
                                      pc.trace().end());

  const std::vector<Frame> frames = frames_of(trace);
  // Each frame adds one row and three columns on every side of the centre 9, 40. The height is
  // complete in the fourth frame; the eighth reaches columns 16 to 64, and the ninth adds just the
  // last column on each side.
  struct Expected {
    int top, bottom, left, right;
  } expected[] = {{8, 10, 37, 43}, {7, 11, 34, 46}, {6, 12, 31, 49},
                  {5, 13, 28, 52}, {5, 13, 25, 55}, {5, 13, 22, 58},
                  {5, 13, 19, 61}, {5, 13, 16, 64}, {5, 13, 15, 65}};
  ASSERT_EQ(frames.size(), 9u);
  // The frequency runs on across the frames: with 15 steps of 4 Hz each, frame 2 begins at 400 +
  // 15 * 4 = 460 Hz.
  int frequency_hz = 400;
  for (size_t k = 0; k < frames.size(); ++k) {
    const Frame& frame = frames[k];
    SCOPED_TRACE("frame " + std::to_string(k + 1));
    EXPECT_EQ(frame.top, expected[k].top);
    EXPECT_EQ(frame.bottom, expected[k].bottom);
    EXPECT_EQ(frame.left, expected[k].left);
    EXPECT_EQ(frame.right, expected[k].right);
    // One write per frame character, the corners twice, and the interior.
    const int rows = frame.bottom - frame.top + 1, columns = frame.right - frame.left + 1;
    EXPECT_EQ(frame.frame_writes, 2 * rows + 2 * columns + 4);
    EXPECT_EQ(frame.interior_writes, (rows - 2) * (columns - 2));
    ASSERT_EQ(frame.divisors.size(), 15u);
    for (uint16_t divisor : frame.divisors) {
      EXPECT_EQ(divisor, static_cast<uint16_t>(1193180 / frequency_hz)) << frequency_hz;
      frequency_hz += 4;
    }
  }
  EXPECT_EQ(frames[0].interior_writes, 5);  // 3 x 7 around five spaces
  EXPECT_EQ(frames.front().divisors.front(), 2982);
  EXPECT_EQ(frames.back().divisors.back(), 1274);
  EXPECT_EQ(frequency_hz - 4, 936);

  // The port protocol: prepare, two reads, the speaker-on value in every
  // step, the first read put back after the last frame.
  std::vector<TraceEvent> ports;
  for (const TraceEvent& event : trace)
    if (event.kind != Kind::cell_write) ports.push_back(event);
  ASSERT_GE(ports.size(), 4u);
  // 0xB6 sets timer channel 2 to a square wave with its divisor sent low byte first, so it has to
  // precede the writes to port 0x42.
  EXPECT_EQ(ports[0], (TraceEvent{Kind::port_write, 0x43, 0xB6}));
  EXPECT_EQ(ports[1].kind, Kind::port_read);
  EXPECT_EQ(ports[2].kind, Kind::port_read);
  EXPECT_EQ(ports[3], (TraceEvent{Kind::port_write, 0x42, 0xA6}));
  EXPECT_EQ(ports[4], (TraceEvent{Kind::port_write, 0x42, 0x0B}));
  // Sets the two low bits, timer gate and speaker data, and keeps the upper six as they were read.
  const uint16_t speaker_on = static_cast<uint16_t>((ports[2].value & 0xFC) + 3);
  int gate_writes = 0;
  // The last event is left out: it puts back the first read, not the speaker-on value.
  for (size_t i = 3; i + 1 < ports.size(); ++i)
    if (ports[i].where == 0x61) {
      EXPECT_EQ(ports[i].value, speaker_on);
      ++gate_writes;
    }
  EXPECT_EQ(gate_writes, 9 * 15);
  EXPECT_EQ(ports.back(), (TraceEvent{Kind::port_write, 0x61, ports[1].value}));
  EXPECT_EQ(pc.machine().ports().gate_register() & 0x03, 0);
  EXPECT_FALSE(pc.machine().ports().sounding());

  // Title, shadow, and nothing else outside the frame.
  EXPECT_EQ(pc.text(5, 17, 24), " Status ");
  for (int column = 17; column <= 24; ++column) EXPECT_EQ(pc.attribute(5, column), 0x0C);
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column) {
      const uint16_t old_cell = before[(row - 1) * 80 + column - 1];
      const bool inside = row >= 5 && row <= 13 && column >= 15 && column <= 65;
      const bool shadow =
          (row == 14 && column >= 17 && column <= 66) || (column == 66 && row >= 6 && row <= 14);
      if (shadow) {
        EXPECT_EQ(pc.cell(row, column), 0x0800 | (old_cell & 0xFF)) << row << "," << column;
      } else if (!inside) {
        EXPECT_EQ(pc.cell(row, column), old_cell) << row << "," << column;
      }
    }
  EXPECT_EQ(pc.cell(5, 15), 0x07C9);
  EXPECT_EQ(pc.cell(13, 65), 0x07BC);
  EXPECT_EQ(pc.cell(9, 40), 0x1F20);

  // Afterwards: the whole screen as text window, the caller's colours.
  EXPECT_EQ(get_text_colour(), 3);
  EXPECT_EQ(get_background_colour(), 2);
  set_text_position(25, 80);
  EXPECT_EQ(get_text_position().row, 25);
  EXPECT_EQ(get_text_position().column, 80);
}

TEST(OpenWindow, FramesOfTheOtherWindows) {
  // steps counts the tone steps of each frame, 0 for a window without tone; rows_done_in is the
  // first frame, counted from 1, with the full height. The title window has an even number of rows
  // and columns, so its centre is rounded down to 5, 40.
  struct Case {
    Layout layout;
    size_t frames;
    int centre_row, centre_column;
    size_t steps;
    size_t rows_done_in;
  } cases[] = {
      {drive_layout, 10, 10, 40, 12, 5},
      {title_layout, 13, 5, 40, 0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout.title);
    TestMachine pc;
    TextWindow window = make_window(c.layout);
    open_window(&window);
    const std::vector<Frame> frames = frames_of(pc.trace());
    ASSERT_EQ(frames.size(), c.frames);
    EXPECT_EQ((frames[0].top + frames[0].bottom) / 2, c.centre_row);
    EXPECT_EQ((frames[0].left + frames[0].right) / 2, c.centre_column);
    for (size_t k = 0; k < frames.size(); ++k) {
      EXPECT_EQ(frames[k].divisors.size(), c.steps);
      const bool full_height = frames[k].top == c.layout.top && frames[k].bottom == c.layout.bottom;
      // This holds both ways: no frame before rows_done_in may have the full height, and all from
      // there on must keep it.
      EXPECT_EQ(full_height, k + 1 >= c.rows_done_in) << "frame " << k + 1;
    }
    EXPECT_EQ(frames.back().left, c.layout.left);
    EXPECT_EQ(frames.back().right, c.layout.right);
  }
  // The Drive Locations window's tone rises to 876 Hz.
  TestMachine pc;
  TextWindow window = make_window(drive_layout);
  open_window(&window);
  // Ten frames of 12 steps make 120 tones, and the last is 400 + 119 * 4 = 876 Hz.
  EXPECT_EQ(frames_of(pc.trace()).back().divisors.back(), 1193180 / 876);
}

// The half width is covered 3 columns a frame and the half height one row a frame, and the longer
// of the two decides: 60 / 2 / 3 = 10 frames in the first case, 18 / 2 = 9 in the second.
TEST(OpenWindow, SmallWindowsReachTheirSizeInTheFirstFrame) {
  struct Case {
    Layout layout;
    size_t frames;
  } cases[] = {
      {{5, 10, 8, 70, "", 0, 0}, 10},  // bottom - top = 3: full height at once
      {{2, 10, 20, 17, "", 0, 0}, 9},  // (right - left) / 2 = 3: full width at once
      {{2, 10, 5, 17, "", 0, 0}, 1},   // both: one frame
  };
  for (const Case& c : cases) {
    TestMachine pc;
    TextWindow window = make_window(c.layout);
    open_window(&window);
    const std::vector<Frame> frames = frames_of(pc.trace());
    ASSERT_EQ(frames.size(), c.frames);
    if (c.layout.bottom - c.layout.top <= 3) {
      EXPECT_EQ(frames[0].top, c.layout.top);
      EXPECT_EQ(frames[0].bottom, c.layout.bottom);
    }
    if ((c.layout.right - c.layout.left) / 2 <= 3) {
      EXPECT_EQ(frames[0].left, c.layout.left);
      EXPECT_EQ(frames[0].right, c.layout.right);
    }
  }
}

// Style 0 draws single lines; 1, -1 and 77 all draw double ones.
TEST(OpenWindow, FrameStyles) {
  struct Case {
    int style;
    uint8_t top_left, top_edge, side;
  } cases[] = {
      {0, 0xDA, 0xC4, 0xB3}, {1, 0xC9, 0xCD, 0xBA}, {-1, 0xC9, 0xCD, 0xBA}, {77, 0xC9, 0xCD, 0xBA}};
  for (const Case& c : cases) {
    TestMachine pc;
    TextWindow window = make_window(status_layout, c.style);
    open_window(&window);
    EXPECT_EQ(pc.cell(5, 15) & 0xFF, c.top_left) << c.style;
    EXPECT_EQ(pc.cell(5, 40) & 0xFF, c.top_edge) << c.style;
    EXPECT_EQ(pc.cell(9, 15) & 0xFF, c.side) << c.style;
  }
  // The table's second index runs against the style numbers: column 0 holds the double corner,
  // column 1 the single one that style 0 draws.
  EXPECT_STREQ(frame_chars[frame_bottom_right][0], "\xBC");
  EXPECT_STREQ(frame_chars[frame_bottom_right][1], "\xD9");
}

TEST(OpenWindow, EmptyTitleLeavesTheTopEdgeWhole) {
  TestMachine pc;
  TextWindow window = make_window({5, 15, 13, 65, "", 0, 0});
  open_window(&window);
  EXPECT_EQ(pc.text(5, 16, 64), std::string(49, '\xCD'));
}

TEST(OpenWindow, LongTitleIsCutToItsField) {
  TestMachine pc;
  // The window is wide enough for all 40 characters, but the title field keeps 29. They fill
  // columns 3 to 31, so column 32 still shows the edge.
  TextWindow window = make_window({2, 1, 10, 79, "0123456789012345678901234567890123456789", 0, 0});
  EXPECT_STREQ(window.title, "01234567890123456789012345678");
  open_window(&window);
  EXPECT_EQ(pc.text(2, 3, 32), "01234567890123456789012345678\xCD");
}

TEST(OpenWindow, OpeningTwiceDrawsNothingAndSoundsNothing) {
  TestMachine pc;
  TextWindow window = make_window(drive_layout);
  ASSERT_EQ(open_window(&window), 0);
  const auto screen = pc.screen();
  const size_t events = pc.trace().size();
  // 0 means opened now, 1 already open. Saving the screen again here would put the window itself
  // into the copy that closing restores.
  EXPECT_EQ(open_window(&window), 1);
  EXPECT_EQ(pc.trace().size(), events);
  EXPECT_EQ(pc.screen(), screen);
}

// The half width (11 - 10) / 2 is 0 while the tone is on, and no interior column lies between the
// two sides.
TEST(OpenWindow, ToneOnAVeryNarrowWindowDoesNotDivideByZero) {
  TestMachine pc;
  TextWindow window = make_window({5, 10, 9, 11, "", 1, 0});
  EXPECT_EQ(open_window(&window), 0);
  EXPECT_EQ(pc.cell(5, 10) & 0xFF, 0xC9);
  EXPECT_EQ(pc.cell(9, 11) & 0xFF, 0xBC);
  EXPECT_FALSE(pc.machine().ports().sounding());
}

TEST(OpenWindow, ShadowKeepsTheCharactersUnderIt) {
  TestMachine pc;
  fill_screen('A');
  TextWindow title = make_window(title_layout);
  open_window(&title);
  // Taken with the title window open, because its rows lie under the upper part of the shadow;
  // rows 11 to 16 fall on fill_screen's letters.
  const auto before = pc.screen();
  TextWindow window = make_window(drive_layout);
  open_window(&window);
  // Below the frame from two columns right of its left edge, right of it
  // from one row below its top, both to the cell diagonally below.
  for (int column = 12; column <= 71; ++column)
    EXPECT_EQ(pc.cell(16, column), 0x0800 | (before[15 * 80 + column - 1] & 0xFF)) << column;
  for (int row = 6; row <= 16; ++row)
    EXPECT_EQ(pc.cell(row, 71), 0x0800 | (before[(row - 1) * 80 + 70] & 0xFF)) << row;
  // These two cells lie just before the starts of the two strips, at column 12 and row 6.
  EXPECT_EQ(pc.cell(16, 11), before[15 * 80 + 10]);
  EXPECT_EQ(pc.cell(5, 71), before[4 * 80 + 70]);
  // The title window's bottom edge under the shadow keeps its characters.
  EXPECT_EQ(pc.cell(10, 71), 0x08CD);
}

TEST(OpenWindow, ShadowIsCutAtTheScreenEdge) {
  TestMachine pc;
  fill_screen('a');
  const auto before = pc.screen();
  // Cells lie in one run, so column 81 of row 15 would be column 1 of row 16, which the second
  // branch below checks. Only the strip in row 24 is left of the shadow.
  TextWindow window = make_window({14, 50, 23, 80, "", 0, 1});
  open_window(&window);
  // The shadow would reach column 81: it is cut there, and nothing wraps
  // onto the next row or the rest of the screen.
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column) {
      const uint16_t old_cell = before[(row - 1) * 80 + column - 1];
      if (row == 24 && column >= 52) {
        EXPECT_EQ(pc.cell(row, column), 0x0800 | (old_cell & 0xFF)) << column;
      } else if (row < 14 || row > 23 || column < 50) {
        EXPECT_EQ(pc.cell(row, column), old_cell) << row << "," << column;
      }
    }
}

TEST(Windows, ClosingPutsBackTheScreenOfItsOpening) {
  TestMachine pc;
  TextWindow title = make_window(title_layout);
  TextWindow drive = make_window(drive_layout);
  TextWindow status = make_window(status_layout);
  const auto empty_screen = pc.screen();

  close_window(&drive);  // never opened: nothing happens
  EXPECT_EQ(pc.screen(), empty_screen);

  open_window(&title);
  enter_window(&title);
  write_text("This program builds a set of VORKA diskettes from the\n");
  const auto title_screen = pc.screen();
  open_window(&drive);
  enter_window(&drive);
  write_text("Drive Letter for Ostrel's SDK CD: ");
  close_window(&drive);
  EXPECT_EQ(pc.screen(), title_screen);
  EXPECT_EQ(drive.is_open, 0);

  use_full_screen();
  open_window(&status);
  // The title window's copy is the whole screen from before the status window opened, so putting
  // it back wipes that window too without touching its is_open. Windows stacked like this need
  // closing in reverse order.
  close_window(&title);
  EXPECT_EQ(pc.screen(), empty_screen);
  EXPECT_EQ(title.is_open, 0);
  EXPECT_EQ(status.is_open, 1);  // removed with the title window, still marked open
  EXPECT_EQ(open_window(&status), 1);
}

TEST(Windows, EnterWindowSetsTheInteriorAndItsColours) {
  TestMachine pc;
  TextWindow window = make_window(status_layout);
  const auto screen = pc.screen();
  enter_window(&window);  // need not be open; draws nothing
  EXPECT_EQ(pc.screen(), screen);
  EXPECT_EQ(get_text_colour(), 15);
  EXPECT_EQ(get_background_colour(), 1);
  // Interior columns 16 to 64 hold exactly 49 characters, so the next one goes to the start of row
  // 7 and not onto column 65.
  write_text(std::string(49, 'x').c_str());
  write_text("y");
  EXPECT_EQ(pc.text(6, 16, 64), std::string(49, 'x'));
  EXPECT_EQ(pc.text(7, 16, 16), "y");
  EXPECT_EQ(pc.cell(6, 15), 0x0720);
  EXPECT_EQ(pc.cell(6, 65), 0x0720);
}

TEST(Windows, MonochromeCopiesUseB000) {
  TestMachine pc({"--mono"});
  TextWindow window = make_window(status_layout);
  // Monochrome adapters keep their text at segment B000, colour ones at B800.
  EXPECT_EQ(window.video.segment, 0xB000);
  EXPECT_EQ(window.video.offset, 0);
  fill_screen('m');
  const auto before = pc.screen();
  open_window(&window);
  // Cells 0 and 1999 are the first and last of 25 * 80 = 2000, the ends of a whole-screen copy.
  EXPECT_EQ(window.saved_cells[0], before[0]);
  EXPECT_EQ(window.saved_cells[1999], before[1999]);
  close_window(&window);
  EXPECT_EQ(pc.screen(), before);
}

TEST(ScreenState, SaveChangeEverythingRestore) {
  TestMachine pc({"--drive", "C=" + ::testing::TempDir()});
  fill_screen('s');
  set_text_position(7, 33);
  // 20 is 16 + 4, beyond the 16 plain colours, so the restore must bring back more than a four-bit
  // colour.
  set_text_colour(20);
  set_background_colour(3);
  ScreenState state{};
  save_screen_state(&state);
  EXPECT_EQ(state.saved_screen.is_open, 1);
  EXPECT_EQ(state.text_row, 7);
  EXPECT_EQ(state.text_column, 33);
  EXPECT_EQ(state.drive, 3);
  const auto saved = pc.screen();

  TextWindow window = make_window(drive_layout);
  open_window(&window);
  enter_window(&window);
  write_text("anything");
  set_text_colour(2);
  set_background_colour(6);
  select_drive(26);
  // Drives count from 1, so 26 is Z: and 3 is C:. Unless the drive has really changed here, the
  // check after the restore proves nothing.
  ASSERT_EQ(current_drive(), 26);

  restore_screen_state(&state);
  EXPECT_EQ(pc.screen(), saved);
  EXPECT_EQ(get_text_colour(), 20);
  EXPECT_EQ(get_background_colour(), 3);
  EXPECT_EQ(get_text_position().row, 7);
  EXPECT_EQ(get_text_position().column, 33);
  // The machine's cursor counts rows from 0, so text row 7 is 6 here.
  EXPECT_EQ(pc.machine().video().cursor_row(), 6);
  EXPECT_EQ(current_drive(), 3);
  EXPECT_EQ(state.saved_screen.is_open, 0);
}

}  // namespace
