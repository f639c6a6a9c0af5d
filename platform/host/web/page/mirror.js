// The screen as text for screen readers: its 25 rows in an off-screen
// element, and the rows that changed since the PC last waited for a key in
// an aria-live region, read out when it waits again. Frames and shadows are
// left out, so that only words are read.
import {rows, columns} from './screen.js';

// Line-drawing, block and shade characters (B0h-DFh), NUL and FFh read as spaces.
function spoken(code, glyph) {
  return (code >= 0xb0 && code <= 0xdf) || code === 0 || code === 0xff ? ' ' : glyph;
}

// The 25 rows of `cells` (video memory, or null), 80 characters each, with
// what is not read out as spaces.
export function wordRows(cells, glyphs) {
  const text = [];
  for (let row = 0; row < rows; ++row) {
    let line = '';
    for (let column = 0; column < columns; ++column) {
      const code = cells ? cells[row * columns + column] & 0xff : 0x20;
      line += spoken(code, glyphs[code]);
    }
    text.push(line);
  }
  return text;
}

// The rows as they are read out.
export function spokenRows(wordRowsText) {
  return wordRowsText.map(line => line.replace(/\s+/g, ' ').trim());
}

// Whether the screen says that the PC waits for a key: the text before the
// cursor ends a question (":" or "?"), or the cursor's row or the one above
// asks for a key ("Press any Key when ready", "Press key to continue").
// `rowsText` as wordRows gives them.
export function promptShown(rowsText, cursor) {
  const row = Math.floor(cursor / columns);
  const before = rowsText[row].slice(0, cursor % columns).trimEnd();
  if (/[:?]$/.test(before)) return true;
  return [row, row - 1].some(index => index >= 0 && /\bkey\b/i.test(rowsText[index]));
}

export class ScreenMirror {
  constructor(textElement, changesElement) {
    this.lines = [];
    for (let row = 0; row < rows; ++row) {
      const line = document.createElement('div');
      textElement.append(line);
      this.lines.push(line);
    }
    this.changes = changesElement;
    this.announced = new Array(rows).fill('');
  }

  show(rowsText) {
    rowsText.forEach((text, row) => {
      if (this.lines[row].textContent !== text) this.lines[row].textContent = text;
    });
  }

  // The rows that changed since the last announcement, read out now.
  announce(rowsText) {
    const changed = rowsText.filter((text, row) => text !== this.announced[row] && text !== '');
    this.announced = [...rowsText];
    if (changed.length > 0) this.changes.textContent = changed.join('\n');
  }

  clear() {
    this.show(new Array(rows).fill(''));
    this.announced = new Array(rows).fill('');
    this.changes.textContent = '';
  }
}
