// The PC speaker through Web Audio: one square-wave oscillator that takes the
// timer's frequency, behind a gate that is open while the speaker sounds.
// Browsers start sound only after the user has touched the page, so the
// audio is set up on the first gesture; what the speaker did before that is
// not heard.

const volume = 0.08;
// Changes are a frame or so old when the page sees them; played this much
// later than they happened, they keep their spacing.
const latencyS = 0.05;

export class Speaker {
  constructor() {
    this.context = null;
    this.muted = false;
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

  // Plays `changes` ({ms, hz}, hz 0 for silence, at the machine's times),
  // the machine's clock now standing at `nowMs`.
  play(changes, nowMs) {
    if (!this.context || changes.length === 0) return;
    const base = this.context.currentTime + latencyS;
    const nyquistHz = this.context.sampleRate / 2;
    for (const change of changes) {
      const at = Math.max(this.context.currentTime, base + (change.ms - nowMs) / 1000);
      if (change.hz > 0) this.oscillator.frequency.setValueAtTime(Math.min(change.hz, nyquistHz), at);
      this.gate.gain.setValueAtTime(change.hz > 0 ? 1 : 0, at);
    }
  }
}
