// The npm package under node, imported by its name from a project that installed it:
//   node npm_node_test.mjs FIXTURES
// FIXTURES (tests/web/npm_test.sh makes it with the native tools) holds, for each NAME.xm,
// the native xmrender's NAME.wav and NAME.jsonl (once through, with --events), NAME.f32.wav
// for the first (--float); and bad-*.bin files the loader refuses, each with the native
// xmrender's complaint in bad-*.err. Prints one line per check, "N passed, N failed".
import fs from 'node:fs';
import path from 'node:path';
import {loadModule, Renderer, WqError, BLOCK_FRAMES, SAMPLE_RATE} from '@wq-slideshow/xm-player';

const fixtures = process.argv[2];
const results = [];
function check(name, ok, detail = '') {
  results.push(ok);
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${name}${ok || !detail ? '' : `: ${detail}`}`);
  return ok;
}

// The bytes of a WAV's data chunk.
function wavData(file) {
  const bytes = fs.readFileSync(file);
  for (let at = 12; at + 8 <= bytes.length;) {
    const size = bytes.readUInt32LE(at + 4);
    if (bytes.toString('latin1', at, at + 4) === 'data') return bytes.subarray(at + 8, at + 8 + size);
    at += 8 + size + (size & 1);
  }
  throw new Error(`${file}: no data chunk`);
}
function bytesOf(array) { return Buffer.from(array.buffer, array.byteOffset, array.byteLength); }
function firstDifference(a, b) {
  const n = Math.min(a.length, b.length);
  for (let i = 0; i < n; i++) if (a[i] !== b[i]) return `byte ${i} of ${a.length} / ${b.length}`;
  return a.length === b.length ? 'none' : `lengths ${a.length} / ${b.length}`;
}
async function refusal(action) {
  try {
    await action();
    return null;
  } catch (error) {
    return error;
  }
}

const songs = fs.readdirSync(fixtures).filter((name) => name.endsWith('.xm')).sort();
let first = null;   // the first song's module and whole render, for the seeks
for (const name of songs) {
  const base = path.join(fixtures, name.slice(0, -3));
  const module = await loadModule(new Uint8Array(fs.readFileSync(path.join(fixtures, name))));
  const duration = module.duration();
  const renderer = module.createRenderer();
  const s16 = renderer.render(duration.blocks * BLOCK_FRAMES, 's16');
  const native = wavData(`${base}.wav`);
  check(`${name}: once through in 16 bits, byte for byte the native xmrender's`,
        bytesOf(s16).equals(native), firstDifference(bytesOf(s16), native));
  const lines = renderer.readEvents().map((event) => JSON.stringify(event));
  const nativeLines = fs.readFileSync(`${base}.jsonl`, 'utf8').split('\n').filter((line) => line);
  const differs = lines.findIndex((line, i) => line !== nativeLines[i]);
  check(`${name}: its events are the native --events lines`,
        lines.length === nativeLines.length && differs < 0 && renderer.eventsLost === 0,
        `${lines.length} / ${nativeLines.length} lines, lost ${renderer.eventsLost}; first different: ` +
        `${lines[differs]} / ${nativeLines[differs]}`);
  if (fs.existsSync(`${base}.f32.wav`)) {
    const floats = module.createRenderer();
    const out = new Float32Array(2 * duration.blocks * BLOCK_FRAMES);
    // Uneven pieces: the frames are cut from one block stream however they are read.
    for (let at = 0, piece = 1; at < out.length; at += 2 * piece, piece = piece * 7 % 5003 + 1)
      floats.renderInto(out.subarray(at, Math.min(out.length, at + 2 * piece)));
    const nativeFloat = wavData(`${base}.f32.wav`);
    check(`${name}: as floats in uneven pieces, the native --float WAV's samples`,
          bytesOf(out).equals(nativeFloat), firstDifference(bytesOf(out), nativeFloat));
    floats.free();
  }
  renderer.free();
  if (!first) first = {name, module, s16};
  else module.free();
}

// Seeks land on a block and give the tail of the render from the start; the events begin
// at the place sought.
{
  const {name, module, s16} = first;
  const cases = [
    ['order 1, row 0', (r) => r.seekOrderRow(1, 0), {order: 1, row: 0}],
    ['order 2, row 17', (r) => r.seekOrderRow(2, 17), {order: 2, row: 17}],
    ['1.5 s', (r) => r.seekSeconds(1.5), null],
    ['the start, after a render', (r) => { r.render(5000); r.seekSeconds(0); }, {order: 0, row: 0}],
  ];
  for (const [label, seek, row] of cases) {
    const renderer = module.createRenderer();
    const refused = await refusal(() => seek(renderer));
    if (refused) {
      check(`${name}: a seek to ${label}`, false, String(refused));
      continue;
    }
    const frame = renderer.status().frame;
    const tail = renderer.render(4 * BLOCK_FRAMES, 's16');
    const expected = s16.subarray(2 * frame, 2 * frame + tail.length);
    const firstRow = renderer.readEvents().find((event) => event.type === 'row');
    check(`${name}: a seek to ${label} gives the whole render's frames from a block's start on`,
          frame % BLOCK_FRAMES === 0 && expected.length === tail.length && bytesOf(tail).equals(bytesOf(expected)) &&
          (label !== '1.5 s' || frame === Math.floor(1.5 * SAMPLE_RATE / BLOCK_FRAMES) * BLOCK_FRAMES) &&
          (!row || (firstRow && firstRow.order === row.order && firstRow.row === row.row && firstRow.frame >= frame)),
          `frame ${frame}, first row ${JSON.stringify(firstRow)}`);
    renderer.free();
  }

  // Mute: every channel muted is silence from the next tick on; solo leaves one channel.
  const renderer = module.createRenderer();
  renderer.render(BLOCK_FRAMES);
  renderer.muted = 0xffffffff;
  renderer.render(4 * BLOCK_FRAMES);
  const silent = renderer.render(4 * BLOCK_FRAMES, 's16');
  check('every channel muted, the render falls silent', silent.every((v) => v === 0) &&
        renderer.muted === 0xffffffff && renderer.status().muted === 0xffffffff);
  renderer.solo(1);
  const state = renderer.channel(0);
  check('solo(1) leaves channel 1 heard and channel 0 muted', (renderer.muted & 2) === 0 &&
        (renderer.muted & 1) === 1 && state.muted === true && renderer.channel(1).muted === false,
        `mask ${renderer.muted.toString(16)}`);

  // Errors: a WqError with the C API's code, the renderer unchanged.
  const before = renderer.status();
  const errors = [
    ['a row beyond the order list', () => renderer.seekOrderRow(255, 0), 'out_of_range'],
    ['a time beyond the hour', () => renderer.seekSeconds(3601), 'out_of_range'],
    ['a negative time', () => renderer.seekSeconds(-1), 'invalid_argument'],
    ['a negative frame count', () => renderer.render(-1), 'invalid_argument'],
    ['an unknown format', () => renderer.render(4, 'u8'), 'invalid_argument'],
    ['a channel outside the song', () => renderer.channel(module.channels), 'out_of_range'],
    ['bytes that are not an array', () => loadModule('song.xm'), 'invalid_argument'],
  ];
  for (const [label, action, reason] of errors) {
    const error = await refusal(action);
    check(`${label} is refused as ${reason}`, error instanceof WqError && error.reason === reason &&
          JSON.stringify(renderer.status()) === JSON.stringify(before),
          error ? `${error.name} ${error.reason}: ${error.message}` : 'not refused');
  }
  renderer.free();
  const freed = await refusal(() => renderer.render(4));
  check('a freed renderer refuses to render', freed instanceof WqError, String(freed));
  const made = await refusal(() => new Renderer({}));
  check('a Renderer is made from a loaded module only', made instanceof WqError, String(made));
}

// A file the player refuses: the loader's own words, as the native tool prints them.
for (const name of fs.readdirSync(fixtures).filter((n) => n.startsWith('bad-') && n.endsWith('.bin')).sort()) {
  const nativeLine = fs.readFileSync(path.join(fixtures, name.replace(/\.bin$/, '.err')), 'utf8').trim();
  const error = await refusal(() => loadModule(fs.readFileSync(path.join(fixtures, name))));
  check(`${name} is refused with the loader's text`,
        error instanceof WqError && error.message.length > 0 && nativeLine.endsWith(`: ${error.message}`),
        `${error && error.message} / native "${nativeLine}"`);
}

const passed = results.filter((ok) => ok).length;
console.log(`${passed} passed, ${results.length - passed} failed`);
process.exit(passed === results.length ? 0 : 1);
