// The page in a real headless Chromium, driven over the DevTools protocol on a pipe (node's
// standard library only):
//   node tests/web/page_test.js URL --pack PACK --own DIR [--site DIR] [--render WAV]
//                               [--chromium PATH] [--screenshot PNG]
// URL serves the site; DIR (--site) is the same site on disk, opened as a file:// page; PACK is the default show's wq.dat; WAV the native
// xmrender's first seconds of the default song, which the page's sound must equal; DIR holds a show of its own
// (make_show write DIR: pictures that tell their orientation, a song that reaches its end
// in a few seconds). Prints one line per check and "N passed, N failed"; exit 1 on a failure.
// Waits are for states the page reports, each with a generous guard against a hang.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const {Browser, openPage} = require('./devtools');

// ---------------------------------------------------------------- arguments

function parseArguments(argv) {
  const options = {chromium: '/usr/bin/chromium', screenshot: null};
  const rest = [];
  for (let i = 0; i < argv.length; i++) {
    const name = argv[i];
    if (['--pack', '--own', '--site', '--render', '--chromium', '--screenshot'].includes(name))
      options[name.slice(2)] = argv[++i];
    else rest.push(name);
  }
  if (rest.length !== 1 || !options.pack || !options.own) {
    console.error('usage: node page_test.js URL --pack PACK --own DIR [--site DIR] [--render WAV] [--chromium PATH] ' +
                  '[--screenshot PNG]');
    process.exit(2);
  }
  options.url = rest[0];
  return options;
}

// ---------------------------------------------------------------- pictures

// An 8-bit RGB or RGBA PNG, as Chromium writes it, to {width, height, luminance(x, y)}.
function decodePng(png) {
  let offset = 8, width = 0, height = 0, channels = 0;
  const idat = [];
  while (offset < png.length) {
    const length = png.readUInt32BE(offset);
    const type = png.toString('latin1', offset + 4, offset + 8);
    const body = png.subarray(offset + 8, offset + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || (body[9] !== 2 && body[9] !== 6) || body[12] !== 0)
        throw new Error('unsupported PNG');
      channels = body[9] === 6 ? 4 : 3;
    } else if (type === 'IDAT') {
      idat.push(body);
    }
    offset += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const pixels = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; i++) {
      const a = i >= channels ? pixels[y * stride + i - channels] : 0;
      const b = y > 0 ? pixels[(y - 1) * stride + i] : 0;
      const c = i >= channels && y > 0 ? pixels[(y - 1) * stride + i - channels] : 0;
      let predictor = 0;
      if (filter === 1) predictor = a;
      else if (filter === 2) predictor = b;
      else if (filter === 3) predictor = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      pixels[y * stride + i] = (line[i] + predictor) & 255;
    }
  }
  return {
    width, height,
    luminance(x, y) {
      const at = y * stride + x * channels;
      return (pixels[at] * 299 + pixels[at + 1] * 587 + pixels[at + 2] * 114) / 1000;
    },
  };
}

// The fourteen pictures of a pack: white(picture, column, row), row 0 the bottom line.
function readPack(file) {
  const bytes = fs.readFileSync(file);
  const record = 62 + 8192;
  return {
    count: 14,
    white(picture, column, row) {
      const at = picture * record + 62 + row * 32 + (column >> 3);
      return at < bytes.length && ((bytes[at] >> (7 - (column & 7))) & 1) === 1;
    },
  };
}

// The eight ways to turn or mirror a square picture; the first is as it should be.
const orientations = [
  ['upright', (c, r) => [c, r]],
  ['mirrored left-right', (c, r) => [255 - c, r]],
  ['upside down (mirrored)', (c, r) => [c, 255 - r]],
  ['turned half round', (c, r) => [255 - c, 255 - r]],
  ['transposed', (c, r) => [r, c]],
  ['turned a quarter', (c, r) => [255 - r, c]],
  ['turned three quarters', (c, r) => [r, 255 - c]],
  ['transposed the other way', (c, r) => [255 - r, 255 - c]],
];

// How well the screenshot shows each picture in each orientation: the share of texel
// centres (every second one each way) where screen and picture agree on black or white.
// The picture fills the window, stored row 0 along the bottom. Only the screen above
// `clearAbove` (screenshot pixels from the top; the whole height when not given) is compared.
function matchPictures(shot, pack, clearAbove) {
  const samples = [];
  const limit = clearAbove === undefined ? shot.height : clearAbove;
  for (let r = 1; r < 256; r += 2)
    for (let c = 1; c < 256; c += 2) {
      const x = Math.min(shot.width - 1, Math.floor((c + 0.5) * shot.width / 256));
      const y = Math.min(shot.height - 1, Math.floor(shot.height - (r + 0.5) * shot.height / 256));
      if (y < limit) samples.push([c, r, shot.luminance(x, y) >= 128]);
    }
  let best = {agreement: -1}, bestTurned = {agreement: -1};
  for (let picture = 0; picture < pack.count; picture++)
    orientations.forEach(([name, turn], index) => {
      let agree = 0;
      for (const [c, r, white] of samples) {
        const [tc, tr] = turn(c, r);
        if (pack.white(picture, tc, tr) === white) agree++;
      }
      const result = {picture, orientation: name, agreement: agree / samples.length};
      if (index === 0 && result.agreement > best.agreement) best = result;
      if (index !== 0 && result.agreement > bestTurned.agreement) bestTurned = result;
    });
  return {best, bestTurned};
}

// ---------------------------------------------------------------- the sound

// Frames of the first run's sound kept for the comparison with the native render.
const keptFrames = 2 * 44100;

// Run in the page before its own scripts: counts the ScriptProcessorNodes made, and for
// every AudioWorkletNode its processor and the messages posted to it (the first run's
// first keptFrames frames of sound too, copied before they are handed over).
const audioRecorder = `(() => {
  const record = window.wqAudioRecord = {scriptProcessors: 0, worklets: [], messages: [],
                                         firstGeneration: null, samples: [], frames: 0};
  const create = BaseAudioContext.prototype.createScriptProcessor;
  BaseAudioContext.prototype.createScriptProcessor = function (...args) {
    record.scriptProcessors++;
    return create.apply(this, args);
  };
  const Real = window.AudioWorkletNode;
  if (!Real) return;
  window.AudioWorkletNode = class AudioWorkletNode extends Real {
    constructor(context, name, options) {
      super(context, name, options);
      record.worklets.push(name);
      const port = this.port, post = port.postMessage.bind(port);
      port.postMessage = (message, transfer) => {
        if (message && message.type === 'chunk') {
          const samples = message.samples;
          record.messages.push({type: 'chunk', generation: message.generation, frame: message.frame,
                                frames: samples.length / 2, kind: samples.constructor.name});
          if (record.firstGeneration === null) record.firstGeneration = message.generation;
          if (message.generation === record.firstGeneration && message.frame === record.frames &&
              record.frames < ${keptFrames}) {
            record.samples.push(new Uint8Array(samples.buffer.slice(samples.byteOffset, samples.byteOffset + samples.byteLength)));
            record.frames += samples.length / 2;
          }
        } else if (message) {
          record.messages.push({type: message.type, generation: message.generation, frame: message.frame});
        }
        return transfer ? post(message, transfer) : post(message);
      };
    }
  };
})();`;

// The sample bytes of a 16-bit WAV file.
function wavData(file) {
  const bytes = fs.readFileSync(file);
  for (let at = 12; at + 8 <= bytes.length;) {
    const size = bytes.readUInt32LE(at + 4);
    if (bytes.toString('latin1', at, at + 4) === 'data') return bytes.subarray(at + 8, at + 8 + size);
    at += 8 + size + (size & 1);
  }
  throw new Error(`${file}: no data chunk`);
}

// ---------------------------------------------------------------- the checks

const results = [];
function check(name, ok, detail) {
  results.push(ok);
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${name}${detail ? `: ${detail}` : ''}`);
  return ok;
}

function describe(status) {
  if (!status) return 'no status';
  return `state ${status.state}, ${status.frames} frames, ${status.audioFrames} audio frames, ` +
      `position ${status.order}/${status.row}${status.message ? `, message "${status.message}"` : ''}`;
}

// The picture on screen is one of the pack's, upright and not turned or mirrored; with
// `clearAbove`, in the part of the screen above that line.
async function checkPicture(page, pack, name, screenshotFile, clearAbove) {
  const png = await page.screenshot();
  if (screenshotFile) fs.writeFileSync(screenshotFile, png);
  const {best, bestTurned} = matchPictures(decodePng(png), pack, clearAbove);
  check(name, best.agreement >= 0.98 && best.agreement >= bestTurned.agreement,
        `picture ${best.picture} upright agrees on ${(best.agreement * 100).toFixed(1)}% of texels; ` +
        `the best turned or mirrored (picture ${bestTurned.picture}, ${bestTurned.orientation}) on ` +
        `${(bestTurned.agreement * 100).toFixed(1)}%`);
}

let browser = null;

async function run(options) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'wq-page-test-'));
  browser = new Browser(options.chromium, path.join(work, 'profile'));
  try {
    const pack = readPack(options.pack);
    const ownPack = readPack(path.join(options.own, 'wq.dat'));
    const badSong = path.join(work, 'broken.xm');
    fs.writeFileSync(badSong, 'Extended Module: but nothing of one follows\n');

    if (options.site) {
      // Opened from disk the page cannot read its files: it says how to serve it instead
      // of waiting for them.
      const url = new URL(`file://${path.resolve(options.site, 'index.html')}`).href;
      const diskPage = await openPage(browser, url);
      const status = await diskPage.waitFor((s) => s.state !== 'loading', 10000);
      check('opened from disk, the page says to serve it over http and how',
            status && status.state === 'failed' && /served over http/.test(status.message) &&
            /python3 -m http\.server/.test(status.message) && diskPage.exceptions.length === 0,
            `${describe(status)}; exceptions: ${diskPage.exceptions.length}`);
    }

    const page = await openPage(browser, options.url, audioRecorder);

    // Loading.
    let status = await page.waitFor((s) => s.state !== 'loading');
    check('the page loads and offers to start', status && status.state === 'ready' && page.loaded &&
          page.exceptions.length === 0, `${describe(status)}; exceptions: ${page.exceptions.length}`);

    // Full screen, asked by its button, and left again. The document is full screen a
    // moment before the change event relabels the button, so both are waited for.
    await page.click('#fullscreen');
    status = await page.waitFor((s) => s.fullscreen && s.fullscreenButton === 'Leave full screen', 10000);
    let last = await page.status();
    check('the full-screen button shows the page full screen', status !== null,
          `full screen ${last.fullscreen}, button "${last.fullscreenButton}"` +
          `${last.message ? `, message "${last.message}"` : ''}`);
    await page.click('#fullscreen');
    status = await page.waitFor((s) => !s.fullscreen && s.fullscreenButton === 'Full screen', 10000);
    last = await page.status();
    check('pressed again, it leaves full screen', status !== null,
          `full screen ${last.fullscreen}, button "${last.fullscreenButton}"`);

    // The heard events, taken as a visualiser on the page would: listeners and onEvent.
    await page.evaluate(`(() => {
        window.heardEvents = [];
        window.onEventCount = 0;
        for (const type of ['row', 'note']) wq.addEventListener(type, (e) => heardEvents.push(e.detail));
        wq.onEvent = () => { onEventCount++; };
      })()`);

    // The default show, started by a click.
    await page.click('#start');
    status = await page.waitFor((s) => s.state === 'playing' && s.frames > 0 && s.audioFrames > 0 && s.order >= 0);
    check('the start click shows the show and starts the sound', status !== null,
          status ? `${describe(status)}, audio ${status.audioState}` : 'never playing with frames and sound');
    if (status) {
      // About two seconds by the audio device's clock (a stopped clock gives up after 20 s).
      const first = await page.evaluate('({s: window.wqStatus, t: performance.now()})');
      const second = await page.evaluate(`new Promise((resolve) => {
          const t0 = ${first.s.audioTime}, guard = performance.now() + 20000;
          (function wait() {
            const s = window.wqStatus;
            if (s.audioTime - t0 >= 2 || s.state !== 'playing' || performance.now() > guard)
              resolve({s, t: performance.now()});
            else setTimeout(wait, 20);
          })();
        })`);
      const frames = second.s.frames - first.s.frames;
      const consumed = second.s.audioFrames - first.s.audioFrames;
      const byClock = (second.s.audioTime - first.s.audioTime) * 44100;
      const byWall = (second.t - first.t) / 1000 * 44100;
      check('frames are drawn', frames > 0, `${frames} frames in ${((second.t - first.t) / 1000).toFixed(2)} s`);
      // The callback hands over every buffer the device's own clock says it played, give
      // or take eight (on a machine loaded past its cores the two were seen four and a half
      // buffers apart; a lost or doubled buffer stream is off by some eighty); against the
      // wall clock only a gross check (a stall or a race), since a loaded machine delays the
      // headless browser's audio by tenths of a second.
      check('audio frames are consumed at about real time',
            Math.abs(consumed - byClock) <= 8 * 1024 && consumed >= 0.5 * byWall && consumed <= 1.5 * byWall,
            `${consumed} frames consumed; the audio clock says ${Math.round(byClock)}, the wall clock ` +
            `${Math.round(byWall)} (${(consumed / byWall).toFixed(3)} x real time)`);
      // The sound goes through the worklet, in the player's blocks as they are in its ring,
      // each after the last, and they are byte for byte what the native xmrender makes.
      const flow = await page.evaluate(`(() => {
          const r = window.wqAudioRecord;
          const chunks = r.messages.filter((m) => m.type === 'chunk' && m.generation === r.firstGeneration);
          let inOrder = chunks.length > 0 && chunks[0].frame === 0 && chunks.every((c) => c.kind === 'Int16Array');
          for (let i = 1; i < chunks.length; i++) inOrder = inOrder && chunks[i].frame === chunks[i - 1].frame + chunks[i - 1].frames;
          const restarts = r.messages.filter((m) => m.type === 'seek' && m.generation > r.firstGeneration).length;
          let binary = '';
          for (const block of r.samples) for (let i = 0; i < block.length; i += 8192)
            binary += String.fromCharCode(...block.subarray(i, i + 8192));
          return {scriptProcessors: r.scriptProcessors, worklets: r.worklets, inOrder, chunks: chunks.length,
                  restarts, samples: btoa(binary), nodes: window.wqStatus.audioNodes};
        })()`);
      check('the page\'s sound goes through an AudioWorkletNode, and no ScriptProcessorNode is made',
            flow.scriptProcessors === 0 && flow.worklets.length === 1 && flow.worklets[0] === 'wq-player' &&
            flow.nodes.length === 1 && flow.nodes[0] === 'AudioWorkletNode',
            `${flow.scriptProcessors} ScriptProcessorNodes; worklet nodes of ${JSON.stringify(flow.worklets)}; ` +
            `devices on ${JSON.stringify(flow.nodes)}`);
      check('the worklet gets the player\'s 16-bit blocks one after the other from the start, never restarted',
            flow.inOrder && flow.restarts === 0, `${flow.chunks} blocks${flow.inOrder ? ' in order' : ' NOT in order'}, ` +
            `${flow.restarts} restarts`);
      if (options.render) {
        const got = Buffer.from(flow.samples, 'base64');
        const want = wavData(options.render);
        let differs = -1;
        for (let i = 0; i < got.length && i < want.length && differs < 0; i++) if (got[i] !== want[i]) differs = i;
        check('the sound handed to the worklet is byte for byte the native xmrender\'s',
              got.length >= 4 * 44100 && got.length <= want.length && differs < 0,
              `${got.length / 4} frames compared with ${want.length / 4}` +
              (differs >= 0 ? `; they differ from frame ${Math.floor(differs / 4)} on` : ''));
      }
      const before = first.s.order * 256 + first.s.row, after = second.s.order * 256 + second.s.row;
      check('the song position the page reports moves', after > before,
            `order/row ${first.s.order}/${first.s.row} then ${second.s.order}/${second.s.row}`);
      // Rows from the song's start, in order, each a tick's frames or more after the last;
      // notes with their fields; nothing lost; every event also through onEvent.
      const heard = await page.evaluate(`(() => {
          const rows = heardEvents.filter((e) => e.type === 'row');
          const notes = heardEvents.filter((e) => e.type === 'note');
          let ordered = rows.length > 0 && rows[0].frame === 0 && rows[0].order === 0 && rows[0].row === 0;
          for (let i = 1; i < rows.length; i++)
            ordered = ordered && rows[i].frame > rows[i - 1].frame &&
                rows[i].order * 256 + rows[i].row > rows[i - 1].order * 256 + rows[i - 1].row;
          const keys = (e) => Object.keys(e).join(',');
          return {rows: rows.length, notes: notes.length, ordered, onEvent: onEventCount, all: heardEvents.length,
                  lost: wq.lost, last: rows.length ? rows[rows.length - 1] : null,
                  rowKeys: rows.length ? keys(rows[0]) : '', noteKeys: notes.length ? keys(notes[0]) : '',
                  seconds: heardEvents.every((e) => e.seconds === e.frame / 44100)};
        })()`);
      check('the page hands out the heard rows in order from the start, and the notes',
            heard.rows >= 10 && heard.ordered && heard.notes > 0 && heard.seconds &&
            heard.rowKeys === 'frame,seconds,type,order,pattern,row,speed,bpm' &&
            heard.noteKeys === 'frame,seconds,type,channel,note,instrument,volume' &&
            heard.onEvent === heard.all && heard.lost === 0,
            `${heard.rows} rows${heard.ordered ? ' in order' : ' NOT in order'}, ${heard.notes} notes, ` +
            `onEvent ${heard.onEvent} of ${heard.all}, lost ${heard.lost}; last row ${JSON.stringify(heard.last)}; ` +
            `fields ${heard.rowKeys} / ${heard.noteKeys}`);
      await checkPicture(page, pack, 'the canvas shows a picture of the pack, upright', options.screenshot);
      // Another window size: the picture follows it to fill the window again.
      await page.send('Emulation.setDeviceMetricsOverride', {width: 640, height: 480, deviceScaleFactor: 1, mobile: false});
      const framesThen = (await page.status()).frames;
      await page.waitFor((s) => s.frames >= framesThen + 3);
      await checkPicture(page, pack, 'after a window resize the picture fills the new window');
      await page.send('Emulation.clearDeviceMetricsOverride');
      console.log(`     mixer time in the page: ${second.s.mixMs.toFixed(1)} ms for ` +
                  `${(second.s.audioFrames / 44100).toFixed(1)} s of sound played`);
    }

    // Escape ends it with the end screen.
    await page.key('Escape', 'Escape', 27);
    status = await page.waitFor((s) => s.state !== 'playing' && s.state !== 'starting');
    const endScreen = await page.evaluate(`({button: document.getElementById('start').textContent,
        visible: !document.getElementById('overlay').classList.contains('hidden'),
        sound: Module.wqAudio && Module.wqAudio.open > 0 ? 'playing' : 'stopped'})`);
    check('Escape ends the show with an end screen offering to play again',
          status && status.state === 'ended' && endScreen.visible && endScreen.button === 'Play again' &&
          endScreen.sound === 'stopped', `${describe(status)}; button "${endScreen.button}", sound ${endScreen.sound}`);
    check('after Escape the page does not say "The end"', status && status.endedBy === 'user' &&
          status.heading !== 'The end', status ? `heading "${status.heading}", ended by ${status.endedBy}` : '');

    // On a touch screen a tap ends the show; a mouse click on a desktop does not.
    await page.click('#start');
    status = await page.waitFor((s) => s.state === 'playing' && s.frames > 0);
    if (check('play again starts the default show again', status !== null, describe(status))) {
      await page.clickAt(200, 200);
      const framesThen = status.frames;
      status = await page.waitFor((s) => s.frames >= framesThen + 10 || s.state !== 'playing');
      check('a mouse click on the show does not end it', status && status.state === 'playing', describe(status));
      await page.tap(200, 200);
      status = await page.waitFor((s) => s.state !== 'playing');
      check('a tap ends the show, as Escape does', status && status.state === 'ended' &&
            status.endedBy === 'user' && status.heading !== 'The end', describe(status));
    }

    // A song the player refuses, chosen through the file input.
    await page.chooseFiles('#file-input', [badSong]);
    status = await page.waitFor((s) => s.message !== '');
    check('a bad .xm chosen through the file input shows the loader\'s error',
          status && /Error loading song \(broken\.xm\): 0 channels/.test(status.message) &&
          status.files.xm === null,
          describe(status));

    // A show of one's own, dropped on the page: its pictures tell every turn apart, and
    // its song reaches order 10, row 31, which ends the show.
    // With a show file whose note line covers order 10 from its E-4 (row 0) on.
    const showFile = path.join(work, 'notes.show');
    fs.writeFileSync(showFile, 'on note channel 0 notes E-4 show 9 for 28 rows\nend 10 31\n');
    await page.dropFiles([path.join(options.own, 'wq.dat'), path.join(options.own, 'wq.xm'), showFile]);
    status = await page.waitFor((s) => s.files.dat !== null && s.files.xm !== null && s.files.show !== null, 5000);
    check('dropped files become the show', status !== null, status ? `files ${JSON.stringify(status.files)}` : 'not taken');
    await page.evaluate('heardEvents.length = 0');
    await page.click('#start');
    status = await page.waitFor((s) => s.state === 'playing' && s.frames > 0 && s.order >= 0);
    check('play again starts the show again', status !== null, describe(status));
    if (status) {
      await checkPicture(page, ownPack, 'the own show\'s picture is upright');
      // The E-4 heard (a note event), its picture is on the canvas for the next 1.7 s.
      const e4 = await page.evaluate(`new Promise((resolve) => {
          const guard = performance.now() + 20000;
          (function wait() {
            const note = heardEvents.find((e) => e.type === 'note' && e.note === 53);
            if (note || window.wqStatus.state !== 'playing' || performance.now() > guard) resolve(note || null);
            else requestAnimationFrame(wait);
          })();
        })`);
      const shot = e4 ? matchPictures(decodePng(await page.screenshot()), ownPack).best : {picture: -1, agreement: 0};
      check('the show file\'s note line puts its picture on the canvas when the note is heard',
            e4 !== null && shot.picture === 9 && shot.agreement >= 0.98,
            e4 ? `E-4 heard at frame ${e4.frame}; picture ${shot.picture} on ${(shot.agreement * 100).toFixed(1)}% of texels`
               : 'no E-4 heard');
      // The show file's note lines put its end on the row heard; the page reports the
      // audible block's, which runs ahead of it by the output's latency (rows of 160 ms).
      status = await page.waitFor((s) => s.state !== 'playing', 30000);
      check('the end of the song ends the show', status && status.state === 'ended' &&
            status.order === 10 && status.row >= 31 && status.row <= 36, describe(status));
      // The end panel says so, along the bottom edge: the show's last picture stays in view.
      const panel = await page.evaluate(`(() => {
          const r = document.getElementById('panel').getBoundingClientRect();
          return {top: r.top * devicePixelRatio, height: r.height / innerHeight,
                  button: document.getElementById('start').textContent}; })()`);
      check('at the song\'s end the panel says "The end" and offers to play again',
            status && status.heading === 'The end' && status.endedBy === 'song' && panel.button === 'Play again',
            status ? `heading "${status.heading}", button "${panel.button}"` : '');
      check('the end panel takes a strip along the bottom', panel.height < 0.2,
            `${(panel.height * 100).toFixed(0)}% of the window's height`);
      await checkPicture(page, ownPack, 'the show\'s last picture stays in view above the end panel',
                         null, Math.floor(panel.top));
    }

    check('no exceptions on the page', page.exceptions.length === 0, page.exceptions.join(' | '));
    const base = new URL('.', options.url).href;
    const outside = page.requests.filter((url) => !url.startsWith(base) && !url.startsWith('data:'));
    check('nothing is fetched from outside the page\'s folder', outside.length === 0,
          `${page.requests.length} requests${outside.length ? `, outside: ${outside.join(' ')}` : ''}`);
  } catch (error) {
    check('the test ran to its end', false, `${error.stack}\nchromium: ${browser.stderr.slice(-1000)}`);
  } finally {
    await browser.close();
    fs.rmSync(work, {recursive: true, force: true});
  }
}

const options = parseArguments(process.argv.slice(2));
const watchdog = setTimeout(() => {
  console.log('FAIL the test ran to its end: still running after 180 s');
  if (browser) browser.process.kill('SIGKILL');
  process.exit(1);
}, 180000);
run(options).then(() => {
  clearTimeout(watchdog);
  const passed = results.filter((ok) => ok).length;
  console.log(`${passed} passed, ${results.length - passed} failed`);
  process.exit(results.length - passed === 0 ? 0 : 1);
});
