// Headless Chromium driven over its DevTools protocol on a pipe (--remote-debugging-pipe),
// so that nothing but node and the browser is needed: tabs that record their console
// errors, real mouse, wheel and key events, screenshots and downloads.
import {spawn} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

function chromium() {
  for (const dir of (process.env.PATH || '').split(':')) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(dir, name);
      if (fs.existsSync(candidate)) {
        return candidate;
      }
    }
  }
  throw new Error('no chromium on PATH (./pucksim test installs it)');
}

// The DevTools protocol over the pipe: JSON messages, each ended by a NUL byte.
export class Browser {
  // offline: every address but a file's goes to a proxy that is not there.
  constructor({offline = false} = {}) {
    this.profile = fs.mkdtempSync(path.join(os.tmpdir(), 'pucksim-browser-'));
    const args = ['--headless=new', '--disable-gpu', '--disable-quic', '--no-first-run',
                  '--disable-background-networking', '--disable-component-update',
                  '--disable-sync', '--hide-scrollbars', '--window-size=1500,1100',
                  `--user-data-dir=${this.profile}`, '--remote-debugging-pipe', 'about:blank'];
    if (offline) {
      args.push('--proxy-server=http://127.0.0.1:9', '--proxy-bypass-list=<-loopback>');
    }
    // Chromium's sandbox refuses to run as root.
    if (process.getuid && process.getuid() === 0) {
      args.push('--no-sandbox');
    }
    this.process = spawn(chromium(), args, {stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe']});
    this.process.stderr.on('data', () => {});
    this.nextId = 1;
    this.waiting = new Map();
    this.listeners = [];
    let pending = Buffer.alloc(0);
    this.process.stdio[4].on('data', (chunk) => {
      pending = Buffer.concat([pending, chunk]);
      for (let end; (end = pending.indexOf(0)) >= 0;) {
        const message = JSON.parse(pending.subarray(0, end).toString());
        pending = pending.subarray(end + 1);
        if (message.id && this.waiting.has(message.id)) {
          const {resolve, reject} = this.waiting.get(message.id);
          this.waiting.delete(message.id);
          if (message.error) {
            reject(new Error(message.error.message));
          } else {
            resolve(message.result);
          }
        } else if (message.method) {
          this.listeners.forEach((listen) => listen(message));
        }
      }
    });
  }

  send(method, params = {}, sessionId = undefined) {
    const id = this.nextId++;
    this.process.stdio[3].write(JSON.stringify({id, method, params, sessionId}) + '\0');
    return new Promise((resolve, reject) => this.waiting.set(id, {resolve, reject}));
  }

  async close() {
    const exited = this.process.exitCode !== null || this.process.signalCode !== null
      ? Promise.resolve()
      : new Promise((resolve) => this.process.once('exit', resolve));
    // Asked to close, it ends its helpers and writes its profile out before it exits.
    this.send('Browser.close').catch(() => {});
    const late = setTimeout(() => this.process.kill(), 5000);
    await exited;
    clearTimeout(late);
    this.process.stdio[3].end();
    // A helper may still be letting go of the profile: try again, from the top.
    for (let attempt = 1; ; ++attempt) {
      try {
        fs.rmSync(this.profile, {recursive: true, force: true});
        return;
      } catch (error) {
        if (attempt === 20) {
          throw error;
        }
        await new Promise((resolve) => setTimeout(resolve, 100));
      }
    }
  }

  // Lets pages download into `dir`; resolves the file names downloaded, one by one, as
  // `next()` is awaited.
  async downloads(dir) {
    await this.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: dir,
                                                    eventsEnabled: true});
    const names = new Map();
    const done = [];
    let wake = null;
    this.listeners.push((m) => {
      if (m.method === 'Browser.downloadWillBegin') {
        names.set(m.params.guid, m.params.suggestedFilename);
      } else if (m.method === 'Browser.downloadProgress' && m.params.state === 'completed') {
        done.push(names.get(m.params.guid));
        if (wake) {
          wake();
        }
      }
    });
    return {
      next: async () => {
        while (done.length === 0) {
          await new Promise((resolve) => { wake = resolve; });
        }
        return done.shift();
      },
    };
  }

  // A fresh tab that records every console error and uncaught exception of its page,
  // `size` ([width, height]) its viewport where given. `file` may end in an address (#...).
  async open(file, size = undefined) {
    const {targetId} = await this.send('Target.createTarget', {url: 'about:blank'});
    const {sessionId} = await this.send('Target.attachToTarget', {targetId, flatten: true});
    const errors = [];
    let loaded;
    const load = new Promise((resolve) => { loaded = resolve; });
    this.listeners.push((m) => {
      if (m.sessionId !== sessionId) {
        return;
      }
      if (m.method === 'Runtime.consoleAPICalled' && ['error', 'assert'].includes(m.params.type)) {
        errors.push(m.params.args.map((a) => a.value ?? a.description).join(' '));
      } else if (m.method === 'Runtime.exceptionThrown') {
        const d = m.params.exceptionDetails;
        errors.push(d.exception?.description ?? d.text);
      } else if (m.method === 'Log.entryAdded' && m.params.entry.level === 'error') {
        errors.push(m.params.entry.text);
      } else if (m.method === 'Page.loadEventFired') {
        loaded();
      }
    });
    for (const domain of ['Runtime', 'Log', 'Page']) {
      await this.send(`${domain}.enable`, {}, sessionId);
    }
    if (size) {
      await this.send('Emulation.setDeviceMetricsOverride',
                      {width: size[0], height: size[1], deviceScaleFactor: 1, mobile: false},
                      sessionId);
    }
    await this.send('Page.navigate', {url: 'file://' + file}, sessionId);
    await load;
    const send = (method, params) => this.send(method, params, sessionId);
    const keyCodes = {' ': ['Space', 32], ArrowLeft: ['ArrowLeft', 37], ArrowRight: ['ArrowRight', 39],
                      Home: ['Home', 36], End: ['End', 35], Enter: ['Enter', 13],
                      Escape: ['Escape', 27], '?': ['Slash', 191]};
    const page = {
      errors,
      evaluate: async (expression) => {
        const r = await send('Runtime.evaluate',
                             {expression, returnByValue: true, awaitPromise: true});
        if (r.exceptionDetails) {
          throw new Error(r.exceptionDetails.exception?.description ?? r.exceptionDetails.text);
        }
        return r.result.value;
      },
      // modifiers: 8 Shift, as the protocol counts them.
      mouse: (type, x, y, {clickCount = 1, modifiers = 0} = {}) =>
        send('Input.dispatchMouseEvent', {type, x, y, button: 'left', clickCount, modifiers}),
      wheel: (x, y, deltaY, modifiers = 0) =>
        send('Input.dispatchMouseEvent', {type: 'mouseWheel', x, y, deltaX: 0, deltaY, modifiers}),
      // A key pressed and let go, as a keyboard sends it (with its text, where it has one).
      key: async (key, modifiers = 0) => {
        const [code, keyCode] = keyCodes[key] ?? [key, key.toUpperCase().charCodeAt(0)];
        const text = key.length === 1 ? key : undefined;
        const common = {key, code, windowsVirtualKeyCode: keyCode, modifiers};
        await send('Input.dispatchKeyEvent', {type: text ? 'keyDown' : 'rawKeyDown', text, ...common});
        await send('Input.dispatchKeyEvent', {type: 'keyUp', ...common});
      },
      type: (text) => send('Input.insertText', {text}),
      // The files a user would choose in the file input `selector`.
      chooseFiles: async (selector, files) => {
        const {result} = await send('Runtime.evaluate',
                                    {expression: `document.querySelector(${JSON.stringify(selector)})`});
        await send('DOM.setFileInputFiles', {files, objectId: result.objectId});
      },
      screenshot: async (to) => {
        const {data} = await send('Page.captureScreenshot', {format: 'png'});
        fs.writeFileSync(to, Buffer.from(data, 'base64'));
      },
      close: () => this.send('Target.closeTarget', {targetId}),
    };
    // The page's answer to `expression`, which it gets as JSON.
    page.json = async (expression) =>
      JSON.parse(await page.evaluate(`JSON.stringify(${expression})`));
    page.click = async (x, y) => {
      await page.mouse('mouseMoved', x, y);
      await page.mouse('mousePressed', x, y);
      await page.mouse('mouseReleased', x, y);
    };
    // A click at the centre of the element `selector` picks.
    page.clickOn = async (selector) => {
      const [x, y] = await page.json(`(() => {
        const r = document.querySelector('${selector}').getBoundingClientRect();
        return [r.left + r.width / 2, r.top + r.height / 2];
      })()`);
      await page.click(x, y);
    };
    // The option `value` of the select `id` picked, as a user picks it.
    page.pick = (id, value) => page.evaluate(`(() => {
      const select = document.getElementById('${id}');
      select.value = '${value}';
      select.dispatchEvent(new Event('change'));
    })()`);
    // A page that builds itself once its data is unpacked says so by dropping data-loading;
    // one that fails on the way is said to, with its errors, not waited for.
    for (const began = Date.now(); ;) {
      const loading = await page.evaluate(
          `new Promise((done) => setTimeout(() => done(!document.body ||
             document.body.hasAttribute('data-loading')), 20))`);
      if (!loading) {
        return page;
      }
      if (errors.length > 0 || Date.now() - began > 60000) {
        await page.close();
        throw new Error(`${file}: the page was not built` +
                        (errors.length ? `: ${errors.join('; ')}` : ' within 60 s'));
      }
    }
  }
}

