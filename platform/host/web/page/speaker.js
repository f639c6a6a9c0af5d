// The PC speaker through Web Audio: one square-wave oscillator that takes the
// timer's frequency, behind a gate that is open while the speaker sounds.
// Browsers start sound only after the user has touched the page, so the
// audio is set up on the first gesture; what the speaker did before that is
// not heard.

const volume = 0.08;
// The machine runs a little ahead of real time between its waits and tells
// each change as it makes it: played this much later, on the machine's own
// clock, the changes keep their spacing.
const latencyS = 0.05;
// Further ahead than this, the machine's clock is taken to have left real
// time behind (full speed).
const aheadS = 0.25;

export class Speaker {
  constructor() {
    this.context = null;
    this.muted = false;
    this.offsetS = null;  // the audio clock's time less the machine's
  }

  // Called on each user gesture; the first one starts the audio.
  allow() {
    if (this.context) {
      if (this.context.state === 'suspended') this.context.resume();
      return;
    }
    const AudioContextClass = window.AudioContext || window.webkitAudioContext;
    if (!AudioContextClass) return;
    this.context = new AudioContextClass();
    this.oscillator = this.context.createOscillator();
    this.oscillator.type = 'square';
    this.gate = this.context.createGain();
    this.gate.gain.value = 0;
    this.output = this.context.createGain();
    this.output.gain.value = this.muted ? 0 : volume;
    this.oscillator.connect(this.gate).connect(this.output).connect(this.context.destination);
    this.oscillator.start();
  }

  setMuted(muted) {
    this.muted = muted;
    if (this.output) this.output.gain.setValueAtTime(muted ? 0 : volume, this.context.currentTime);
  }

  // Plays `hz` (0: silence) from the machine's time `ms` on. The machine's
  // clock is set against the audio clock anew when it falls out of step: it
  // stands still while the machine waits for a key, and runs ahead at full
  // speed.
  change(ms, hz) {
    if (!this.context) return;
    const now = this.context.currentTime;
    let at = this.offsetS === null ? -1 : ms / 1000 + this.offsetS;
    if (at < now || at > now + aheadS) {
      this.offsetS = now + latencyS - ms / 1000;
      at = now + latencyS;
    }
    if (hz > 0) this.oscillator.frequency.setValueAtTime(Math.min(hz, this.context.sampleRate / 2), at);
    this.gate.gain.setValueAtTime(hz > 0 ? 1 : 0, at);
  }
}
