// The page where a Python controller is written and run, in a real browser from file://
// with no network: it opens and shows the template's run, and in an experiment's world
// from that experiment's page; the hook's run of each Python example gives the native
// files byte for byte; a traceback marks its line in the editor and the page before as
// stale; a controller that loops without stepping is ended by the stop button; the project
// saved runs natively as it is, and loads back, as its .zip and as its folder (a file that
// is no project refused). With SCREENSHOT, the page after the traceback is left there.
//
//   node lab_write_test.mjs SITE_DIR NATIVE_BIN_DIR CHECKOUT [SCREENSHOT]
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import {createRequire} from 'node:module';
import os from 'node:os';
import path from 'node:path';
import {after, before, test} from 'node:test';

import {Browser} from '../page/browser.mjs';

const [site, nativeBin, root, shot] = process.argv.slice(2).map((p) => path.resolve(p));
if (!fs.existsSync(path.join(site, 'write.html'))) {
  console.log(`no lab site in ${site} (./pucksim lab makes it): skipped`);
  process.exit(77);
}
const fflate = createRequire(import.meta.url)(path.join(root, 'node_modules/fflate'));

let browser;
const scratch = [];
before(() => {
  browser = new Browser({offline: true});
});
after(async () => {
  await browser.close();
  scratch.forEach((dir) => fs.rmSync(dir, {recursive: true, force: true}));
});
const tmp = () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'pucksim-lab-write-'));
  scratch.push(dir);
  return dir;
};

// A ceiling, not a pause: a loaded machine (the whole test command at once) may take minutes.
const until = async (page, expression, what, seconds = 180) => {
  for (let waited = 0; waited < seconds * 10; ++waited) {
    if (await page.evaluate(expression)) {
      return;
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error(`timed out waiting for ${what}: ${await page.evaluate(
      `document.getElementById('status').textContent`)}`);
};

const text = (page, id) => page.evaluate(`document.getElementById('${id}').textContent`);

async function click(page, selector) {
  const [x, y] = await page.evaluate(`(() => {
    const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
    return [r.left + r.width / 2, r.top + r.height / 2];
  })()`);
  await page.mouse('mousePressed', x, y);
  await page.mouse('mouseReleased', x, y);
}

// The controller's text replaced as a user would: the editor clicked, all selected, typed.
async function write(page, source) {
  await click(page, '#source');
  await page.key('a', 2);
  await page.type(source);
}

function nativeRun(args) {
  const out = tmp();
  const ran = spawnSync(path.join(nativeBin, 'pucksim-runner'), ['run', ...args, '--no-png', '--out', out],
                        {encoding: 'utf8'});
  assert.equal(ran.status, 0, ran.stderr);
  const files = {};
  for (const name of fs.readdirSync(out).filter((n) => !['index.html', 'arena.m'].includes(n))) {
    files[name] = fs.readFileSync(path.join(out, name), 'utf8');
  }
  return files;
}

let page;
test('the page opens from file:// with no network and shows the template\'s run', async () => {
  page = await browser.open(path.join(site, 'write.html'));
  await until(page, 'window.pucksimLab.runs >= 1', 'the first run');
  assert.match(await page.evaluate(`document.getElementById('run-page').contentDocument
                                      .getElementById('summary').textContent`), /my_controller/);
  assert.deepEqual(page.errors, []);
});

// An experiment's "write your own": its world, the robot's controller renamed, the template run.
test('an experiment\'s page leads to the page in its world', async () => {
  const lab = await browser.open(path.join(site, 'vehicle_divisive.html'));
  const href = await lab.evaluate(`document.getElementById('write-own').href`);
  await lab.close();
  assert.match(href, /write\.html#world=vehicle_divisive$/);
  const own = await browser.open(path.join(site, 'write.html') + '#world=vehicle_divisive');
  await until(own, 'window.pucksimLab.runs >= 1', 'the run in the experiment\'s world');
  const world = await own.evaluate(`document.getElementById('world').value`);
  const shipped = fs.readFileSync(path.join(root, 'worlds', 'vehicle_divisive.wbt'), 'utf8');
  assert.equal(world, shipped.replace(/controller "vehicle_divisive"/, 'controller "my_controller"'));
  assert.deepEqual(own.errors, []);
  await own.close();
});

test('the hook runs each Python example as ./pucksim run does, byte for byte', async () => {
  const examples = path.join(root, 'examples');
  let compared = 0;
  for (const example of fs.readdirSync(examples)) {
    const controllers = path.join(examples, example, 'controllers');
    for (const name of fs.existsSync(controllers) ? fs.readdirSync(controllers) : []) {
      const script = path.join(controllers, name, `${name}.py`);
      if (!fs.existsSync(script)) {
        continue;
      }
      const worlds = path.join(examples, example, 'worlds');
      const worldName = fs.readdirSync(worlds).find(
          (w) => fs.readFileSync(path.join(worlds, w), 'utf8').includes(`controller "${name}"`));
      const world = fs.readFileSync(path.join(worlds, worldName), 'utf8');
      const source = fs.readFileSync(script, 'utf8');
      // The project where the native run finds it, so that the track's header is the same.
      const want = nativeRun([script, '--world', path.join(worlds, worldName), '--seed', '4',
                              '--duration', '30']);
      const got = await page.evaluate(`window.pucksimLab.run(${JSON.stringify({
        source, world, seed: 4, duration: 30, project: path.join(examples, example), worldName})})`);
      assert.equal(got.status, 0, got.stderr);
      assert.deepEqual(Object.keys(got.files).sort(), Object.keys(want).sort());
      for (const file of Object.keys(want)) {
        assert.ok(got.files[file] === want[file], `${name}: ${file} differs`);
      }
      compared++;
    }
  }
  assert.ok(compared >= 1, 'a Python example compared');
});

test('a traceback marks its line in the editor, and the page before as stale', async () => {
  const runs = await page.evaluate('window.pucksimLab.runs');
  await write(page, 'from controller import Robot\n\nrobot = Robot()\nps = robot.getDevice("ps9")\n' +
                    'ps.enable(32)\n');
  await page.key('Enter', 2);
  await until(page, `!document.getElementById('refusal').hidden`, 'the traceback');
  const shown = await text(page, 'refusal');
  assert.match(shown, /my_controller\/controllers\/my_controller\/my_controller\.py", line 5/);
  assert.match(shown, /AttributeError: 'NoneType' object has no attribute 'enable'/);
  assert.match(shown, /no device of that name/, 'the library\'s word on the device it lacks');
  assert.equal(await page.evaluate(`document.querySelector('#gutter .error').textContent`), '5');
  assert.equal(await page.evaluate(`document.querySelector('#gutter .warning').textContent`), '4',
               'the line that asked for the device');
  const caret = await page.evaluate(`(() => {
    const s = document.getElementById('source');
    return s.value.slice(0, s.selectionStart).split('\\n').length;
  })()`);
  assert.equal(caret, 5, 'the caret on the line');
  assert.equal(await page.evaluate(`document.getElementById('stale').hidden`), false);
  assert.match(await text(page, 'stale'), /run before/);
  assert.equal(await page.evaluate('window.pucksimLab.runs'), runs, 'the page is the one before');
  if (shot) {
    await page.screenshot(shot);
  }
});

test('a controller that loops without stepping is ended by the stop button', async () => {
  await write(page, 'from controller import Robot\n\nrobot = Robot()\nwhile True:\n    pass\n');
  await click(page, '#run');
  await until(page, `!document.getElementById('stop').disabled`, 'the run going');
  await new Promise((resolve) => setTimeout(resolve, 500));
  assert.equal(await text(page, 'status'), 'running');
  await click(page, '#stop');
  await until(page, `document.getElementById('status').textContent === 'stopped'`, 'the stop');
  assert.match(await text(page, 'stale'), /stopped before its end/);
  // The next run goes at once, in the spare worker.
  const runs = await page.evaluate('window.pucksimLab.runs');
  await page.evaluate(`(() => {
    const s = document.getElementById('start-from');
    s.value = '0';
    s.dispatchEvent(new Event('change'));
  })()`);
  await until(page, `window.pucksimLab.runs > ${runs}`, 'the run after the stop');
  assert.equal(await page.evaluate(`document.getElementById('stale').hidden`), true);
});

test('the project saved runs natively as it is, and loads back', async () => {
  const dir = tmp();
  const downloads = await browser.downloads(dir);
  const source = (await page.evaluate(`document.getElementById('source').value`))
                     .replace('TIME_STEP = 32', 'TIME_STEP = 64');
  await write(page, source);
  await click(page, '#save');
  const zip = await downloads.next();
  assert.equal(zip, 'my_controller.zip');
  const files = Object.fromEntries(Object.entries(
      fflate.unzipSync(new Uint8Array(fs.readFileSync(path.join(dir, zip))))).filter(([n]) => !n.endsWith('/')));
  assert.deepEqual(Object.keys(files).sort(), ['my_controller/controllers/my_controller/my_controller.py',
                                               'my_controller/worlds/my_controller.wbt']);
  for (const [name, bytes] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(dir, name)), {recursive: true});
    fs.writeFileSync(path.join(dir, name), bytes);
  }
  assert.equal(fs.readFileSync(path.join(dir, 'my_controller/controllers/my_controller/my_controller.py'),
                               'utf8'), source);
  // Found as the simulator finds a project's controller: by the world's robot.
  const want = nativeRun(['--world', path.join(dir, 'my_controller/worlds/my_controller.wbt'),
                          '--seed', '2', '--duration', '10']);
  const world = await page.evaluate(`document.getElementById('world').value`);
  const got = await page.evaluate(`window.pucksimLab.run(${JSON.stringify({
    source, world, seed: 2, duration: 10, project: path.join(dir, 'my_controller')})})`);
  for (const file of ['trace.txt', 'track.csv', 'devices.csv']) {
    assert.ok(got.files[file] === want[file], `${file} differs`);
  }
  // Loaded back in a fresh page: the same controller and world, run.
  const fresh = await browser.open(path.join(site, 'write.html'));
  await until(fresh, 'window.pucksimLab.runs >= 1', 'the fresh page\'s first run');
  await fresh.chooseFiles('#load-zip', [path.join(dir, zip)]);
  await until(fresh, `document.getElementById('source').value.includes('TIME_STEP = 64') &&
                      window.pucksimLab.runs >= 2`, 'the project loaded and run');
  assert.equal(await fresh.evaluate(`document.getElementById('world').value`), world);
  // The folder itself, as a user picks it.
  await fresh.evaluate(`document.getElementById('source').value = ''`);
  await fresh.chooseFiles('#load', [path.join(dir, 'my_controller')]);
  await until(fresh, `document.getElementById('source').value.includes('TIME_STEP = 64')`,
              'the project folder loaded');
  // A file that is no zip: said so, the page as it was.
  const broken = path.join(dir, 'broken.zip');
  fs.writeFileSync(broken, 'not a zip');
  await fresh.chooseFiles('#load-zip', [broken]);
  await until(fresh, `/cannot read broken\.zip: .*expected a project folder or its \.zip/
                        .test(document.getElementById('refusal').textContent)`, 'the refusal of the file');
  assert.ok((await fresh.evaluate(`document.getElementById('source').value`)).includes('TIME_STEP = 64'));
  assert.deepEqual(fresh.errors, []);
  await fresh.close();
  assert.deepEqual(page.errors, []);
  await page.close();
});
