// The npm package's AudioWorklet player in headless Chromium (tests/web/devtools.js's driver):
//   node tests/web/npm_page_test.js PROJECT [--chromium PATH]
// PROJECT is a project that installed the package, with index.html (tests/web/npm_page.html)
// and song.xm (the default song) beside node_modules; it is served on 127.0.0.1. The page
// plays the song, pauses, seeks while paused, resumes and mutes; each check reads the heard
// position and events the player reports. Waits are for states the page reports, each with a
// generous guard against a hang. Prints one line per check and "N passed, N failed".
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const {Browser, openPage} = require('./devtools');
const {serve} = require('./serve');

const args = process.argv.slice(2);
const project = args[0];
const chromiumAt = args.indexOf('--chromium');
const chromium = chromiumAt >= 0 ? args[chromiumAt + 1] : '/usr/bin/chromium';
if (!project) {
  console.error('usage: node npm_page_test.js PROJECT [--chromium PATH]');
  process.exit(2);
}

const results = [];
function check(name, ok, detail = '') {
  results.push(!!ok);
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${name}${detail ? ` (${detail})` : ''}`);
  return ok;
}

// Evaluates `expression` in the page until it gives something truthy; that, or null after
// the guard.
async function until(page, expression, guardMs = 20000) {
  const end = Date.now() + guardMs;
  for (;;) {
    const value = await page.evaluate(expression).catch(() => null);
    if (value) return value;
    if (Date.now() > end) return null;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// The context's frame now, and the heard place.
const HEARD = '({...player.heard(), clock: Math.round(player.context.currentTime * 44100)})';

let browser = null;

async function run() {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'wq-npm-page-'));
  const {server, port} = await serve(project);
  browser = new Browser(chromium, path.join(work, 'profile'));
  try {
    const page = await openPage(browser, `http://127.0.0.1:${port}/index.html`);
    const ready = await until(page, `npmTest.state !== 'loading' && npmTest.state`);
    check('the page imports the package and loads the song from its bytes', ready === 'ready' &&
          page.exceptions.length === 0, `${ready}: ${await page.evaluate('npmTest.message').catch(() => '')}`);

    await page.click('#start');
    const playing = await until(page, `npmTest.state !== 'ready' && npmTest.state`);
    let heard = await until(page, `(() => { const h = ${HEARD}; return h.frame >= 44100 && h; })()`);
    check('the start click plays: the heard frame moves past a second', playing === 'playing' && heard &&
          heard.playing && !heard.paused,
          `${playing} ${await page.evaluate('npmTest.message')}; heard ${JSON.stringify(heard)}`);
    if (!heard) return;
    const loud = await page.evaluate('npmTest.peak()');
    check('sound leaves the worklet', loud > 0.01, `peak ${loud}`);

    // The heard events: rows in order from the song's start, notes, none ahead of the sound.
    const events = await page.evaluate(`(() => {
        const h = player.heard();
        const all = npmTest.events.concat(player.readEvents());
        npmTest.events = [];
        const rows = all.filter((e) => e.type === 'row');
        let ordered = rows.length > 0 && rows[0].frame === 0 && rows[0].order === 0 && rows[0].row === 0;
        for (let i = 1; i < rows.length; i++) ordered = ordered && rows[i].frame > rows[i - 1].frame;
        const last = rows[rows.length - 1];
        return {rows: rows.length, notes: all.filter((e) => e.type === 'note').length, ordered,
                ahead: all.filter((e) => e.frame > h.frame).length, heard: h,
                last, keys: Object.keys(rows[0] || {}).join(','),
                noteKeys: Object.keys(all.find((e) => e.type === 'note') || {}).join(',')};
      })()`);
    check('the heard rows come in order from the song\'s start, with notes, none ahead of the heard frame',
          events.rows >= 5 && events.ordered && events.notes > 0 && events.ahead === 0 &&
          events.keys === 'frame,seconds,type,order,pattern,row,speed,bpm' &&
          events.noteKeys === 'frame,seconds,type,channel,note,instrument,volume' &&
          events.heard.order === events.last.order && events.heard.row === events.last.row,
          `${events.rows} rows ${events.ordered ? 'in order' : 'NOT in order'}, ${events.notes} notes, ` +
          `${events.ahead} ahead; heard ${events.heard.order}:${events.heard.row}, last row ` +
          `${events.last && `${events.last.order}:${events.last.row}`}`);

    // Pause: the heard frame stops and stays while the context's clock runs on half a second.
    await page.evaluate('player.pause()');
    const held = await until(page, `(() => { const h = ${HEARD}; return !h.playing && h; })()`);
    const later = held && await until(page, `(() => { const h = ${HEARD}; return h.clock >= ${held.clock} + 22050 && h; })()`);
    check('paused, the heard frame holds while the clock runs on', held && later && held.paused &&
          later.frame === held.frame && !later.playing,
          `${JSON.stringify(held)} then ${JSON.stringify(later)}`);

    // A seek while paused: the heard place moves to the row sought and stays paused; the
    // resume plays on from there, and the events begin at that row.
    // Where a renderer lands for the same seek.
    const sought = await page.evaluate(`(() => { const r = npmTest.module.createRenderer(); r.seekOrderRow(2, 0);
        const frame = r.status().frame; r.free(); return frame; })()`);
    await page.evaluate('npmTest.events = []; player.readEvents(); player.seekOrderRow(2, 0)');
    const atRow = await until(page, `(() => { const h = ${HEARD}; return h.order === 2 && h.row === 0 && h; })()`);
    check('a seek while paused moves the heard place to the row sought, still paused',
          atRow && atRow.frame === sought && atRow.paused && !atRow.playing,
          `sought frame ${sought}; heard ${JSON.stringify(atRow)}`);
    await page.evaluate('player.resume()');
    heard = await until(page, `(() => { const h = ${HEARD}; return h.frame >= ${sought} + 22050 && h; })()`);
    const after = await page.evaluate('npmTest.events.concat(player.readEvents()).filter((e) => e.type === "row")');
    check('resumed, it plays on from the row sought, its events from that row on',
          heard && heard.playing && after.length > 0 && after[0].order === 2 && after[0].row === 0 &&
          after[0].frame >= sought && after.every((e) => e.order >= 2),
          `heard ${JSON.stringify(heard)}; first row ${JSON.stringify(after[0])}`);

    // Mute: every channel; once the frames handed over before it are heard, silence.
    const mutedAt = await page.evaluate('player.muted = 0xffffffff, player.renderer.status().frame');
    const quiet = await until(page, `(() => { const h = ${HEARD}; return h.frame >= ${mutedAt} + 4410 && h; })()`);
    const peak = quiet && await page.evaluate('npmTest.peak()');
    check('all channels muted, the player falls silent', quiet && peak === 0 &&
          (await page.evaluate('player.muted')) === 0xffffffff, `peak ${peak}`);

    await page.evaluate('player.close()');
    check('no exceptions on the page', page.exceptions.length === 0, page.exceptions.join(' | '));
  } catch (error) {
    check('the test ran to its end', false, `${error.stack}\nchromium: ${browser.stderr.slice(-1000)}`);
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(work, {recursive: true, force: true});
  }
}

const watchdog = setTimeout(() => {
  console.log('FAIL the test ran to its end: still running after 120 s');
  if (browser) browser.process.kill('SIGKILL');
  process.exit(1);
}, 120000);
run().then(() => {
  clearTimeout(watchdog);
  const passed = results.filter((ok) => ok).length;
  console.log(`${passed} passed, ${results.length - passed} failed`);
  process.exit(passed === results.length ? 0 : 1);
});
