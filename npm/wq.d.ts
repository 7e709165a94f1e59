// Declarations of wq.mjs: XM and MOD modules from bytes, renderers, and the AudioWorklet Player.

/** The only rate the library renders at. */
export const SAMPLE_RATE: 44100;
/** The player's block: 884 frames, 20 ms. */
export const BLOCK_FRAMES: 884;

export type WqReason =
  | 'ok' | 'invalid_argument' | 'cannot_open' | 'not_xm' | 'channel_count' | 'song_length'
  | 'sample_count' | 'too_large' | 'out_of_memory' | 'no_output' | 'no_thread' | 'out_of_range'
  | 'version' | 'busy' | 'mod_tag' | 'mod_order' | 'unknown';

/** Every failure: the C API's code (wq_error), its name, and a line that says why. */
export class WqError extends Error {
  readonly code: number;
  readonly reason: WqReason;
}

/** Loads the wasm (optional: loadModule does). `wasm` names the .wasm file or gives its bytes. */
export function init(options?: {wasm?: string | URL | ArrayBuffer | ArrayBufferView}): Promise<void>;
/** The library's version, as "1.1.0"; after init. */
export function version(): string;
/** Loads a module from its bytes; a WqError with the loader's text when it cannot. */
export function loadModule(bytes: Uint8Array | ArrayBuffer): Promise<XmModule>;

export interface Duration {
  blocks: number;
  frames: number;
  seconds: number;
  /** The song ran for an hour without coming back. */
  capped: boolean;
}

export interface Length extends Duration {
  passes: number;
  /** The first frame of the tick in which the last pass comes back. */
  endFrame: number;
  /** Where it comes back to; -1 each when it does not. */
  returnOrder: number;
  returnRow: number;
}

export class XmModule {
  readonly name: string;
  readonly tracker: string;
  readonly channels: number;
  readonly orders: number;
  readonly patterns: number;
  readonly instruments: number;
  /** The file ended before the content its headers declare. */
  readonly endedEarly: boolean;
  /** One pass, as xmrender renders the song once through. */
  duration(): Duration;
  length(passes?: number): Length;
  createRenderer(): Renderer;
  /** Its renderers and players are freed first. */
  free(): void;
}

/** The fields of xmrender's --events JSON lines; `seconds` is frame / 44100. */
export type WqEvent =
  | {frame: number; seconds: number; type: 'row'; order: number; pattern: number; row: number; speed: number; bpm: number}
  | {frame: number; seconds: number; type: 'note'; channel: number; note: number; instrument: number; volume: number}
  | {frame: number; seconds: number; type: 'end'; order: number; row: number};

export interface RendererStatus {
  order: number;
  row: number;
  pattern: number;
  tick: number;
  speed: number;
  bpm: number;
  block: number;
  /** The song's frame of the next frame rendered. */
  frame: number;
  seconds: number;
  muted: number;
}

export interface ChannelState {
  /** 1..96, 0 when the channel sounds none. */
  note: number;
  instrument: number;
  volume: number;
  /** 0 left .. 255 right. */
  panning: number;
  muted: boolean;
}

/** The song from its start, as interleaved stereo frames at 44100 Hz, left first. */
export class Renderer {
  constructor(module: XmModule);
  readonly channels: number;
  /** 'float': the mix before the 16-bit conversion (full scale 1.0, not clipped); 's16': the tools' samples. */
  render(frames: number, format?: 'float'): Float32Array;
  render(frames: number, format: 's16'): Int16Array;
  /** Fills out.length / 2 frames; returns their count. */
  renderInto(out: Float32Array | Int16Array): number;
  /** The events of the frames rendered and not read yet, oldest first. */
  readEvents(): WqEvent[];
  readonly eventsLost: number;
  status(): RendererStatus;
  /** To the block in which the row first plays; WqError 'out_of_range' when one pass never does. */
  seekOrderRow(order: number, row?: number): void;
  seekSeconds(seconds: number): void;
  /** Bit c mutes channel c from the next tick on. */
  muted: number;
  /** One channel heard; a negative channel: all. */
  solo(channel: number): void;
  channel(channel: number): ChannelState;
  free(): void;
}

export interface PlayerOptions {
  /** Start paused. */
  paused?: boolean;
  /** How far ahead of the sound the main thread renders (0.25 s). */
  bufferSeconds?: number;
  /** Where wq-worklet.mjs is, for a bundler that moves it. */
  worklet?: string | URL;
}

export interface Heard {
  /** The song's frame heard now: a seek moves it, a pause holds it. */
  frame: number;
  seconds: number;
  /** Of the last row heard. */
  order: number;
  row: number;
  paused: boolean;
  /** Sound is coming out (not paused, not starved, started). */
  playing: boolean;
  /** The caller's (Player.latencyFrames) and the context's own (base and output latency). */
  latencyFrames: number;
  outputLatencyFrames: number;
}

/** A module played on Web Audio through an AudioWorklet; the context runs at 44100 Hz. */
export class Player {
  static create(context: BaseAudioContext, module: XmModule, options?: PlayerOptions): Promise<Player>;
  readonly context: BaseAudioContext;
  readonly node: AudioWorkletNode;
  /** Frames of the chain after the context's output (a display's lag, a headset), 0 by default. */
  latencyFrames: number;
  connect(destination?: AudioNode): this;
  disconnect(): void;
  heard(): Heard;
  /** The rows and notes heard since the last call, oldest first. */
  readEvents(): WqEvent[];
  readonly eventsLost: number;
  readonly paused: boolean;
  pause(): void;
  resume(): void;
  seekOrderRow(order: number, row?: number): void;
  seekSeconds(seconds: number): void;
  /** The frames already on their way (about bufferSeconds) are heard as they were. */
  muted: number;
  solo(channel: number): void;
  close(): void;
}
