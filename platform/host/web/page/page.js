// The page around the hosted PC: it loads the machine, gives it the media
// the user chooses, passes keys in, draws its screen (and mirrors it as text
// for screen readers), plays its speaker, offers the diskettes for download
// and shows how the run ended, from the machine's own report. It also offers
// window.vorkaTest, through which browser tests drive and read it.
import createVorkaBuilder from './vorka-builder.js';
import {movesFocus, returnFocus} from './focus.js';
import {pcKey, nextDiskette, typedKeys} from './keys.js';
import {MachineLink} from './machine-link.js';
import * as media from './media.js';
import {ScreenMirror, promptShown, spokenRows, wordRows} from './mirror.js';
import {disketteStates, outcomeOf} from './outcome.js';
import {Screen, rows, columns} from './screen.js';
import {Speaker} from './speaker.js';
import {storedZip} from './zip.js';

const element = id => document.getElementById(id);

const zipName = 'VORKA-diskettes.zip';
const keyHint = 'Press a key to go on';
const noReport = {messages: [], diskettes: []};

class Page {
  constructor(module, link) {
    this.module = module;
    this.link = link;
    this.FS = module.FS;
    this.glyphs = [...module.UTF8ToString(module._vorka_glyphs())];
    this.screen = new Screen(element('screen'), this.glyphs);
    this.mirror = new ScreenMirror(element('screen-text'), element('screen-changes'));
    this.speaker = new Speaker();
    // choosing: no machine yet; starting: media on their way; running; ended.
    this.phase = 'choosing';
    this.cd = null;  // the CD of the run
    this.diskettes = [];  // {name, path, downloaded}
    this.report = noReport;  // vorka_report's, as of the last look
    this.states = [];  // disketteStates of the diskettes
    this.outcome = null;
    this.disketteChangesSeen = 0;
    this.awaitingSeen = false;
    this.shown = {};  // text last given to elements, by id
    this.firstCellSeen = false;
    link.onExit = (status, report) => this.ended(status, report);
    link.onRefused = message => this.refused(message);
    link.onSpeaker = (ms, hz) => this.speaker.change(ms, hz);
  }

  // The machine's last frame; null while there is no machine.
  shownFrame() {
    return this.phase === 'choosing' ? null : this.link.frame;
  }

  liveCells() {
    const frame = this.shownFrame();
    return frame ? frame.cells : null;
  }

  running() {
    return this.phase === 'running';
  }

  // The program has taken the CD; until then another may be given.
  sourceAccepted() {
    return this.running() && this.module._vorka_source_accepted() !== 0;
  }

  // --- starting ------------------------------------------------------------

  // A CD chosen, dropped or given by a test: starts the PC with it, ending
  // first a run whose program has not taken its CD yet.
  async chooseCd(cd) {
    this.speaker.allow();
    if (this.running()) {
      if (this.sourceAccepted()) return;
      this.phase = 'starting';
      await this.link.stop();
      this.phase = 'choosing';
    }
    if (this.phase !== 'choosing') return;
    await this.start(cd);
  }

  async start(cd) {
    this.phase = 'starting';
    performance.mark('vorka-cd-inserted');
    this.setChoicesEnabled(false);
    this.notice('');
    try {
      const FS = this.FS;
      this.module._vorka_discard_machine();
      media.clearMedia(FS);
      const cdPath = media.cdPath(cd.name);
      if (cd.blob) {
        if (!(await media.isIsoImage(cd.blob))) throw new Error(`${cd.name} is not an ISO 9660 image`);
        this.link.sliced.add(FS, cdPath, cd.blob);
      } else {
        this.link.folders.add(FS, cdPath, cd.files);
      }
      this.diskettes = await this.makeDiskettes();
      this.cd = cd;
      this.report = noReport;
      this.disketteChangesSeen = 0;
      this.refreshDownloads();
      this.phase = 'running';
      this.link.start({cd: cdPath, diskettes: this.diskettes.map(d => d.path), paced: !element('full-speed').checked});
      this.offerSourceFolder(cd);
      element('start-over').disabled = false;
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
        return {name: file.name, path, downloaded: false};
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
      diskettes.push({name, path, downloaded: false});
    }
    return diskettes;
  }

  // A CD folder that holds the SDK's folder one or two levels down: the page
  // names it, as the terminal names the folder to give, and offers it.
  offerSourceFolder(cd) {
    if (!cd.files) return;
    const at = media.sourceFolderIn(cd.files);
    if (at === null || at === '') {
      if (at === null && cd.name.toUpperCase() === 'WORKSHOP' && media.sourceFolderIn(
          cd.files.map(entry => ({path: `WORKSHOP/${entry.path}`}))) === '') {
        this.notice(`D: holds no \\WORKSHOP\\VORKA; choose the folder that holds ${cd.name} instead`);
      }
      return;
    }
    const folder = `${cd.name}/${at}`;
    this.notice(`D: holds no \\WORKSHOP\\VORKA; give the folder ${folder} instead`);
    const use = document.createElement('button');
    use.type = 'button';
    use.id = 'use-source-folder';
    use.textContent = `Use ${folder}`;
    use.addEventListener('click', () => this.chooseCd(media.subfolder(cd, at)));
    element('notice').append(' ', use);
  }

  refused(message) {
    this.phase = 'choosing';
    this.diskettes = [];
    this.refreshDownloads();
    this.setChoicesEnabled(true);
    // The same file chosen again, once mended, is a new choice.
    for (const id of ['cd-image', 'cd-folder']) element(id).value = '';
    element('start-over').disabled = true;
    // The machine names the option and the page's paths; the user chose files.
    // The page has no FILE:new of the command line: its blank diskettes are that.
    this.notice(media.userText(message.replace(/^--(cdrom|floppy) [A-Z]=[^:]*: /, ''))
      .replace(/, or delete it and give \S+:new$/, ', or use blank diskettes made in the page'));
  }

  ended(status, report) {
    this.phase = 'ended';
    // No key is awaited any more: the hint goes now, not with the next frame.
    this.setText('key-hint', '');
    this.refreshDownloads();
    this.outcome = outcomeOf(this.diskettes, this.report, this.module._vorka_diskette_entry(), status);
    element('outcome-headline').textContent = this.outcome.headline;
    element('outcome-reasons').replaceChildren(...this.outcome.reasons.map(reason => {
      const item = document.createElement('li');
      item.textContent = media.userText(reason);
      return item;
    }));
    element('outcome').hidden = false;
    element('outcome').classList.toggle('complete', this.outcome.complete);
    element('report-text').textContent = media.userText(report).trimEnd();
    element('report').hidden = report.trim() === '';
    element('outcome').scrollIntoView({block: 'start'});
  }

  // Start over: ends a run after asking, and puts the page back as it was
  // loaded, the diskettes' choice kept.
  async startOver() {
    if (this.phase !== 'running' && this.phase !== 'ended') return;
    const question = this.running()
      ? 'End this run and start over? The diskettes made so far are lost.'
      : 'Start over? The diskettes not downloaded are lost.';
    if ((this.running() || this.unsaved()) && !window.confirm(question)) return;
    if (this.running()) {
      this.phase = 'starting';
      await this.link.stop();
    }
    this.module._vorka_discard_machine();
    media.clearMedia(this.FS);
    this.phase = 'choosing';
    this.cd = null;
    this.diskettes = [];
    this.report = noReport;
    this.outcome = null;
    this.link.exitStatus = null;
    this.refreshDownloads();
    for (const id of ['outcome', 'report']) element(id).hidden = true;
    for (const id of ['cd-image', 'cd-folder']) element(id).value = '';
    this.mirror.clear();
    this.notice('');
    this.setChoicesEnabled(true);
    element('start-over').disabled = true;
    element('cd-image').focus();
  }

  // Written diskettes not downloaded, or a run under way past its questions.
  unsaved() {
    return this.sourceAccepted() || this.states.some((state, index) => state.offered && !this.diskettes[index].downloaded);
  }

  // --- what the user does --------------------------------------------------

  setChoicesEnabled(enabled) {
    for (const id of ['cd-image', 'cd-folder', 'blank-size', 'diskette-images']) element(id).disabled = !enabled;
  }

  notice(text) {
    element('notice').textContent = text;
    element('notice').hidden = text === '';
  }

  // Keys typed on the screen.
  key(event) {
    if (movesFocus(event)) return;
    const key = pcKey(event);
    if (key === null) return;
    event.preventDefault();
    this.speaker.allow();
    if (this.running()) this.link.pushKeys([key]);
  }

  // Keys of the PC given by a button: the change key, the on-screen keys.
  send(keys) {
    this.speaker.allow();
    if (this.running()) this.link.pushKeys(keys);
  }

  async dropped(event) {
    event.preventDefault();
    this.speaker.allow();
    if (element('cd-image').disabled) return;
    const item = event.dataTransfer.items[0];
    const entry = item && item.webkitGetAsEntry ? item.webkitGetAsEntry() : null;
    if (entry && entry.isDirectory) {
      this.chooseCd(await media.folderFromEntry(entry));
    } else if (event.dataTransfer.files.length > 0) {
      const file = event.dataTransfer.files[0];
      this.chooseCd({name: file.name, blob: file});
    }
  }

  // --- following the machine, each animation frame -------------------------

  frame(nowMs) {
    const cells = this.liveCells();
    const cursor = cells ? this.shownFrame().cursor : 0;
    this.screen.draw(cells, cursor, nowMs);
    if (cells && !this.firstCellSeen && cells.some(cell => cell !== 0x0720)) {
      this.firstCellSeen = true;
      performance.mark('vorka-first-cell');
    }
    if (cells) {
      this.followDiskettes();
      this.followKeyWaits(wordRows(cells, this.glyphs), cursor);
    }
    this.showStatus();
  }

  followDiskettes() {
    const changes = this.module._vorka_diskette_changes();
    if (changes === this.disketteChangesSeen) return;
    this.disketteChangesSeen = changes;
    if (this.running()) this.refreshDownloads();
  }

  // The screen's text for screen readers, read out when the PC waits for a
  // key; and where nothing on the screen says that it waits, the page does.
  // A warning of the machine's (a held key, a diskette getting a second
  // disk) stands there first.
  followKeyWaits(words, cursor) {
    const spoken = spokenRows(words);
    this.mirror.show(spoken);
    const awaiting = this.running() && this.link.awaitingKey;
    if (awaiting && !this.awaitingSeen) {
      this.refreshDownloads();
      this.mirror.announce(spoken);
    }
    this.awaitingSeen = awaiting;
    const status = this.shownFrame() ? this.shownFrame().status : null;
    const warning = this.running() && status && status.warning ? media.userText(status.text) : '';
    this.setText('key-hint', warning || (awaiting && !promptShown(words, cursor) ? keyHint : ''));
  }

  showStatus() {
    let text = 'No CD yet: choose the SDK CD below (an ISO image or its folder), or drop it on the page.';
    if (this.phase === 'running' || this.phase === 'ended') {
      text = media.userText(this.shownFrame() ? this.shownFrame().status.drives : '');
      // After the last one the drive is empty, and the next change puts the first back.
      const current = this.module._vorka_diskette_entry();
      const next = this.diskettes[current < this.diskettes.length ? current + 1 : 0];
      if (this.running() && next) text += `  | next diskette: ${next.name}`;
    }
    this.setText('drives', text);
    element('next-diskette').disabled = !this.running();
    // The CD may be changed until the program has taken it.
    const cdOpen = this.phase === 'choosing' || (this.running() && !this.sourceAccepted());
    for (const id of ['cd-image', 'cd-folder']) {
      if (element(id).disabled === cdOpen) element(id).disabled = !cdOpen;
    }
  }

  setText(id, text) {
    if (this.shown[id] === text) return;
    this.shown[id] = text;
    element(id).textContent = text;
  }

  // What the report now says of each diskette, and the downloads it allows.
  refreshDownloads() {
    if (this.phase === 'running' || this.phase === 'ended') {
      this.report = JSON.parse(this.module.UTF8ToString(this.module._vorka_report()));
    }
    const status = this.phase === 'ended' ? this.link.exitStatus : null;
    const states = disketteStates(this.diskettes, this.report, this.module._vorka_diskette_entry(), status);
    element('diskettes').hidden = this.diskettes.length === 0;
    element('download-all').disabled = !states.some(state => state.offered);
    if (JSON.stringify(states) === JSON.stringify(this.states)) return;
    this.states = states;
    element('downloads').replaceChildren(...states.map((state, index) => {
      const item = document.createElement('li');
      if (state.offered) {
        const button = document.createElement('button');
        button.type = 'button';
        button.textContent = `Download ${this.diskettes[index].name}`;
        button.addEventListener('click', () => this.download(index));
        item.append(button, ' ');
      } else {
        item.className = 'not-offered';
      }
      item.append(state.label);
      return item;
    }));
  }

  download(index) {
    const diskette = this.diskettes[index];
    media.download(diskette.name, this.FS.readFile(diskette.path));
    diskette.downloaded = true;
    if (this.running()) element('screen').focus();
  }

  // The offered images in one zip; images of one name (the user's own) by
  // their place in the list.
  downloadAll() {
    const offered = this.diskettes.filter((_, index) => this.states[index].offered);
    if (offered.length === 0) return;
    const names = offered.map(diskette => diskette.name);
    const files = offered.map(diskette => ({
      name: names.indexOf(diskette.name) === names.lastIndexOf(diskette.name)
        ? diskette.name : `${this.diskettes.indexOf(diskette) + 1}-${diskette.name}`,
      bytes: this.FS.readFile(diskette.path),
    }));
    media.download(zipName, storedZip(files));
    for (const diskette of offered) diskette.downloaded = true;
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
      insertCd: (name, bytes) => this.chooseCd({name, blob: new Blob([bytes])}),
      diskettes: () => this.diskettes.map(d => ({name: d.name, bytes: this.FS.readFile(d.path)})),
      exitStatus: () => this.link.exitStatus,
      cursor: () => {
        const at = this.liveCells() ? this.shownFrame().cursor : 0;
        return {row: Math.floor(at / columns), column: at % columns};
      },
      outcome: () => ({
        complete: this.outcome ? this.outcome.complete : false,
        text: this.outcome ? [this.outcome.headline, ...this.outcome.reasons].map(media.userText).join('\n') : '',
      }),
      downloads: () => this.diskettes.map((d, index) => ({
        name: d.name, offered: this.states[index].offered, label: this.states[index].label,
      })),
      mediaFiles: () => media.filesIn(this.FS, '/media'),
    };
  }

  // --- the page's layout -----------------------------------------------------

  // The screen takes the room the status line and the keys leave; the
  // controls lie below it. In fullscreen it takes the whole screen.
  fit() {
    const box = element('screen-box');
    if (document.fullscreenElement === box) {
      this.screen.fit(box.clientWidth, box.clientHeight);
    } else {
      const below = element('status-line').offsetHeight + element('keypad').offsetHeight + 24;
      this.screen.fit(document.documentElement.clientWidth - 16, Math.max(window.innerHeight - below, 60));
    }
  }

  connect() {
    const screen = element('screen');
    const blankSize = element('blank-size');
    for (const [kb, label] of media.disketteSizes) blankSize.add(new Option(label, kb, kb === 1440, kb === 1440));

    const gesture = () => this.speaker.allow();
    for (const type of ['pointerdown', 'keydown']) document.addEventListener(type, gesture, true);
    screen.addEventListener('keydown', event => this.key(event));
    document.addEventListener('dragover', event => event.preventDefault());
    document.addEventListener('drop', event => this.dropped(event));
    element('cd-image').addEventListener('change', event => {
      const file = event.target.files[0];
      if (file) this.chooseCd({name: file.name, blob: file});
    });
    element('cd-folder').addEventListener('change', event => {
      if (event.target.files.length > 0) this.chooseCd(media.folderFromInput(event.target.files));
    });
    element('next-diskette').addEventListener('click', () => this.send([nextDiskette]));
    for (const key of element('keypad').querySelectorAll('button')) {
      key.addEventListener('click', () => this.send(key.dataset.change !== undefined ? [nextDiskette] : typedKeys(key.dataset.keys)));
    }
    element('mute').addEventListener('change', event => this.speaker.setMuted(event.target.checked));
    element('full-speed').addEventListener('change', event => {
      if (this.running()) this.module._vorka_set_paced(event.target.checked ? 0 : 1);
    });
    const box = element('screen-box');
    if (box.requestFullscreen) {
      element('fullscreen').addEventListener('click', () => box.requestFullscreen().catch(() => {}));
    } else {
      element('fullscreen').hidden = true;
    }
    element('start-over').addEventListener('click', () => this.startOver());
    element('download-all').addEventListener('click', () => this.downloadAll());
    returnFocus([element('next-diskette'), element('mute'), element('full-speed'), element('fullscreen'),
                 element('download-all'), ...element('keypad').querySelectorAll('button')], screen,
                () => this.running());
    window.addEventListener('beforeunload', event => {
      if (!this.unsaved()) return;
      event.preventDefault();
      event.returnValue = '';
    });

    const fit = () => this.fit();
    window.addEventListener('resize', fit);
    document.addEventListener('fullscreenchange', fit);
    new ResizeObserver(fit).observe(element('status-line'));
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

// Once loaded, the page works offline: the service worker keeps what the
// page loaded, itself included, and gives it back when the network does not.
function keepForOffline() {
  if (!('serviceWorker' in navigator)) return;
  navigator.serviceWorker.register('service-worker.js').then(() => navigator.serviceWorker.ready).then(registration => {
    const loaded = performance.getEntriesByType('resource').map(entry => entry.name)
      .filter(url => new URL(url).origin === location.origin);
    registration.active.postMessage({keep: [location.href.split('#')[0], ...loaded]});
  }).catch(() => {});  // a page served where workers are not allowed still works online
}

const link = new MachineLink(new media.SlicedMedia(), new media.FolderMedia());
const module = await createVorkaBuilder({vorkaPage: link});
link.module = module;
const page = new Page(module, link);
page.connect();
module.callMain([]);
keepForOffline();
