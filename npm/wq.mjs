// The package's entry: XM (and MOD) modules loaded from bytes, renderers that give the
// frames the wq tools give, byte for byte, and a Player on Web Audio through an AudioWorklet.
// A thin layer over the C API (include/wq/wq.h) built to wasm: every number here is the
// library's, read out of its structs at their wasm32 offsets.
import createWqCore from './wq-core.mjs';

export const SAMPLE_RATE = 44100;
export const BLOCK_FRAMES = 884;

// The C API's error codes by name, for WqError.reason.
const reasons = ['ok', 'invalid_argument', 'cannot_open', 'not_xm', 'channel_count', 'song_length',
  'sample_count', 'too_large', 'out_of_memory', 'no_output', 'no_thread', 'out_of_range', 'version',
  'busy', 'mod_tag', 'mod_order'];

// The one error shape: the C API's code, its name, and a line of text that says why.
export class WqError extends Error {
  constructor(code, message) {
    super(message);
    this.name = 'WqError';
    this.code = code;
    this.reason = reasons[code] || 'unknown';
  }
}

// Struct sizes and field offsets on wasm32 (include/wq/wq.h).
const MESSAGE_SIZE = 256;
const EVENT_SIZE = 56;
const STATUS_SIZE = 64;
const CHANNEL_SIZE = 28;
const LENGTH_SIZE = 56;
const EVENT_TYPES = {1: 'row', 2: 'note', 3: 'end'};

// Frames per call into the renderer: the events are taken after each, well within the ten
// blocks the renderer keeps them for.
const CALL_FRAMES = 8 * BLOCK_FRAMES;
// Events a renderer keeps for its reader before it counts them lost.
const EVENT_QUEUE_LIMIT = 65536;

let core = null;
let loading = null;

const isNode = typeof process === 'object' && process !== null && process.versions != null &&
    process.versions.node != null;

async function wasmBytes(source) {
  if (source instanceof ArrayBuffer || ArrayBuffer.isView(source)) return source;
  const url = source != null ? new URL(String(source), import.meta.url) : new URL('./wq-core.wasm', import.meta.url);
  if (isNode && url.protocol === 'file:') {
    const {readFile} = await import('node:fs/promises');
    return readFile(url);
  }
  const response = await fetch(url);
  if (!response.ok) throw new WqError(2, `cannot fetch ${url}: HTTP ${response.status}`);
  return response.arrayBuffer();
}

// Loads the wasm once. Optional: loadModule calls it. `wasm` names the file (a URL) or
// gives its bytes, for a bundler that moves it; by default it is wq-core.wasm beside this file.
export function init(options = {}) {
  if (!loading) {
    loading = wasmBytes(options.wasm)
      .then((wasmBinary) => createWqCore({wasmBinary}))
      .then((instance) => {
        core = instance;
        scratch = core._malloc(512);
        eventBuffer = core._malloc(EVENT_SIZE * 64);
      }, (error) => {
        loading = null;
        throw error;
      });
  }
  return loading;
}

// Out structs of one call at a time (JavaScript here runs on one thread).
let scratch = 0;
let eventBuffer = 0;

function needCore() {
  if (!core) throw new WqError(1, 'the wasm is not loaded yet: await init() or loadModule() first');
  return core;
}
function view() { return new DataView(core.HEAPU8.buffer); }
function i32(at) { return view().getInt32(at, true); }
function i64(at) { return Number(view().getBigInt64(at, true)); }
function f64(at) { return view().getFloat64(at, true); }
function clear(at, size) { core.HEAPU8.fill(0, at, at + size); }
function text(at) { return core.UTF8ToString(at); }
function check(error, why) {
  if (error !== 0) throw new WqError(error, why || text(core._wq_error_string(error)));
}

export function version() { return text(needCore()._wq_version()); }

// Loads a module from its bytes (the bytes are copied: the caller may reuse them). Throws a
// WqError with the loader's own line of text when the player cannot load it.
export async function loadModule(bytes) {
  await init();
  if (!(bytes instanceof Uint8Array)) {
    if (bytes instanceof ArrayBuffer) bytes = new Uint8Array(bytes);
    else throw new WqError(1, 'loadModule takes the module\'s bytes as a Uint8Array or an ArrayBuffer');
  }
  const data = core._malloc(Math.max(1, bytes.length));
  if (!data) throw new WqError(8, 'out of memory');
  const message = core._malloc(MESSAGE_SIZE);
  try {
    core.HEAPU8.set(bytes, data);
    const error = core._wq_module_load_memory(data, bytes.length, scratch, message);
    check(error, text(message));
    return new XmModule(i32(scratch));
  } finally {
    core._free(message);
    core._free(data);
  }
}

export class XmModule {
  constructor(handle) {
    this.handle = handle;
    this.name = text(core._wq_module_name(handle));
    this.tracker = text(core._wq_module_tracker(handle));
    this.channels = core._wq_module_channel_count(handle);
    this.orders = core._wq_module_order_count(handle);
    this.patterns = core._wq_module_pattern_count(handle);
    this.instruments = core._wq_module_instrument_count(handle);
    this.endedEarly = core._wq_module_ended_early(handle) === 1;
  }

  #live() {
    if (!this.handle) throw new WqError(1, 'the module was freed');
    return this.handle;
  }

  // One pass: where xmrender's render once through ends.
  duration() {
    clear(scratch, 32);
    check(core._wq_module_duration(this.#live(), scratch));
    return {blocks: i64(scratch), frames: i64(scratch + 8), seconds: f64(scratch + 16),
            capped: i32(scratch + 24) === 1};
  }

  // `passes` passes in a row, as a render that plays the song that many times through.
  length(passes = 1) {
    clear(scratch, LENGTH_SIZE);
    view().setUint32(scratch, LENGTH_SIZE, true);
    check(core._wq_module_length(this.#live(), passes, scratch));
    return {passes: i32(scratch + 4), blocks: i64(scratch + 8), frames: i64(scratch + 16),
            seconds: f64(scratch + 24), endFrame: i64(scratch + 32), capped: i32(scratch + 40) === 1,
            returnOrder: i32(scratch + 44), returnRow: i32(scratch + 48)};
  }

  createRenderer() { return new Renderer(this); }

  // Renderers and players made from the module must be freed first.
  free() {
    if (this.handle) core._wq_module_free(this.handle);
    this.handle = 0;
  }
}

// The song from its start as interleaved stereo frames at 44100 Hz, left first.
export class Renderer {
  constructor(module) {
    if (!(module instanceof XmModule)) throw new WqError(1, 'a Renderer is made from a loaded XmModule');
    const message = core._malloc(MESSAGE_SIZE);
    try {
      const error = core._wq_renderer_create(module.handle, scratch, message);
      check(error, text(message));
      this.handle = i32(scratch);
    } finally {
      core._free(message);
    }
    this.module = module;
    this.channels = module.channels;
    this.buffer = 0;       // the wasm side's output, CALL_FRAMES frames of floats
    this.events = [];      // taken from the renderer, not yet read
    this.lost = 0;         // events dropped here for want of a reader
  }

  #live() {
    if (!this.handle) throw new WqError(1, 'the renderer was freed');
    return this.handle;
  }

  // `frames` frames as a new Float32Array (format 'float': the mix before the 16-bit
  // conversion, full scale at 1.0, not clipped) or Int16Array ('s16': the tools' bytes).
  render(frames, format = 'float') {
    if (format !== 'float' && format !== 's16') throw new WqError(1, `no format "${format}": 'float' or 's16'`);
    if (!Number.isInteger(frames) || frames < 0) throw new WqError(1, 'a frame count is a whole number, 0 or more');
    const out = format === 'float' ? new Float32Array(2 * frames) : new Int16Array(2 * frames);
    this.renderInto(out);
    return out;
  }

  // Fills a Float32Array or Int16Array (its length / 2 frames); returns the frames written.
  renderInto(out) {
    const handle = this.#live();
    const float = out instanceof Float32Array;
    if (!float && !(out instanceof Int16Array)) throw new WqError(1, 'renderInto takes a Float32Array or an Int16Array');
    if (!this.buffer) {
      this.buffer = core._malloc(CALL_FRAMES * 8);
      if (!this.buffer) throw new WqError(8, 'out of memory');
    }
    const frames = out.length >> 1;
    for (let done = 0; done < frames;) {
      const n = Math.min(CALL_FRAMES, frames - done);
      const got = Number(float ? core._wq_renderer_read_float(handle, this.buffer, BigInt(n))
                               : core._wq_renderer_read_s16(handle, this.buffer, BigInt(n)));
      if (got < 0) check(-got);
      const heap = float ? core.HEAPF32 : core.HEAP16;
      const at = float ? this.buffer >> 2 : this.buffer >> 1;
      out.set(heap.subarray(at, at + 2 * got), 2 * done);
      this.#takeEvents();
      done += got;
    }
    return frames;
  }

  #takeEvents() {
    for (;;) {
      const count = core._wq_renderer_read_events(this.handle, eventBuffer, 64, EVENT_SIZE);
      for (let i = 0; i < count; i++) {
        const event = readEvent(eventBuffer + i * EVENT_SIZE);
        if (this.events.length < EVENT_QUEUE_LIMIT) this.events.push(event);
        else this.lost++;
      }
      if (count < 64) return;
    }
  }

  // The events of the frames rendered so far and not read yet, oldest first, with the fields
  // of xmrender's --events lines: {frame, seconds, type: 'row', order, pattern, row, speed,
  // bpm}, {frame, seconds, type: 'note', channel, note, instrument, volume}, {frame, seconds,
  // type: 'end', order, row} (the first pass's end, where the song comes back to).
  readEvents() {
    this.#live();
    const events = this.events;
    this.events = [];
    return events;
  }

  // Events that found no room, in the renderer or here.
  get eventsLost() { return Number(core._wq_renderer_events_lost(this.#live())) + this.lost; }

  // Where the next frame comes from.
  status() {
    clear(scratch, STATUS_SIZE);
    view().setUint32(scratch, STATUS_SIZE, true);
    check(core._wq_renderer_status(this.#live(), scratch));
    return readStatus(scratch);
  }

  // To the start of the block in which a row first plays; byte for byte what a render from
  // the start gives from there. The events begin again at the place sought.
  seekOrderRow(order, row = 0) {
    check(core._wq_renderer_seek_order_row(this.#live(), order | 0, row | 0),
          `no row ${order | 0}:${row | 0} in one pass of the song`);
    this.events = [];
  }

  // To the block that holds a time from the song's start (past one pass as a render goes on).
  seekSeconds(seconds) {
    if (typeof seconds !== 'number' || !(seconds >= 0)) throw new WqError(1, 'a time is a number of seconds, 0 or more');
    check(core._wq_renderer_seek_seconds(this.#live(), seconds), `${seconds} s is beyond the hour a seek reaches`);
    this.events = [];
  }

  // Channels whose bit is set (bit c: channel c, from 0) are silent from the next tick on.
  get muted() { return core._wq_renderer_muted(this.#live()) >>> 0; }
  set muted(mask) { check(core._wq_renderer_set_muted(this.#live(), mask >>> 0)); }
  // One channel heard (a negative channel: all of them).
  solo(channel) { check(core._wq_renderer_solo(this.#live(), channel | 0)); }

  // What channel `channel` (from 0) plays after the last tick run.
  channel(channel) {
    clear(scratch, CHANNEL_SIZE);
    view().setUint32(scratch, CHANNEL_SIZE, true);
    check(core._wq_renderer_channel(this.#live(), channel | 0, scratch), `no channel ${channel | 0} in the song`);
    return {note: i32(scratch + 4), instrument: i32(scratch + 8), volume: i32(scratch + 12),
            panning: i32(scratch + 16), muted: i32(scratch + 24) === 1};
  }

  free() {
    if (this.handle) core._wq_renderer_free(this.handle);
    if (this.buffer) core._free(this.buffer);
    this.handle = 0;
    this.buffer = 0;
  }
}

function readEvent(at) {
  const frame = i64(at);
  const type = EVENT_TYPES[i32(at + 16)] || 'unknown';
  const event = {frame, seconds: frame / SAMPLE_RATE, type};
  if (type === 'row') {
    event.order = i32(at + 36);
    event.pattern = i32(at + 40);
    event.row = i32(at + 44);
    event.speed = i32(at + 48);
    event.bpm = i32(at + 52);
  } else if (type === 'note') {
    event.channel = i32(at + 20);
    event.note = i32(at + 24);
    event.instrument = i32(at + 28);
    event.volume = i32(at + 32);
  } else if (type === 'end') {
    event.order = i32(at + 36);
    event.row = i32(at + 44);
  }
  return event;
}

function readStatus(at) {
  return {order: i32(at + 4), row: i32(at + 8), pattern: i32(at + 12), tick: i32(at + 16),
          speed: i32(at + 20), bpm: i32(at + 24), block: i64(at + 32), frame: i64(at + 40),
          seconds: f64(at + 48), muted: view().getUint32(at + 56, true)};
}

// ---------------------------------------------------------------- the Player

const worklets = new WeakMap();   // AudioContext: the promise of its processor's module

// Plays a module on Web Audio. The main thread renders (the wasm lives here once for every
// player and renderer of the page) and posts blocks of float frames to the worklet over its
// port, keeping about `bufferSeconds` ahead of what is played; the worklet only copies them
// out and tells, as each block starts or the sound stops, which frame of the context's
// clock carries which frame of the song. The heard place is that map read at the context's
// time less its output latency.
export class Player {
  // `context` runs at 44100 Hz (new AudioContext({sampleRate: 44100})): the library renders
  // at that rate only. The player plays at once unless `paused`; connect it to hear it.
  static async create(context, module, options = {}) {
    if (!context || !context.audioWorklet) throw new WqError(9, 'a Player needs an AudioContext with an AudioWorklet');
    if (context.sampleRate !== SAMPLE_RATE)
      throw new WqError(9, `the audio context runs at ${context.sampleRate} Hz; make it with {sampleRate: ${SAMPLE_RATE}}`);
    let added = worklets.get(context);
    if (!added) {
      added = context.audioWorklet.addModule(options.worklet || new URL('./wq-worklet.mjs', import.meta.url));
      worklets.set(context, added);
      added.catch(() => worklets.delete(context));
    }
    await added;
    return new Player(context, module, options);
  }

  constructor(context, module, options) {
    this.context = context;
    this.renderer = new Renderer(module);
    this.node = new AudioWorkletNode(context, 'wq-player', {numberOfInputs: 0, numberOfOutputs: 1,
                                                            outputChannelCount: [2]});
    this.bufferFrames = Math.round((options.bufferSeconds || 0.25) * SAMPLE_RATE);
    this.chunkFrames = 1024;
    this.latencyFrames = 0;      // the caller's, for the rest of the chain
    this.generation = 0;         // one for each seek: the blocks and events of one run
    this.sent = 0;               // frames posted in this generation
    this.played = 0;             // of them, played, by the worklet's last word
    this.marks = [];             // {generation, contextFrame, songFrame, playing}
    this.pending = [];           // rendered events, not heard yet: {generation, event}
    this.heardEvents = [];       // heard, not read yet
    this.eventsLostCount = 0;
    this.heardRow = {generation: 0, order: 0, row: 0};
    this.seekRows = new Map();   // generation: the place sought
    this.isPaused = !!options.paused;
    this.node.port.onmessage = (message) => this.#receive(message.data);
    if (this.isPaused) this.node.port.postMessage({type: 'pause', paused: true});
    this.#refill();
  }

  connect(destination = this.context.destination) { this.node.connect(destination); return this; }
  disconnect() { this.node.disconnect(); }

  #receive(message) {
    if (message.type !== 'mark') return;
    this.marks.push(message);
    if (this.marks.length > 256) this.marks.splice(0, this.marks.length - 256);
    if (message.generation === this.generation) this.played = message.played;
    this.#refill();
    this.#advance();
  }

  #refill() {
    if (!this.renderer.handle) return;
    while (this.sent - this.played < this.bufferFrames) {
      const frame = this.renderer.status().frame;
      const samples = this.renderer.render(this.chunkFrames, 'float');
      for (const event of this.renderer.readEvents()) this.pending.push({generation: this.generation, event});
      this.node.port.postMessage({type: 'chunk', generation: this.generation, frame, samples}, [samples.buffer]);
      this.sent += this.chunkFrames;
    }
  }

  // The frame of the context's clock heard now.
  #heardContextFrame() {
    const latency = (this.context.baseLatency || 0) + (this.context.outputLatency || 0);
    return this.context.currentTime * SAMPLE_RATE - latency * SAMPLE_RATE - this.latencyFrames;
  }

  // The mark in force for the sound heard now, or null before the first is heard.
  #heardMark() {
    const now = this.#heardContextFrame();
    let found = null;
    let index = -1;
    for (let i = this.marks.length - 1; i >= 0; i--) {
      if (this.marks[i].contextFrame <= now) {
        found = this.marks[i];
        index = i;
        break;
      }
    }
    if (index > 0) this.marks.splice(0, index);   // older ones are past
    if (!found) return null;
    const songFrame = found.playing ? found.songFrame + Math.floor(now - found.contextFrame) : found.songFrame;
    return {generation: found.generation, frame: songFrame, playing: found.playing};
  }

  // Moves the events heard by now to the reader's queue.
  #advance() {
    const heard = this.#heardMark();
    if (!heard) return heard;
    if (this.heardRow.generation < heard.generation && this.seekRows.has(heard.generation)) {
      this.heardRow = {generation: heard.generation, ...this.seekRows.get(heard.generation)};
      for (const generation of this.seekRows.keys()) if (generation <= heard.generation) this.seekRows.delete(generation);
    }
    while (this.pending.length) {
      const {generation, event} = this.pending[0];
      if (generation > heard.generation || (generation === heard.generation && event.frame > heard.frame)) break;
      this.pending.shift();
      if (generation < heard.generation) continue;   // sought away before it was heard
      if (event.type === 'row') this.heardRow = {generation, order: event.order, row: event.row};
      if (event.type === 'end') continue;   // a renderer's; the player plays on
      if (this.heardEvents.length < EVENT_QUEUE_LIMIT) this.heardEvents.push(event);
      else this.eventsLostCount++;
    }
    return heard;
  }

  // The place heard now: the song's frame (a seek moves it, a pause holds it), its seconds,
  // the order and row of the last row heard, and whether the sound is held.
  heard() {
    const heard = this.#advance();
    const frame = heard ? heard.frame : 0;
    return {frame, seconds: frame / SAMPLE_RATE, order: this.heardRow.order, row: this.heardRow.row,
            paused: this.isPaused, playing: heard ? heard.playing : false,
            latencyFrames: this.latencyFrames,
            outputLatencyFrames: Math.round(((this.context.baseLatency || 0) + (this.context.outputLatency || 0)) * SAMPLE_RATE)};
  }

  // The rows and notes heard since the last call, oldest first (fields as Renderer.readEvents).
  readEvents() {
    this.#advance();
    const events = this.heardEvents;
    this.heardEvents = [];
    return events;
  }
  get eventsLost() { return this.eventsLostCount + this.renderer.eventsLost; }

  get paused() { return this.isPaused; }
  // Holds the song where it is, with silence; the blocks on their way wait for the resume.
  pause() { this.#setPaused(true); }
  resume() { this.#setPaused(false); }
  #setPaused(paused) {
    this.isPaused = paused;
    this.node.port.postMessage({type: 'pause', paused});
  }

  // Seeks as the Renderer does and plays on from there (a paused player stays paused). The
  // blocks already handed over are dropped.
  seekOrderRow(order, row = 0) {
    this.renderer.seekOrderRow(order, row);
    this.#sought();
  }
  seekSeconds(seconds) {
    this.renderer.seekSeconds(seconds);
    this.#sought();
  }
  #sought() {
    const status = this.renderer.status();
    this.generation++;
    this.seekRows.set(this.generation, {order: status.order, row: status.row});
    this.sent = 0;
    this.played = 0;
    this.node.port.postMessage({type: 'seek', generation: this.generation, frame: status.frame});
    this.#refill();
  }

  // The mute mask (as Renderer's). The frames already handed over, about bufferSeconds, are
  // heard as they were.
  get muted() { return this.renderer.muted; }
  set muted(mask) { this.renderer.muted = mask; }
  solo(channel) { this.renderer.solo(channel); }

  // Stops the sound and frees the player's renderer (not the module).
  close() {
    this.node.port.postMessage({type: 'close'});
    this.node.port.onmessage = null;
    this.node.disconnect();
    this.renderer.free();
  }
}
