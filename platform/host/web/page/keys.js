// Keyboard events as the bytes a terminal sends for them, which the hosted
// PC decodes into DOS keys exactly as it does on the terminal.

const escape = '\x1b';

// The machine's own key that changes diskettes.
export const nextDiskette = `${escape}[1;5S`;

// The page's change key: Ctrl-F4 closes the tab in most browsers.
export function isChangeKey(event) {
  return event.key === 'F4' && (event.shiftKey || event.ctrlKey) && !event.altKey && !event.metaKey;
}

// xterm's modifier parameter: 1 plus 1 for Shift, 2 for Alt, 4 for Ctrl.
function modifiers(event) {
  return 1 + (event.shiftKey ? 1 : 0) + (event.altKey ? 2 : 0) + (event.ctrlKey ? 4 : 0);
}

// Keys sent as CSI letter (or SS3 letter for F1-F4 alone) and CSI n ~.
const letterKeys = {ArrowUp: 'A', ArrowDown: 'B', ArrowRight: 'C', ArrowLeft: 'D', Home: 'H', End: 'F'};
const functionLetters = {F1: 'P', F2: 'Q', F3: 'R', F4: 'S'};
const tildeKeys = {
  Insert: 2, Delete: 3, PageUp: 5, PageDown: 6, F5: 15, F6: 17, F7: 18, F8: 19, F9: 20, F10: 21,
  F11: 23, F12: 24,
};

// The text a terminal would send for `event`; null for keys the PC does not
// get (modifiers alone, the browser's own shortcuts).
export function terminalText(event) {
  if (event.isComposing || event.metaKey) return null;
  if (isChangeKey(event)) return nextDiskette;
  const key = event.key;
  const m = modifiers(event);
  if (key in letterKeys) return m === 1 ? `${escape}[${letterKeys[key]}` : `${escape}[1;${m}${letterKeys[key]}`;
  if (key in functionLetters) {
    return m === 1 ? `${escape}O${functionLetters[key]}` : `${escape}[1;${m}${functionLetters[key]}`;
  }
  if (key in tildeKeys) return m === 1 ? `${escape}[${tildeKeys[key]}~` : `${escape}[${tildeKeys[key]};${m}~`;
  switch (key) {
    case 'Enter': return '\r';
    case 'Backspace': return '\x7f';
    case 'Escape': return escape;
    case 'Tab': return event.shiftKey ? `${escape}[Z` : '\t';
  }
  // One character; AltGr arrives as Ctrl and Alt together and types text.
  if ([...key].length !== 1) return null;
  if (event.ctrlKey && !event.altKey) {
    const code = key.toUpperCase().charCodeAt(0);
    if (code >= 0x40 && code <= 0x5f) return String.fromCharCode(code - 0x40);  // Ctrl-C is 03h
    if (key === ' ') return '\0';
    return null;
  }
  if (event.altKey && !event.ctrlKey) return null;
  return key;
}
