// Keyboard events as the PC keys they are, as the PC's keyboard BIOS sees
// them: the key's scan code (by where the key lies, as event.code names it),
// the character it types and the shift keys held. The machine makes of them
// what the BIOS does, as for the keys of every other home.

// The BIOS's shift flags.
const leftShift = 0x02, ctrl = 0x04, alt = 0x08;

// Ctrl-F4, the machine's own key that changes diskettes.
export const nextDiskette = {scanCode: 0x3e, character: 0, shifts: ctrl};
// Ctrl-C, the break key.
export const breakKey = {scanCode: 0x2e, character: 0x63, shifts: ctrl};

// The page's change key: Ctrl-F4 closes the tab in most browsers.
export function isChangeKey(event) {
  return event.key === 'F4' && (event.shiftKey || event.ctrlKey) && !event.altKey && !event.metaKey;
}

// Make codes by the key's place (event.code), in rows of the PC keyboard.
const scanCodes = {};
const row = (first, codes) => codes.forEach((code, index) => { scanCodes[code] = first + index; });
row(0x02, ['Digit1', 'Digit2', 'Digit3', 'Digit4', 'Digit5', 'Digit6', 'Digit7', 'Digit8', 'Digit9', 'Digit0',
           'Minus', 'Equal']);
row(0x10, ['KeyQ', 'KeyW', 'KeyE', 'KeyR', 'KeyT', 'KeyY', 'KeyU', 'KeyI', 'KeyO', 'KeyP', 'BracketLeft',
           'BracketRight']);
row(0x1e, ['KeyA', 'KeyS', 'KeyD', 'KeyF', 'KeyG', 'KeyH', 'KeyJ', 'KeyK', 'KeyL', 'Semicolon', 'Quote',
           'Backquote']);
row(0x2b, ['Backslash', 'KeyZ', 'KeyX', 'KeyC', 'KeyV', 'KeyB', 'KeyN', 'KeyM', 'Comma', 'Period', 'Slash']);
row(0x47, ['Numpad7', 'Numpad8', 'Numpad9', 'NumpadSubtract', 'Numpad4', 'Numpad5', 'Numpad6', 'NumpadAdd',
           'Numpad1', 'Numpad2', 'Numpad3', 'Numpad0', 'NumpadDecimal']);
Object.assign(scanCodes, {NumpadMultiply: 0x37, NumpadDivide: 0x35, Space: 0x39, IntlBackslash: 0x56});

// Keys by name (event.key) that type no text: their make code and the
// character the BIOS gives the plain key, if any. The keypad's under Num
// Lock off share the grey keys' codes.
const namedKeys = {
  Escape: [0x01, 0x1b], Backspace: [0x0e, 0x08], Tab: [0x0f, 0x09], Enter: [0x1c, 0x0d],
  F11: [0x57, 0], F12: [0x58, 0], Home: [0x47, 0], ArrowUp: [0x48, 0], PageUp: [0x49, 0],
  ArrowLeft: [0x4b, 0], Clear: [0x4c, 0], ArrowRight: [0x4d, 0], End: [0x4f, 0], ArrowDown: [0x50, 0],
  PageDown: [0x51, 0], Insert: [0x52, 0], Delete: [0x53, 0],
};
for (let number = 1; number <= 10; ++number) namedKeys[`F${number}`] = [0x3a + number, 0];

function pcKeyOf(key, code, shifts) {
  if (key in namedKeys) {
    const [scanCode, character] = namedKeys[key];
    return {scanCode, character, shifts};
  }
  // One character; AltGr arrives as Ctrl and Alt together and types it.
  if ([...key].length !== 1) return null;
  return {scanCode: scanCodes[code] || 0, character: key.codePointAt(0), shifts};
}

// The PC key of keyboard event `event`; null for keys the PC does not get
// (modifiers alone, dead keys, the browser's own shortcuts).
export function pcKey(event) {
  if (event.isComposing || event.metaKey) return null;
  if (isChangeKey(event)) return nextDiskette;
  const shifts = (event.shiftKey ? leftShift : 0) | (event.ctrlKey ? ctrl : 0) | (event.altKey ? alt : 0);
  return pcKeyOf(event.key, event.code, shifts);
}

// The keys that type `text` on a US keyboard (the page's own key buttons).
export function typedKeys(text) {
  return [...text].map(character => {
    if (character === '\r') return pcKeyOf('Enter', '', 0);
    const upper = character.toUpperCase();
    const code = /[A-Z]/.test(upper) ? `Key${upper}` : /[0-9]/.test(character) ? `Digit${character}` : '';
    return pcKeyOf(character, code, character !== character.toLowerCase() ? leftShift : 0);
  });
}
