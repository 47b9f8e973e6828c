// The lab in a real browser, from file://: a lab page opens without an error in its
// console and shows its run; dragging the light runs again (the robot's path changes);
// a broken world shows the loader's refusal (line, column, message) under the editor;
// and the automation hook's files equal those of the native controller, byte for byte.
// With SCREENSHOT, the page after the drag is left there.
//
//   node lab_page_test.mjs SITE_DIR NATIVE_BIN_DIR WORLDS_DIR [SCREENSHOT]
import assert from 'node:assert/strict';
import {spawn, spawnSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {after, before, test} from 'node:test';

const [site, nativeBin, worlds, shot] = process.argv.slice(2).map((p) => path.resolve(p));
if (!fs.existsSync(path.join(site, 'index.html'))) {
  console.log(`no lab site in ${site} (./pucksim lab makes it): skipped`);
  process.exit(77);
}

// Headless Chromium over its DevTools protocol on a pipe, as the run pages' test drives it.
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
class Browser {
  constructor() {
    this.profile = fs.mkdtempSync(path.join(os.tmpdir(), 'pucksim-browser-'));
    const args = ['--headless=new', '--disable-gpu', '--disable-quic', '--no-first-run',
                  '--disable-background-networking', '--disable-component-update',
                  '--disable-sync', '--hide-scrollbars', '--window-size=1500,1100',
                  `--user-data-dir=${this.profile}`, '--remote-debugging-pipe', 'about:blank'];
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
    const page = {
      errors,
      evaluate: async (expression) => {
        const r = await this.send('Runtime.evaluate',
                                  {expression, returnByValue: true, awaitPromise: true}, sessionId);
        if (r.exceptionDetails) {
          throw new Error(r.exceptionDetails.exception?.description ?? r.exceptionDetails.text);
        }
        return r.result.value;
      },
      mouse: (type, x, y) => this.send('Input.dispatchMouseEvent',
                                       {type, x, y, button: 'left', clickCount: 1}, sessionId),
      screenshot: async (to) => {
        const {data} = await this.send('Page.captureScreenshot', {format: 'png'}, sessionId);
        fs.writeFileSync(to, Buffer.from(data, 'base64'));
      },
      close: () => this.send('Target.closeTarget', {targetId}),
    };
    return page;
  }
}

let browser;
before(() => {
  browser = new Browser();
});
after(() => browser.close());

const until = async (page, expression, what, seconds = 60) => {
  for (let waited = 0; waited < seconds * 10; ++waited) {
    if (await page.evaluate(expression)) {
      return;
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error(`timed out waiting for ${what}`);
};

// The robot's path on the run page on show (its track, as the page's data has it).
// The run page's data, read by the page's own reader (it unpacks a long run's).
const pageData = `document.getElementById('run-page').contentWindow.pucksim.load()`;
const path_ = `${pageData}.then((data) => data.track.across.map((a, i) => [a, data.track.up[i]]))`;

test('a lab page runs, re-runs when its light is dragged, and shows a refusal', async () => {
  const page = await browser.open(path.join(site, 'vehicle_divisive.html'));
  await until(page, 'window.pucksimLab.runs >= 1', 'the first run');
  const before_ = await page.evaluate(path_);
  assert.ok(before_.length > 1000, 'the run page shows the whole track');
  assert.match(await page.evaluate(`document.getElementById('run-page').contentDocument
                                      .getElementById('summary').textContent`), /closest_m/);
  // The light, where the lab's arena draws it, dragged away up and to the right.
  const from = await page.evaluate(`(async () => {
    const c = document.getElementById('lab-arena').getBoundingClientRect();
    const d = await ${pageData};
    return {left: c.left, top: c.top, light: d.scene.lights[0]};
  })()`);
  const shipped = await page.evaluate(`document.getElementById('world').value`);
  const at = await page.evaluate('window.pucksimLab.pixelOf(' + JSON.stringify(from.light) + ')');
  const x = from.left + at[0];
  const y = from.top + at[1];
  await page.mouse('mousePressed', x, y);
  for (let k = 1; k <= 5; ++k) {
    await page.mouse('mouseMoved', x + 12 * k, y - 8 * k);
  }
  await page.mouse('mouseReleased', x + 60, y - 40);
  const runs = await page.evaluate('window.pucksimLab.runs');
  await until(page, `!window.pucksimLab.busy && window.pucksimLab.runs > ${runs - 1} &&
                     document.getElementById('world').value !== ${JSON.stringify(shipped)}`,
              'the run after the drag');
  await until(page, `!window.pucksimLab.busy`, 'the last run');
  await new Promise((resolve) => setTimeout(resolve, 500));
  const after_ = await page.evaluate(path_);
  assert.notDeepEqual(after_.slice(-1), before_.slice(-1), 'the robot ends elsewhere');
  // Only the light's location has changed in the text.
  const moved = await page.evaluate(`document.getElementById('world').value`);
  const light = /(PointLight \{\s*location )[^\n]*/;
  assert.notEqual(moved.match(light)[0], shipped.match(light)[0]);
  assert.equal(moved.replace(light, '$1'), shipped.replace(light, '$1'));
  if (shot) {
    await page.screenshot(shot);
  }
  // A world broken in the editor: the loader's message, with its line and column.
  await page.evaluate(`(() => {
    const w = document.getElementById('world');
    w.value = w.value.replace(/intensity [0-9.]+/, 'intensity x');
    w.dispatchEvent(new Event('input'));
  })()`);
  await until(page, `!document.getElementById('refusal').hidden`, 'the refusal');
  const refusal = await page.evaluate(`document.getElementById('refusal').textContent`);
  assert.match(refusal, /line \d+, column \d+: expected a value of PointLight\.intensity/);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('in a y-up world the start goes where it is dropped; a run overtaken is dropped', async () => {
  const page = await browser.open(path.join(site, 'vehicle_subtractive.html'));
  await until(page, 'window.pucksimLab.runs >= 1', 'the first run');
  const first = `(await ${pageData}).track`;
  const at = await page.evaluate(`(async () => {
    const c = document.getElementById('lab-arena').getBoundingClientRect();
    const t = ${first};
    const p = window.pucksimLab.pixelOf([t.across[0], t.up[0]]);
    return [c.left + p[0], c.top + p[1], c.left, c.top];
  })()`);
  await page.mouse('mousePressed', at[0], at[1]);
  await page.mouse('mouseMoved', at[0] + 20, at[1] - 15);
  await page.mouse('mouseReleased', at[0] + 40, at[1] - 30);
  await until(page, `!window.pucksimLab.busy && (async () => {
    const t = ${first};
    const p = window.pucksimLab.pixelOf([t.across[0], t.up[0]]);
    return Math.hypot(p[0] - ${at[0] + 40 - at[2]}, p[1] - ${at[1] - 30 - at[3]}) < 1;
  })()`, 'the run from the start dropped');
  assert.match(await page.evaluate(`document.getElementById('run-page').contentDocument
                                      .getElementById('summary').textContent`), /--start=/);
  // Two seeds one after the other: only the second run is shown.
  const runs = await page.evaluate('window.pucksimLab.runs');
  await page.evaluate(`(() => {
    const s = document.getElementById('seed');
    for (const v of ['41', '42']) {
      s.value = v;
      s.dispatchEvent(new Event('change'));
    }
  })()`);
  await until(page, `!window.pucksimLab.busy && window.pucksimLab.runs > ${runs}`, 'the last run');
  await new Promise((resolve) => setTimeout(resolve, 300));
  assert.equal(await page.evaluate('window.pucksimLab.runs'), runs + 1);
  assert.match(await page.evaluate(`document.getElementById('run-page').contentDocument
                                      .getElementById('summary').textContent`), /seed42/);
  assert.deepEqual(page.errors, []);
  await page.close();
});

// The hook against the native controller, run in a directory of its own with the world
// under the same name, so that even the track's header (which names the world) agrees.
function nativeRun(controller, world, seed, duration) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'pucksim-lab-'));
  fs.writeFileSync(path.join(dir, `${controller}.wbt`), world);
  const env = {PATH: process.env.PATH, PUCKSIM_WORLD: `${controller}.wbt`, PUCKSIM_TRACK: 'track.csv',
               PUCKSIM_SEED: String(seed), PUCKSIM_DURATION: String(duration)};
  const ran = spawnSync(path.join(nativeBin, controller), [], {cwd: dir, env, encoding: 'utf8'});
  assert.equal(ran.status, 0, ran.stderr);
  fs.writeFileSync(path.join(dir, 'trace.txt'), ran.stdout);
  const files = {};
  for (const name of fs.readdirSync(dir).filter((n) => n !== `${controller}.wbt`)) {
    files[name] = fs.readFileSync(path.join(dir, name), 'utf8');
  }
  fs.rmSync(dir, {recursive: true, force: true});
  return files;
}

test('the automation hook gives the native run\'s files', async () => {
  const page = await browser.open(path.join(site, 'index.html'));
  await page.close();
  const lab = await browser.open(path.join(site, 'arc_ratio.html'));
  for (const [controller, seed, duration] of [['arc_ratio', 3, 30], ['vehicle_crossed', 11, 20]]) {
    const world = fs.readFileSync(path.join(worlds, `${controller}.wbt`), 'utf8');
    const got = await lab.evaluate(`window.pucksimLab.run(${JSON.stringify({controller, seed, duration})})`);
    const want = nativeRun(controller, world, seed, duration);
    assert.deepEqual(Object.keys(got.files).sort(), Object.keys(want).sort());
    for (const name of Object.keys(want)) {
      assert.ok(got.files[name] === want[name], `${controller}: ${name} differs`);
    }
    assert.ok(got.wallMs > 0);
  }
  assert.deepEqual(lab.errors, []);
  await lab.close();
});
