#pragma once
// What the real-mode startup asks DOS once, before the program runs.
namespace dos {

// Whether key input comes from a file, which can run out.
void start_key_input();
// Whether standard output is a character device or a file.
void start_standard_output();

}  // namespace dos
