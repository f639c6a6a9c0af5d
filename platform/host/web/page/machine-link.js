// What the machine asks of the page while it runs (see web_main.cpp and the
// stand-ins): keys, the start, the CD's slices, standard error, the end; what
// it gives the page: its frames and its speaker's changes; and what the page
// asks of it: to stop a run.
import {breakKey} from './keys.js';

export class MachineLink {
  constructor(sliced, folders) {
    this.sliced = sliced;
    this.folders = folders;
    this.module = null;
    this.keys = [];  // PC keys typed, as keys.js makes them
    this.keyWaiters = [];
    this.startWaiter = null;
    this.pendingStart = null;
    this.report = [];
    this.exitStatus = null;
    // The screen as the machine last showed it: {cells, cursor (row * 80 +
    // column), status: {text, warning, drives}}; null before the first.
    this.frame = null;
    // Whether the machine waits for a key: it asked for one and none came.
    // It runs without a break from one wait to the next, so nothing sees the
    // flag down between them unless it went on to other work.
    this.awaitingKey = false;
    this.waits = 0;
    this.stopped = null;  // while stopping: the stop's resolve
    this.onExit = () => {};
    this.onRefused = () => {};
    this.onSpeaker = () => {};
  }

  showFrame(frame) {
    this.frame = frame;
  }

  // The speaker plays `hz` (0: silence) from the machine's time `ms` on.
  speakerChange(ms, hz) {
    this.onSpeaker(ms, hz);
  }

  keysWaiting() {
    return this.keys.length > 0;
  }

  takeKey() {
    return this.keys.shift();
  }

  waitForKeys(timeoutMs) {
    this.awaitingKey = true;
    const wait = ++this.waits;
    return new Promise(resolve => {
      const wake = () => {
        if (wait === this.waits) this.awaitingKey = false;  // not a timer left from an earlier wait
        resolve();
      };
      this.keyWaiters.push(wake);
      if (timeoutMs >= 0) setTimeout(wake, timeoutMs);
    });
  }

  pushKeys(keys) {
    this.keys.push(...keys);
    const waiters = this.keyWaiters;
    this.keyWaiters = [];
    for (const wake of waiters) wake();
  }

  waitForStart() {
    return new Promise(resolve => {
      if (this.pendingStart !== null) {
        resolve(this.pendingStart);
        this.pendingStart = null;
      } else {
        this.startWaiter = resolve;
      }
    });
  }

  // Starts the machine over the CD at `cd` and the diskettes at the paths
  // `diskettes`, drawing at the pace of the period when `paced`.
  start({cd, diskettes, paced}) {
    this.report = [];
    this.exitStatus = null;
    this.frame = null;
    // The screen as the machine last showed it: {cells, cursor (row * 80 +
    // column), status: {text, warning, drives}}; null before the first.
    this.frame = null;
    this.keys = [];
    const text = [`cd ${cd}`, ...diskettes.map(path => `diskette ${path}`), `pace ${paced ? 'on' : 'off'}`].join('\n');
    const wake = this.startWaiter;
    this.startWaiter = null;
    if (wake) wake(text);
    else this.pendingStart = text;
  }

  // Ends the run at once, as the break key does, without telling onExit;
  // resolves once the machine has ended and waits for the next start.
  stop() {
    return new Promise(resolve => {
      this.stopped = resolve;
      this.pushKeys([breakKey]);
    });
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
    this.awaitingKey = false;
    this.keys = [];
    if (this.stopped) {
      const resolve = this.stopped;
      this.stopped = null;
      resolve();
      return;
    }
    this.exitStatus = status;
    this.onExit(status, new TextDecoder().decode(new Uint8Array(this.report)));
  }
}
