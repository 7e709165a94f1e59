// The mixer's time in the page: the default show played to its end in headless Chromium,
// with the time the page's polls spent (Module's running totals, taken with performance.now
// around every poll). The page is served cross-origin isolated, where that clock steps by
// 5 us rather than 100 us.
//   node bench/web_mixer_cpu.js SITE_DIR [CHROMIUM]
// Prints one JSON line: {mixMs, idleMs, fills, soundSeconds, wallSeconds, frames}, where fills
// lists [ms, blocks] for every poll that filled blocks, in order (null when the page kept
// too few of them to list them all).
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
  const {server, port} = await serve(site, {isolated: true});
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'wq-web-bench-'));
  const browser = new Browser(chromium, path.join(work, 'profile'));
  try {
    const page = await openPage(browser, `http://127.0.0.1:${port}/index.html`);
    if (!(await page.waitFor((s) => s.state === 'ready'))) throw new Error('the page never got ready');
    if (!(await page.evaluate('crossOriginIsolated'))) throw new Error('the page is not cross-origin isolated');
    await page.click('#start');
    const start = Date.now();
    // The default song ends the show after about 82 seconds.
    const status = await page.waitFor((s) => s.state === 'ended', 200000);
    if (!status) throw new Error('the show did not end');
    const polls = await page.evaluate(`(() => {
      const fills = [];
      for (let i = 0; i < Module._wq_web_fill_polls(); ++i) {
        const ms = Module._wq_web_fill_poll_ms(i);
        if (ms < 0) return {idleMs: Module._wq_web_idle_poll_ms(), fills: null};
        fills.push([ms, Module._wq_web_fill_poll_blocks(i)]);
      }
      return {idleMs: Module._wq_web_idle_poll_ms(), fills};
    })()`);
    console.log(JSON.stringify({mixMs: status.mixMs, idleMs: polls.idleMs, fills: polls.fills,
                                soundSeconds: status.audioFrames / 44100,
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
