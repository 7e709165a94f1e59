// Chromium driven over the DevTools protocol on a pipe, with node's standard library only:
// the browser (Browser), one page of it (Page, openPage), and a pause (delay).
'use strict';
const {spawn} = require('child_process');

// Chromium reads commands from its fd 3 and writes replies and events to fd 4, each
// message JSON ended by a NUL byte.
class Browser {
  constructor(executable, profile) {
    this.process = spawn(executable, [
      '--headless=new', '--no-sandbox', '--enable-unsafe-swiftshader', `--user-data-dir=${profile}`,
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--no-first-run', '--no-default-browser-check', '--window-size=800,600',
      '--remote-debugging-pipe', 'about:blank',
    ], {stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe']});
    this.stderr = '';
    this.process.stderr.on('data', (chunk) => { this.stderr = (this.stderr + chunk).slice(-4000); });
    this.exited = new Promise((resolve) => this.process.on('exit', resolve));
    this.toBrowser = this.process.stdio[3];
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = [];
    let buffer = Buffer.alloc(0);
    this.process.stdio[4].on('data', (chunk) => {
      buffer = Buffer.concat([buffer, chunk]);
      let end;
      while ((end = buffer.indexOf(0)) >= 0) {
        const message = JSON.parse(buffer.subarray(0, end).toString('utf8'));
        buffer = buffer.subarray(end + 1);
        this.receive(message);
      }
    });
  }

  receive(message) {
    if (message.id !== undefined && this.pending.has(message.id)) {
      const {resolve, reject, method} = this.pending.get(message.id);
      this.pending.delete(message.id);
      if (message.error) reject(new Error(`${method}: ${message.error.message}`));
      else resolve(message.result);
      return;
    }
    for (const listener of this.listeners) listener(message);
  }

  send(method, params = {}, sessionId = undefined) {
    const id = this.nextId++;
    const message = {id, method, params};
    if (sessionId) message.sessionId = sessionId;
    return new Promise((resolve, reject) => {
      this.pending.set(id, {resolve, reject, method});
      this.toBrowser.write(JSON.stringify(message) + '\0');
    });
  }

  on(listener) { this.listeners.push(listener); }

  async close() {
    try {
      await Promise.race([this.send('Browser.close'), delay(3000)]);
    } catch (e) {
      // Closing anyway.
    }
    await Promise.race([this.exited, delay(3000)]);
    if (this.process.exitCode === null && this.process.signalCode === null) this.process.kill('SIGKILL');
  }
}

function delay(ms) { return new Promise((resolve) => setTimeout(resolve, ms)); }

// One page: its session, the exceptions it threw and the URLs it requested.
class Page {
  constructor(browser, sessionId) {
    this.browser = browser;
    this.sessionId = sessionId;
    this.exceptions = [];
    this.requests = [];
    this.loaded = false;
    browser.on((message) => {
      if (message.sessionId !== sessionId) return;
      if (message.method === 'Runtime.exceptionThrown') {
        const details = message.params.exceptionDetails;
        this.exceptions.push((details.exception && details.exception.description) || details.text);
      } else if (message.method === 'Network.requestWillBeSent') {
        this.requests.push(message.params.request.url);
      } else if (message.method === 'Page.loadEventFired') {
        this.loaded = true;
      }
    });
  }

  send(method, params) { return this.browser.send(method, params, this.sessionId); }

  async evaluate(expression) {
    const result = await this.send('Runtime.evaluate', {expression, returnByValue: true, awaitPromise: true});
    if (result.exceptionDetails) throw new Error(`${expression}: ${result.exceptionDetails.text}`);
    return result.result.value;
  }

  status() { return this.evaluate('window.wqStatus'); }

  // Polls the page's status until `test` holds; the status then, or null after the guard.
  async waitFor(test, guardMs = 20000) {
    const until = Date.now() + guardMs;
    for (;;) {
      const status = await this.status().catch(() => null);
      if (status && test(status)) return status;
      if (Date.now() > until) return null;
      await delay(50);
    }
  }

  async click(selector) {
    const box = await this.evaluate(`(() => { const r = document.querySelector(${JSON.stringify(selector)})
        .getBoundingClientRect(); return {x: r.x + r.width / 2, y: r.y + r.height / 2}; })()`);
    for (const type of ['mousePressed', 'mouseReleased'])
      await this.send('Input.dispatchMouseEvent', {type, x: box.x, y: box.y, button: 'left', clickCount: 1});
  }

  // A tap of one finger, as a touch screen gives it.
  async tap(x, y) {
    await this.send('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: [{x, y}]});
    await this.send('Input.dispatchTouchEvent', {type: 'touchEnd', touchPoints: []});
  }

  // A mouse click at a point of the page.
  async clickAt(x, y) {
    for (const type of ['mousePressed', 'mouseReleased'])
      await this.send('Input.dispatchMouseEvent', {type, x, y, button: 'left', clickCount: 1});
  }

  async key(key, code, keyCode) {
    for (const type of ['keyDown', 'keyUp'])
      await this.send('Input.dispatchKeyEvent', {type, key, code, windowsVirtualKeyCode: keyCode, nativeVirtualKeyCode: keyCode});
  }

  async chooseFiles(selector, files) {
    const {root} = await this.send('DOM.getDocument', {depth: 0});
    const {nodeId} = await this.send('DOM.querySelector', {nodeId: root.nodeId, selector});
    await this.send('DOM.setFileInputFiles', {nodeId, files});
  }

  async dropFiles(files) {
    const data = {items: [], files, dragOperationsMask: 1};
    for (const type of ['dragEnter', 'dragOver', 'drop'])
      await this.send('Input.dispatchDragEvent', {type, x: 400, y: 300, data});
  }

  async screenshot() {
    const {data} = await this.send('Page.captureScreenshot', {format: 'png'});
    return Buffer.from(data, 'base64');
  }
}

// A new tab showing `url`, with exceptions, requests and the load event watched;
// `beforeLoad`, when given, is a script run in the page before any of its own.
async function openPage(browser, url, beforeLoad) {
  const {targetId} = await browser.send('Target.createTarget', {url: 'about:blank'});
  const {sessionId} = await browser.send('Target.attachToTarget', {targetId, flatten: true});
  const page = new Page(browser, sessionId);
  for (const domain of ['Runtime', 'Page', 'Network', 'DOM']) await page.send(`${domain}.enable`);
  if (beforeLoad) await page.send('Page.addScriptToEvaluateOnNewDocument', {source: beforeLoad});
  await page.send('Page.navigate', {url});
  return page;
}

module.exports = {Browser, Page, openPage, delay};
