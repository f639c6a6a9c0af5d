// The page around the hosted PC: it loads the machine, gives it the media
// the user chooses, passes keys in, draws its screen, plays its speaker,
// offers the diskettes for download and shows how the run ended. It also
// offers window.vorkaTest, through which browser tests drive and read it.
import createVorkaBuilder from './vorka-builder.js';
import {terminalText, nextDiskette} from './keys.js';
import * as media from './media.js';
import {Screen, rows, columns} from './screen.js';
import {Speaker} from './speaker.js';

const element = id => document.getElementById(id);

const outcomes = {
  0: 'The three diskettes are complete.',
  1: 'The build stopped on a failed copy; the diskettes are incomplete.',
  4: 'The run was aborted at a disk error.',
  5: 'The build ran to its end, but a diskette got the files of two disks or was skipped: see the report.',
  130: 'The run was stopped with the break key (Ctrl-C).',
};

// What the machine asks of the page while it runs (see web_main.cpp and the
// stand-ins): keys, the start, the CD's slices, standard error, the end.
class MachineLink {
  constructor(sliced, folders) {
    this.sliced = sliced;
    this.folders = folders;
    this.module = null;
    this.keyBytes = [];
    this.keyWaiters = [];
    this.startWaiter = null;
    this.report = [];
    this.exitStatus = null;
    this.onExit = () => {};
    this.onRefused = () => {};
  }

  keysWaiting() {
    return this.keyBytes.length > 0;
  }

  takeKeyByte() {
    return this.keyBytes.shift();
  }

  waitForKeys(timeoutMs) {
    return new Promise(resolve => {
      this.keyWaiters.push(resolve);
      if (timeoutMs >= 0) setTimeout(resolve, timeoutMs);
    });
  }

  pushKeys(text) {
    this.keyBytes.push(...new TextEncoder().encode(text));
    const waiters = this.keyWaiters;
    this.keyWaiters = [];
    for (const wake of waiters) wake();
  }

  waitForStart() {
    return new Promise(resolve => {
      this.startWaiter = resolve;
    });
  }

  // Starts the machine with `argumentsList`, its command line.
  start(argumentsList) {
    const wake = this.startWaiter;
    this.startWaiter = null;
    wake(argumentsList.join('\n'));
  }

  readMedium(path, offset, length, out) {
    return this.sliced.read(this.module, path, offset, length, out);
  }

  reportByte(byte) {
    this.report.push(byte);
  }

  // The machine did not start: its one-line reason; it waits for a new start.
  refused(message) {
    this.onRefused(message);
  }

  exited(status) {
    this.exitStatus = status;
    this.onExit(status, new TextDecoder().decode(new Uint8Array(this.report)));
  }
}

class Page {
  constructor(module, link) {
    this.module = module;
    this.link = link;
    this.FS = module.FS;
    this.glyphs = [...module.UTF8ToString(module._vorka_glyphs())];
    this.screen = new Screen(element('screen'), this.glyphs);
    this.speaker = new Speaker();
    this.started = false;  // media given; the machine runs or is starting
    this.running = false;
    this.diskettes = [];  // {name, path, done}
    this.speakerChangesSeen = 0;
    this.disketteChangesSeen = 0;
    this.shownStatus = null;
    this.firstCellSeen = false;
    link.onExit = (status, report) => this.ended(status, report);
    link.onRefused = message => this.refused(message);
  }

  liveCells() {
    const address = this.module._vorka_video_cells();
    return address ? new Uint16Array(this.module.HEAPU16.buffer, address, rows * columns) : null;
  }

  // --- starting ------------------------------------------------------------

  async start(cd) {
    if (this.started) throw new Error('the CD is already in its drive');
    this.started = true;
    performance.mark('vorka-cd-inserted');
    this.setChoicesEnabled(false);
    this.notice('');
    try {
      const FS = this.FS;
      media.clearMedia(FS);
      const cdPath = media.cdPath(cd.name);
      if (cd.blob) {
        if (!(await media.isIsoImage(cd.blob))) throw new Error(`${cd.name} is not an ISO 9660 image`);
        this.link.sliced.add(FS, cdPath, cd.blob);
      } else {
        this.link.folders.add(FS, cdPath, cd.files);
      }
      this.diskettes = await this.makeDiskettes();
      this.showDownloads();
      this.running = true;
      this.link.start(['--cdrom', `D=${cdPath}`, '--floppy', `A=${this.diskettes.map(d => d.path).join(',')}`]);
      element('screen').focus();
    } catch (error) {
      this.refused(error.message);
    }
  }

  async makeDiskettes() {
    const FS = this.FS;
    const images = [...element('diskette-images').files];
    if (images.length > 0) {
      return Promise.all(images.map(async (file, index) => {
        if (!media.disketteSizes.has(file.size / 1024)) {
          throw new Error(`${file.name}: ${file.size} bytes is not a diskette size the PC takes ` +
                          `(${[...media.disketteSizes.values()].join(', ')})`);
        }
        const path = media.diskettePath(index + 1, file.name);
        media.prepareDiskettePath(FS, path);
        FS.writeFile(path, new Uint8Array(await file.arrayBuffer()));
        return {name: file.name, path, done: false};
      }));
    }
    const kb = Number(element('blank-size').value);
    const diskettes = [];
    for (let number = 1; number <= 3; ++number) {
      const name = `VORKA${number}.img`;
      const path = media.diskettePath(number, name);
      media.prepareDiskettePath(FS, path);
      const serial = (Date.now() + number) >>> 0;
      const address = this.module._vorka_blank_diskette(kb, number, serial);
      if (!address) throw new Error(`cannot make a blank diskette of ${kb} KB`);
      FS.writeFile(path, this.module.HEAPU8.slice(address, address + this.module._vorka_blank_diskette_bytes()));
      diskettes.push({name, path, done: false});
    }
    return diskettes;
  }

  refused(message) {
    this.started = false;
    this.running = false;
    this.setChoicesEnabled(true);
    this.notice(message);
  }

  ended(status, report) {
    this.running = false;
    for (const diskette of this.diskettes) diskette.done = true;
    this.showDownloads();
    element('download-all').disabled = false;
    element('next-diskette').disabled = true;
    const outcome = outcomes[status] ?? `The builder ended with status ${status}.`;
    element('report-text').textContent = `${outcome}\n\n${report}`.trimEnd() +
                                          '\n\nReload the page to build another set.';
    element('report').hidden = false;
  }

  // --- what the user does --------------------------------------------------

  setChoicesEnabled(enabled) {
    for (const id of ['cd-image', 'cd-folder', 'blank-size', 'diskette-images']) element(id).disabled = !enabled;
  }

  notice(text) {
    element('notice').textContent = text;
    element('notice').hidden = text === '';
  }

  key(event) {
    if (event.target instanceof Element && event.target.closest('input, select, button, textarea')) return;
    const text = terminalText(event);
    if (text === null) return;
    event.preventDefault();
    this.speaker.allow();
    if (this.running) this.link.pushKeys(text);
  }

  async dropped(event) {
    event.preventDefault();
    this.speaker.allow();
    if (this.started) return;
    const item = event.dataTransfer.items[0];
    const entry = item && item.webkitGetAsEntry ? item.webkitGetAsEntry() : null;
    if (entry && entry.isDirectory) {
      this.start(await media.folderFromEntry(entry));
    } else if (event.dataTransfer.files.length > 0) {
      const file = event.dataTransfer.files[0];
      this.start({name: file.name, blob: file});
    }
  }

  // --- drawing, each animation frame ---------------------------------------

  frame(nowMs) {
    const cells = this.liveCells();
    this.screen.draw(cells, this.module._vorka_cursor(), nowMs);
    if (cells && !this.firstCellSeen && cells.some(cell => cell !== 0x0720)) {
      this.firstCellSeen = true;
      performance.mark('vorka-first-cell');
    }
    this.playSpeaker();
    this.followDiskettes();
    this.showStatus();
  }

  playSpeaker() {
    const count = this.module._vorka_speaker_changes();
    const changes = [];
    for (let index = this.speakerChangesSeen; index < count; ++index) {
      changes.push({ms: this.module._vorka_speaker_change_ms(index), hz: this.module._vorka_speaker_change_hz(index)});
    }
    this.speakerChangesSeen = count;
    this.speaker.play(changes, this.module._vorka_machine_ms());
  }

  // The entry of the list in drive A:; the list's length when the drive was
  // left empty after the last one.
  currentDiskette() {
    return this.module._vorka_diskette_entry();
  }

  // A diskette is done once the drive has moved on from it.
  followDiskettes() {
    const changes = this.module._vorka_diskette_changes();
    if (changes === this.disketteChangesSeen) return;
    for (let index = 0; index < Math.min(changes, this.diskettes.length); ++index) this.diskettes[index].done = true;
    this.disketteChangesSeen = changes;
    this.showDownloads();
  }

  showStatus() {
    let text = 'No CD yet: choose the SDK CD below (an ISO image or its folder), or drop it on the page.';
    if (this.started) {
      text = this.module.UTF8ToString(this.module._vorka_drives());
      // After the last one the drive is empty, and the next change puts the first back.
      const current = this.currentDiskette();
      const next = this.diskettes[current < this.diskettes.length ? current + 1 : 0];
      if (this.running && next) text += `  | next diskette: ${next.name}`;
    }
    if (text === this.shownStatus) return;
    this.shownStatus = text;
    element('drives').textContent = text;
    element('next-diskette').disabled = !this.running;
  }

  showDownloads() {
    const list = element('downloads');
    list.replaceChildren(...this.diskettes.map((diskette, index) => {
      const item = document.createElement('li');
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = `Download ${diskette.name}`;
      button.disabled = !diskette.done;
      button.addEventListener('click', () => this.download(index));
      item.append(button, ` disk ${index + 1} of ${this.diskettes.length}${diskette.done ? '' : ' (not done yet)'}`);
      return item;
    }));
    element('diskettes').hidden = this.diskettes.length === 0;
  }

  download(index) {
    const diskette = this.diskettes[index];
    media.download(diskette.name, this.FS.readFile(diskette.path));
  }

  // --- the test interface ----------------------------------------------------

  cellsForTest() {
    const cells = this.liveCells();
    const result = [];
    for (let row = 0; row < rows; ++row) {
      const line = [];
      for (let column = 0; column < columns; ++column) {
        const cell = cells ? cells[row * columns + column] : 0x0720;
        line.push([this.glyphs[cell & 0xff], (cell >> 8) & 15, (cell >> 12) & 7]);
      }
      result.push(line);
    }
    return result;
  }

  testInterface() {
    return {
      screenText: () => this.cellsForTest().map(line => line.map(cell => cell[0]).join('')),
      cells: () => this.cellsForTest(),
      insertCd: (name, bytes) => this.start({name, blob: new Blob([bytes])}),
      diskettes: () => this.diskettes.map(d => ({name: d.name, bytes: this.FS.readFile(d.path)})),
      exitStatus: () => this.link.exitStatus,
      mediaFiles: () => media.filesIn(this.FS, '/media'),
    };
  }

  connect() {
    const blankSize = element('blank-size');
    for (const [kb, label] of media.disketteSizes) blankSize.add(new Option(label, kb, kb === 1440, kb === 1440));

    const gesture = () => this.speaker.allow();
    for (const type of ['pointerdown', 'keydown']) document.addEventListener(type, gesture, true);
    document.addEventListener('keydown', event => this.key(event));
    document.addEventListener('dragover', event => event.preventDefault());
    document.addEventListener('drop', event => this.dropped(event));
    element('cd-image').addEventListener('change', event => {
      const file = event.target.files[0];
      if (file) this.start({name: file.name, blob: file});
    });
    element('cd-folder').addEventListener('change', event => {
      if (event.target.files.length > 0) this.start(media.folderFromInput(event.target.files));
    });
    element('next-diskette').addEventListener('click', () => {
      if (this.running) this.link.pushKeys(nextDiskette);
      element('screen').focus();
    });
    element('mute').addEventListener('change', event => this.speaker.setMuted(event.target.checked));
    element('download-all').addEventListener('click', () => this.diskettes.forEach((_, index) => this.download(index)));
    window.addEventListener('beforeunload', event => {
      if (this.running) event.preventDefault();
    });

    const fit = () => {
      // The screen, the status line and the choices fit the window; the
      // downloads and the report may lie below.
      const reserved = element('status-line').offsetHeight + element('choices').offsetHeight + 24;
      this.screen.fit(document.documentElement.clientWidth - 16, window.innerHeight - reserved);
    };
    window.addEventListener('resize', fit);
    fit();
    const frame = nowMs => {
      this.frame(nowMs);
      requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
    window.vorkaTest = this.testInterface();
    performance.mark('vorka-screen-ready');
  }
}

const link = new MachineLink(new media.SlicedMedia(), new media.FolderMedia());
const module = await createVorkaBuilder({vorkaPage: link});
link.module = module;
const page = new Page(module, link);
page.connect();
module.callMain([]);
