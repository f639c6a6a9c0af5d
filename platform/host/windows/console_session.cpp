#include "platform/host/windows/console_session.h"

#include <atomic>
#include <csignal>
#include <mutex>
#include <string>

#include "platform/host/video/cp437.h"
#include "platform/host/windows/wide_text.h"

namespace host {

namespace {

constexpr int screen_rows = 25;
constexpr int screen_columns = 80;

// The status of a run ended by its console window closing, as a hang-up
// ends the terminal's.
constexpr UINT closed_status = 128 + 1;
constexpr UINT interrupted_status = 128 + 2;

// Everything the console control handler (a thread of its own) and the fault
// filter need to give the console back.
struct ActiveConsole {
  std::mutex lock;
  HANDLE input = INVALID_HANDLE_VALUE;
  bool restore_input = false;
  DWORD saved_input_mode = 0;
  HANDLE original = INVALID_HANDLE_VALUE;  // the screen buffer active before
  HANDLE screen = INVALID_HANDLE_VALUE;    // ours
  std::atomic<const uint16_t*> last_screen{nullptr};
  std::atomic<bool> given_back{false};
  std::atomic<bool> break_pending{false};
  HANDLE break_event = nullptr;
  bool keys_read_break = false;  // the keys are the console's, whose reader takes the break
  std::string report;
  LPTOP_LEVEL_EXCEPTION_FILTER previous_filter = nullptr;
};

ActiveConsole active;
std::atomic<bool> session_active{false};

bool is_console_input(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

bool is_console_output(HANDLE handle) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
         GetConsoleScreenBufferInfo(handle, &info) != 0;
}

bool is_blank(uint16_t cell) {
  const uint8_t character = cell & 0xFF;
  return character == 0x00 || character == 0x20 || character == 0xFF;
}

// The last screen as text: rows without trailing blanks, no empty rows at
// the end.
std::wstring last_screen_text(const uint16_t* cells) {
  std::string text;
  size_t length_after_text = 0;
  for (int row = 0; row < screen_rows; ++row) {
    const uint16_t* line = cells + row * screen_columns;
    int end = screen_columns;
    while (end > 0 && is_blank(line[end - 1])) --end;
    for (int column = 0; column < end; ++column)
      text += cp437_glyph(static_cast<uint8_t>(line[column] & 0xFF));
    text += "\r\n";
    if (end > 0) length_after_text = text.size();
  }
  text.resize(length_after_text);
  return wide_text(text);
}

void write_to_console(HANDLE console, const std::wstring& text) {
  DWORD written = 0;
  for (size_t done = 0; done < text.size(); done += written) {
    if (!WriteConsoleW(console, text.data() + done, static_cast<DWORD>(text.size() - done),
                       &written, nullptr) ||
        written == 0)
      return;
  }
}

// Only the first call does anything, from whichever thread.
void give_back(bool print_last_screen) {
  if (active.given_back.exchange(true)) return;
  if (active.restore_input) SetConsoleMode(active.input, active.saved_input_mode);
  if (active.screen == INVALID_HANDLE_VALUE) return;
  SetConsoleActiveScreenBuffer(active.original);
  const uint16_t* cells = active.last_screen.load();
  if (print_last_screen && cells != nullptr)
    write_to_console(active.original, last_screen_text(cells));
}

void write_report() {
  std::lock_guard<std::mutex> held(active.lock);
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (active.report.empty() || error == nullptr || error == INVALID_HANDLE_VALUE) return;
  if (is_console_output(error)) {
    write_to_console(error, wide_text(active.report));
    return;
  }
  DWORD written = 0;
  WriteFile(error, active.report.data(), static_cast<DWORD>(active.report.size()), &written,
            nullptr);
}

BOOL WINAPI on_console_control(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      if (active.keys_read_break) {
        // The break key, read with the keys: the machine ends the run itself.
        active.break_pending.store(true);
        SetEvent(active.break_event);
        return TRUE;
      }
      // Keys from a file or a pipe, or none (--batch): as an interrupt ends
      // the terminal's run, after the report.
      give_back(true);
      write_report();
      TerminateProcess(GetCurrentProcess(), interrupted_status);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      give_back(true);
      write_report();
      // At once, as a hang-up ends the process: the main thread may be in
      // the middle of anything, so nothing of it is run again.
      TerminateProcess(GetCurrentProcess(), closed_status);
      return TRUE;
    default: return FALSE;
  }
}

LONG WINAPI on_fault(EXCEPTION_POINTERS* exception) {
  give_back(true);
  return active.previous_filter != nullptr ? active.previous_filter(exception)
                                           : EXCEPTION_CONTINUE_SEARCH;
}

void on_abort(int) { give_back(true); }

}  // namespace

bool ConsoleSession::finds_display() {
  return is_console_output(GetStdHandle(STD_OUTPUT_HANDLE)) ||
         is_console_input(GetStdHandle(STD_INPUT_HANDLE));
}

std::unique_ptr<ConsoleSession> ConsoleSession::start(bool draw) {
  if (session_active.exchange(true)) return nullptr;
  std::unique_ptr<ConsoleSession> session(new ConsoleSession);
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  session->keys_are_console_ = draw && is_console_input(input);
  session->output_is_console_ = is_console_output(output);
  active.input = input;
  active.restore_input = false;
  active.original = INVALID_HANDLE_VALUE;
  active.screen = INVALID_HANDLE_VALUE;
  active.last_screen.store(nullptr);
  active.given_back.store(false);
  active.break_pending.store(false);
  active.report.clear();
  active.keys_read_break = session->keys_are_console_;
  if (active.break_event == nullptr)
    active.break_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ResetEvent(active.break_event);

  if (draw && (session->output_is_console_ || session->keys_are_console_)) {
    // The buffer active now, whatever standard output is.
    active.original =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (active.original != INVALID_HANDLE_VALUE &&
        GetConsoleScreenBufferInfo(active.original, &info)) {
      session->own_attributes_ = info.wAttributes;
      active.screen = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE,
                                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                CONSOLE_TEXTMODE_BUFFER, nullptr);
    }
  }
  if (session->keys_are_console_ && GetConsoleMode(input, &active.saved_input_mode)) {
    // Keys and resizes as events; Ctrl-C a key, not a signal; no mouse
    // selection (quick edit) that would stop the run while it lasts.
    active.restore_input = SetConsoleMode(input, ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS) != 0;
  }
  session->input_ = input;
  session->screen_ = active.screen;
  SetConsoleCtrlHandler(on_console_control, TRUE);
  active.previous_filter = SetUnhandledExceptionFilter(on_fault);
  std::signal(SIGABRT, on_abort);
  if (session->screen_ != INVALID_HANDLE_VALUE) {
    SetConsoleMode(session->screen_, ENABLE_PROCESSED_OUTPUT);
    SetConsoleActiveScreenBuffer(session->screen_);
    session->take_resize();
  }
  return session;
}

ConsoleSession::~ConsoleSession() {
  finish(false);
  SetConsoleCtrlHandler(on_console_control, FALSE);
  SetUnhandledExceptionFilter(active.previous_filter);
  std::signal(SIGABRT, SIG_DFL);
  if (active.screen != INVALID_HANDLE_VALUE) CloseHandle(active.screen);
  if (active.original != INVALID_HANDLE_VALUE) CloseHandle(active.original);
  active.screen = active.original = INVALID_HANDLE_VALUE;
  session_active.store(false);
}

std::pair<int, int> ConsoleSession::size() const { return size_; }

bool ConsoleSession::take_resize() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (screen_ == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(screen_, &info)) return false;
  const std::pair<int, int> window{info.srWindow.Bottom - info.srWindow.Top + 1,
                                   info.srWindow.Right - info.srWindow.Left + 1};
  const bool scrolled = info.srWindow.Left != 0 || info.srWindow.Top != 0;
  const bool sized = info.dwSize.Y != window.first || info.dwSize.X != window.second;
  if (window == size_ && !scrolled && !sized) return false;
  // The buffer as large as the window and shown from its top-left cell, so
  // that nothing scrolls and a cell's place is where it shows.
  const SMALL_RECT top_left{0, 0, static_cast<SHORT>(window.second - 1),
                            static_cast<SHORT>(window.first - 1)};
  const COORD buffer{static_cast<SHORT>(window.second), static_cast<SHORT>(window.first)};
  // A buffer never smaller than its window: shrunk after the window, grown before.
  SetConsoleScreenBufferSize(screen_, buffer);
  SetConsoleWindowInfo(screen_, TRUE, &top_left);
  SetConsoleScreenBufferSize(screen_, buffer);
  size_ = window;
  return true;
}

bool ConsoleSession::take_break() {
  if (!active.break_pending.exchange(false)) return false;
  ResetEvent(active.break_event);
  return true;
}

HANDLE ConsoleSession::break_event() const { return active.break_event; }

void ConsoleSession::set_last_screen(const uint16_t* cells) { active.last_screen.store(cells); }

void ConsoleSession::set_signal_report(std::string_view text) {
  std::lock_guard<std::mutex> held(active.lock);
  active.report.assign(text);
}

void ConsoleSession::finish(bool print_last_screen) {
  if (finished_) return;
  finished_ = true;
  give_back(print_last_screen);
}

}  // namespace host
