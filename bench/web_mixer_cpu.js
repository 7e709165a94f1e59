// The mixer's time in the page: the default show played to its end in headless Chromium,
// with the time the page's polls spent filling blocks (Module's running total, taken with
// performance.now around every poll: Chromium's clock steps of 0.1 ms average out over the
// thousands of polls of a song).
//   node bench/web_mixer_cpu.js SITE_DIR [CHROMIUM]
// Prints one JSON line: {mixMs, soundSeconds, wallSeconds, frames}.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const {Browser, openPage, delay} = require('../tests/web/devtools');
const {serve} = require('../tests/web/serve');

async function main() {
  const [site, chromium = '/usr/bin/chromium'] = process.argv.slice(2);
  if (!site) {
    console.error('usage: node web_mixer_cpu.js SITE_DIR [CHROMIUM]');
    process.exit(2);
  }
  const {server, port} = await serve(site);
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'wq-web-bench-'));
  const browser = new Browser(chromium, path.join(work, 'profile'));
  let status = null;
  try {
    const page = await openPage(browser, `http://127.0.0.1:${port}/index.html`);
    if (!(await page.waitFor((s) => s.state === 'ready'))) throw new Error('the page never got ready');
    await page.click('#start');
    const start = Date.now();
    // The default song ends the show after about 82 seconds.
    status = await page.waitFor((s) => s.state === 'ended', 200000);
    if (!status) throw new Error('the show did not end');
    console.log(JSON.stringify({mixMs: status.mixMs, soundSeconds: status.audioFrames / 44100,
                                wallSeconds: (Date.now() - start) / 1000, frames: status.frames}));
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(work, {recursive: true, force: true});
    await delay(0);
  }
}

main().catch((error) => {
  console.error(error.stack);
  process.exit(1);
});
