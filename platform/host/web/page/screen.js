// The PC's 80 x 25 text screen on a canvas: each cell's background, its
// glyph in the foreground colour, blinking characters and the hardware
// cursor. Cells are whole device pixels, so the screen is crisp at any size;
// line and block characters are drawn as shapes that meet their neighbours,
// other glyphs come from the browser's monospace font.

export const rows = 25;
export const columns = 80;

// The colour adapter's sixteen colours; backgrounds take the first eight.
export const palette = [
  '#000000', '#0000aa', '#00aa00', '#00aaaa', '#aa0000', '#aa00aa', '#aa5500', '#aaaaaa',
  '#555555', '#5555ff', '#55ff55', '#55ffff', '#ff5555', '#ff55ff', '#ffff55', '#ffffff',
];

// The arms of each line-drawing character from B3h to DAh: up, right, down,
// left; 1 a single line, 2 a double one.
const lineArms = [
  [1, 0, 1, 0], [1, 0, 1, 1], [1, 0, 1, 2], [2, 0, 2, 1], [0, 0, 2, 1], [0, 0, 1, 2],  // B3-B8
  [2, 0, 2, 2], [2, 0, 2, 0], [0, 0, 2, 2], [2, 0, 0, 2], [2, 0, 0, 1], [1, 0, 0, 2],  // B9-BE
  [0, 0, 1, 1], [1, 1, 0, 0], [1, 1, 0, 1], [0, 1, 1, 1], [1, 1, 1, 0], [0, 1, 0, 1],  // BF-C4
  [1, 1, 1, 1], [1, 2, 1, 0], [2, 1, 2, 0], [2, 2, 0, 0], [0, 2, 2, 0], [2, 2, 0, 2],  // C5-CA
  [0, 2, 2, 2], [2, 2, 2, 0], [0, 2, 0, 2], [2, 2, 2, 2], [1, 2, 0, 2], [2, 1, 0, 1],  // CB-D0
  [0, 2, 1, 2], [0, 1, 2, 1], [2, 1, 0, 0], [1, 2, 0, 0], [0, 2, 1, 0], [0, 1, 2, 0],  // D1-D6
  [2, 1, 2, 1], [1, 2, 1, 2], [1, 0, 0, 1], [0, 1, 1, 0],                              // D7-DA
];
const up = 0, right = 1, down = 2, left = 3;

const shades = {0xb0: 0.25, 0xb1: 0.5, 0xb2: 0.75};

// A cell's height to its width, which makes the whole screen 4:3.
const cellAspect = 2.4;

const cursorBlinkMs = 133;
const characterBlinkMs = 267;

export class Screen {
  // `glyphs`: the character of each code, as the terminal build shows it.
  constructor(canvas, glyphs) {
    this.canvas = canvas;
    this.context = canvas.getContext('2d', {alpha: false});
    this.glyphs = glyphs;
    this.shown = new Int32Array(rows * columns).fill(-1);
    this.cellWidth = 0;
    this.cellHeight = 0;
    this.cursorShownAt = -1;
    this.phases = {cursor: false, characters: false};
  }

  // Sizes the screen to the largest whole-pixel cells that fit the space,
  // keeping a 4:3 screen. The canvas is as many device pixels as its cells,
  // shown one to one.
  fit(widthCss, heightCss) {
    const scale = window.devicePixelRatio || 1;
    const width = Math.floor(widthCss * scale), height = Math.floor(heightCss * scale);
    const cellHeightFor = cellWidth => Math.max(2, Math.round(cellWidth * cellAspect));
    let cellWidth = Math.max(1, Math.floor(Math.min(width / columns, height / rows / cellAspect)));
    while (cellWidth > 1 && cellHeightFor(cellWidth) * rows > height) --cellWidth;
    const cellHeight = cellHeightFor(cellWidth);
    if (cellWidth === this.cellWidth && cellHeight === this.cellHeight && scale === this.scale) return;
    this.cellWidth = cellWidth;
    this.cellHeight = cellHeight;
    this.scale = scale;
    this.canvas.width = cellWidth * columns;
    this.canvas.height = cellHeight * rows;
    this.canvas.style.width = `${this.canvas.width / scale}px`;
    this.canvas.style.height = `${this.canvas.height / scale}px`;
    this.shown.fill(-1);
  }

  // Draws what changed: `cells` as in video memory (null: the machine is not
  // on yet), the cursor at `cursor` (row * 80 + column).
  draw(cells, cursor, nowMs) {
    const phases = {
      cursor: Math.floor(nowMs / cursorBlinkMs) % 2 === 0,
      characters: Math.floor(nowMs / characterBlinkMs) % 2 === 0,
    };
    const blinkChanged = phases.characters !== this.phases.characters;
    for (let index = 0; index < rows * columns; ++index) {
      const cell = cells ? cells[index] : 0x0720;
      const blinking = (cell & 0x8000) !== 0;
      if (cell === this.shown[index] && !(blinking && blinkChanged) && index !== this.cursorShownAt &&
          index !== cursor) {
        continue;
      }
      this.drawCell(index, cell, blinking && !phases.characters);
      this.shown[index] = cell;
    }
    this.cursorShownAt = -1;
    if (cells && phases.cursor) {
      this.drawCursor(cursor, cells[cursor]);
      this.cursorShownAt = cursor;
    }
    this.phases = phases;
  }

  drawCell(index, cell, hidden) {
    const context = this.context;
    const x = (index % columns) * this.cellWidth;
    const y = Math.floor(index / columns) * this.cellHeight;
    const code = cell & 0xff;
    const attribute = cell >> 8;
    context.fillStyle = palette[(attribute >> 4) & 7];
    context.fillRect(x, y, this.cellWidth, this.cellHeight);
    if (hidden) return;
    // Nothing of a cell may reach its neighbours, which are drawn again only
    // when they change: a glyph or a stroke over the edge would stay there.
    context.save();
    context.beginPath();
    context.rect(x, y, this.cellWidth, this.cellHeight);
    context.clip();
    this.drawForeground(x, y, code, attribute);
    context.restore();
  }

  drawForeground(x, y, code, attribute) {
    const context = this.context;
    context.fillStyle = palette[attribute & 15];
    if (code >= 0xb3 && code <= 0xda) {
      this.drawLines(x, y, lineArms[code - 0xb3]);
    } else if (!this.drawBlock(x, y, code)) {
      const glyph = this.glyphs[code];
      if (glyph.trim() === '') return;
      context.font = `${Math.round(this.cellHeight * 0.72)}px "DejaVu Sans Mono", Menlo, Consolas, monospace`;
      context.textAlign = 'center';
      context.textBaseline = 'middle';
      context.fillText(glyph, x + this.cellWidth / 2, y + this.cellHeight / 2, this.cellWidth);
    }
  }

  drawCursor(index, cell) {
    // The PC's underline cursor, in the colour of the character under it.
    const x = (index % columns) * this.cellWidth;
    const y = Math.floor(index / columns) * this.cellHeight;
    const thickness = Math.max(1, Math.round(this.cellHeight / 8));
    this.context.fillStyle = palette[(cell >> 8) & 15];
    this.context.fillRect(x, y + this.cellHeight - 2 * thickness, this.cellWidth, thickness);
  }

  // The half and full blocks and the shades; false for other codes.
  drawBlock(x, y, code) {
    const context = this.context;
    const width = this.cellWidth, height = this.cellHeight;
    const halfWidth = Math.floor(width / 2), halfHeight = Math.floor(height / 2);
    if (code in shades) {
      context.globalAlpha = shades[code];
      context.fillRect(x, y, width, height);
      context.globalAlpha = 1;
    } else if (code === 0xdb) {
      context.fillRect(x, y, width, height);
    } else if (code === 0xdc) {
      context.fillRect(x, y + halfHeight, width, height - halfHeight);
    } else if (code === 0xdd) {
      context.fillRect(x, y, halfWidth, height);
    } else if (code === 0xde) {
      context.fillRect(x + halfWidth, y, width - halfWidth, height);
    } else if (code === 0xdf) {
      context.fillRect(x, y, width, halfHeight);
    } else {
      return false;
    }
    return true;
  }

  // Each arm runs from near the centre to the cell's edge, so that lines
  // continue into the next cell. Where a double line meets another line its
  // two strokes start at different points, closing the corner.
  drawLines(x, y, arms) {
    const width = this.cellWidth, height = this.cellHeight;
    const stroke = Math.max(1, Math.round(width / 8));
    const centreX = Math.floor(width / 2), centreY = Math.floor(height / 2);
    const before = Math.floor(stroke / 2), after = stroke - before;
    // A double line's two strokes lie inside the cell, however small.
    const room = Math.min(centreX - before, width - after - centreX);
    const gap = Math.min(Math.max(stroke + 1, Math.round(width / 4)), room);
    const fill = (x0, y0, x1, y1) => this.context.fillRect(x + x0, y + y0, x1 - x0, y1 - y0);

    // How far from the centre, towards its own end, an arm's stroke at
    // `offset` starts; `same` is the crossing arm on that stroke's side.
    const start = (arm, offset, same, other, opposite) => {
      if (arms[arm] === 2) {
        if (same === 2) return gap;
        if (same === 1) return 0;
        if (other === 2) return -gap;
        return 0;
      }
      const doubles = (same === 2) + (other === 2);
      if (doubles === 2) return opposite ? 0 : gap;
      return doubles === 1 ? -gap : 0;
    };
    const offsets = arm => (arms[arm] === 2 ? [-gap, gap] : [0]);

    for (const arm of [right, left]) {
      if (!arms[arm]) continue;
      for (const offset of offsets(arm)) {
        const [same, other] = offset < 0 ? [arms[up], arms[down]] : [arms[down], arms[up]];
        const near = start(arm, offset, same, other, arms[arm === right ? left : right]);
        const top = centreY + offset - before;
        if (arm === right) fill(centreX + near - before, top, width, top + stroke);
        else fill(0, top, centreX - near + after, top + stroke);
      }
    }
    for (const arm of [down, up]) {
      if (!arms[arm]) continue;
      for (const offset of offsets(arm)) {
        const [same, other] = offset < 0 ? [arms[left], arms[right]] : [arms[right], arms[left]];
        const near = start(arm, offset, same, other, arms[arm === down ? up : down]);
        const leftEdge = centreX + offset - before;
        if (arm === down) fill(leftEdge, centreY + near - before, leftEdge + stroke, height);
        else fill(leftEdge, 0, leftEdge + stroke, centreY - near + after);
      }
    }
  }
}
