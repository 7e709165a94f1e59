// The Player's processor on the audio thread: plays the blocks of float frames the main
// thread posts (interleaved stereo), silence while paused or when none is there, and says
// over its port which frame of the context's clock carries which frame of the song each
// time a block starts or the sound stops or starts. No wasm here: the worklet copies only.
// The wq show page plays its player's ring through it too, in blocks of 16-bit frames
// (Int16Array, full scale at 32768) whose marks give it its played count.
class WqPlayerProcessor extends AudioWorkletProcessor {
  constructor() {
    super();
    this.queue = [];         // {generation, frame, samples}
    this.offset = 0;         // frames of queue[0] already played
    this.generation = 0;
    this.songFrame = 0;      // the song's frame of the next frame out
    this.played = 0;         // frames of this generation played
    this.playing = false;
    this.paused = false;
    this.closed = false;
    this.port.onmessage = (message) => this.receive(message.data);
  }

  receive(message) {
    if (message.type === 'chunk') {
      if (message.generation === this.generation) this.queue.push(message);
    } else if (message.type === 'seek') {
      this.generation = message.generation;
      this.queue = [];
      this.offset = 0;
      this.played = 0;
      this.songFrame = message.frame;
      this.playing = false;
      this.mark(currentFrame);
    } else if (message.type === 'pause') {
      this.paused = message.paused;
    } else if (message.type === 'close') {
      this.closed = true;
    }
  }

  mark(contextFrame) {
    this.port.postMessage({type: 'mark', generation: this.generation, contextFrame, songFrame: this.songFrame,
                           playing: this.playing, played: this.played});
  }

  process(inputs, outputs) {
    if (this.closed) return false;
    const left = outputs[0][0];
    const right = outputs[0][1] || outputs[0][0];
    const n = left.length;
    let i = 0;
    while (i < n) {
      if (this.paused || this.queue.length === 0) {
        if (this.playing) {
          this.playing = false;
          this.mark(currentFrame + i);
        }
        left.fill(0, i);
        right.fill(0, i);
        break;
      }
      const chunk = this.queue[0];
      if (this.offset === 0 || !this.playing) {
        this.songFrame = chunk.frame + this.offset;
        this.playing = true;
        this.mark(currentFrame + i);
      }
      const samples = chunk.samples;
      const frames = samples.length >> 1;
      const count = Math.min(n - i, frames - this.offset);
      // A power of two: the same floats as a division by 32768.
      const scale = samples instanceof Int16Array ? 1 / 32768 : 1;
      for (let k = 0, at = 2 * this.offset; k < count; k++, at += 2) {
        left[i + k] = samples[at] * scale;
        right[i + k] = samples[at + 1] * scale;
      }
      i += count;
      this.offset += count;
      this.songFrame += count;
      this.played += count;
      if (this.offset === frames) {
        this.queue.shift();
        this.offset = 0;
      }
    }
    return true;
  }
}

registerProcessor('wq-player', WqPlayerProcessor);
