/*
 * Turns read_key's bytes into whole keypresses.
 */
#include "builder/whole_key.h"

#include "platform/keyboard.h"

int16_t read_whole_key() {
  const int16_t key = read_key();
  // F1 gives 0, then 59, dropped here.
  if (key == 0) read_key();
  return key;
}
