// The lab in a real browser, from file://: a lab page opens without an error in its
// console and shows its run; dragging the light runs again (the robot's path changes);
// a broken world shows the loader's refusal (line, column, message) under the editor;
// and the automation hook's files equal those of the native controller, byte for byte.
// With SCREENSHOT, the page after the drag is left there.
//
//   node lab_page_test.mjs SITE_DIR NATIVE_BIN_DIR WORLDS_DIR [SCREENSHOT]
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {after, before, test} from 'node:test';

import {Browser} from '../page/browser.mjs';

const [site, nativeBin, worlds, shot] = process.argv.slice(2).map((p) => path.resolve(p));
if (!fs.existsSync(path.join(site, 'index.html'))) {
  console.log(`no lab site in ${site} (./pucksim lab makes it): skipped`);
  process.exit(77);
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

// What the world holds that is not modelled: named on the run page, refused with the strict
// box ticked (the refusal's list under the editor), as by the hook's strict.
test('a world not modelled is named on the run page and refused when strict', async () => {
  const page = await browser.open(path.join(site, 'vehicle_crossed.html'));
  await until(page, 'window.pucksimLab.runs >= 1', 'the first run');
  const note = `document.getElementById('run-page').contentDocument.getElementById('not-modelled')`;
  assert.equal(await page.evaluate(`${note}.hidden`), true, 'the shipped world: no note');
  const edit = (strict) => page.evaluate(`(() => {
    const w = document.getElementById('world');
    if (!w.value.includes('MyOwnWall')) {
      w.value += 'MyOwnWall { }\\n';
    }
    const box = document.getElementById('strict');
    box.checked = ${strict};
    box.dispatchEvent(new Event('change'));
  })()`);
  const runs = await page.evaluate('window.pucksimLab.runs');
  await edit(false);
  await until(page, `!window.pucksimLab.busy && window.pucksimLab.runs > ${runs} &&
                     !${note}.hidden`, 'the run of the edited world');
  assert.match(await page.evaluate(`${note}.textContent`),
               /MyOwnWall \(line \d+\) is not modelled: robots pass through it/);
  await edit(true);
  await until(page, `!document.getElementById('refusal').hidden`, 'the refusal');
  assert.match(await page.evaluate(`document.getElementById('status').textContent`), /status 2/);
  assert.match(await page.evaluate(`document.getElementById('refusal').textContent`),
               /holds 1 thing pucksim does not model, and PUCKSIM_STRICT=1 refuses such a world:\n\s*MyOwnWall \(line \d+\)/);
  const hooked = await page.evaluate(`window.pucksimLab.run({controller: 'vehicle_crossed',
    world: document.getElementById('world').value, duration: 1, strict: true})`);
  assert.equal(hooked.status, 2);
  assert.match(hooked.stderr, /PUCKSIM_STRICT=1 refuses such a world/);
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

// What a student sees beside a run: the seed -1 drew, named by the page's repeat command;
// a start dropped into a wall refused in the page's words, the run page before marked as
// stale; a duration past the lab's bound refused with the bound; a long run's progress.
test('a drawn seed, a refused start and a long run, as the page says them', async () => {
  const page = await browser.open(path.join(site, 'vehicle_divisive.html'));
  await until(page, 'window.pucksimLab.runs >= 1', 'the first run');
  const setValue = (id, value) => page.evaluate(`(() => {
    const s = document.getElementById('${id}');
    s.value = '${value}';
    s.dispatchEvent(new Event('change'));
  })()`);
  const summary = `document.getElementById('run-page').contentDocument.getElementById('summary').textContent`;
  let runs = await page.evaluate('window.pucksimLab.runs');
  await setValue('seed', '-1');
  await until(page, `!window.pucksimLab.busy && window.pucksimLab.runs > ${runs}`, 'the run of seed -1');
  const drew = /seed -1 drew (\d+); seed \1 repeats this run/.exec(await page.evaluate(
      `document.getElementById('status').textContent`));
  assert.ok(drew, 'the status names the seed drawn');
  const shown = await page.evaluate(summary);
  assert.match(shown, new RegExp(`seed${drew[1]}`));
  assert.match(shown, new RegExp(`--seed ${drew[1]}`));

  // The robot dropped on the arena's wall.
  const at = await page.evaluate(`(async () => {
    const c = document.getElementById('lab-arena').getBoundingClientRect();
    const d = await ${pageData};
    const wall = d.scene.walls[0][0];
    const t = d.track;
    const from = window.pucksimLab.pixelOf([t.across[0], t.up[0]]);
    const to = window.pucksimLab.pixelOf(wall);
    return [c.left + from[0], c.top + from[1], c.left + to[0], c.top + to[1]];
  })()`);
  await page.mouse('mousePressed', at[0], at[1]);
  await page.mouse('mouseMoved', (at[0] + at[2]) / 2, (at[1] + at[3]) / 2);
  await page.mouse('mouseReleased', at[2], at[3]);
  await until(page, `!document.getElementById('refusal').hidden`, 'the refusal of the start');
  const refusal = await page.evaluate(`document.getElementById('refusal').textContent`);
  assert.match(refusal, /the robot dropped at \([-0-9.]+, [-0-9.]+\), heading [-0-9.]+ rad: inside a wall/);
  assert.doesNotMatch(refusal, /PUCKSIM_/);
  assert.equal(await page.evaluate(`document.getElementById('stale').hidden`), false);
  assert.match(await page.evaluate(`document.getElementById('stale').textContent`), /run before/);

  assert.match(await page.evaluate(`document.getElementById('duration-bound').textContent`), /3600 s/);
  await setValue('duration', '3601');
  await until(page, `/at most 3600 s/.test(document.getElementById('refusal').textContent)`,
              'the bound');
  // An hour, from the shipped start: its simulated time shown as it goes, then its page.
  await page.evaluate(`document.getElementById('reset').click()`);
  await until(page, '!window.pucksimLab.busy', 'the shipped world again');
  runs = await page.evaluate('window.pucksimLab.runs');
  await setValue('duration', '3600');
  const seen = new Set();
  while ((await page.evaluate('window.pucksimLab.runs')) <= runs) {
    seen.add(await page.evaluate(`document.getElementById('status').textContent`));
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  assert.ok([...seen].some((s) => /^running: \d+ s simulated of 3600 s$/.test(s)), [...seen].join('; '));
  assert.equal(await page.evaluate(`document.getElementById('stale').hidden`), true);
  assert.match(await page.evaluate(summary), /3600\.000 s/);
  assert.deepEqual(page.errors, []);
  await page.close();
});

// The hook against the native controller, run in a directory of its own with the world
// under the same name, so that even the track's header (which names the world) agrees.
function nativeRun(controller, world, seed, duration) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'pucksim-lab-'));
  fs.writeFileSync(path.join(dir, `${controller}.wbt`), world);
  const env = {PATH: process.env.PATH, PUCKSIM_WORLD: `${controller}.wbt`, PUCKSIM_TRACK: 'track.csv',
               PUCKSIM_DEVICES: 'devices.csv', PUCKSIM_SEED: String(seed),
               PUCKSIM_DURATION: String(duration)};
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
