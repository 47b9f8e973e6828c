// Every controller's WebAssembly build, run under Node as the lab runs it (a fresh
// instance, its settings as PUCKSIM_* variables, its files in memory), against the
// native program: on its shipped world, and on one changed (the light moved, or the
// robot where there is no light) with another seed and duration, and with a box pushed,
// the trace, the log and the track are the same, byte for byte; a refused world gives the
// same message; and the page's data made in that build equals the runner's. Exits 77 when
// the lab is not built.
//
//   node lab_node_test.mjs NATIVE_BIN_DIR LAB_BIN_DIR WORLDS_DIR
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import {createRequire} from 'node:module';
import os from 'node:os';
import path from 'node:path';
import {test} from 'node:test';
import vm from 'node:vm';
import zlib from 'node:zlib';
import {fileURLToPath} from 'node:url';

const [nativeBin, labBin, worlds] = process.argv.slice(2).map((p) => path.resolve(p));
if (!fs.existsSync(path.join(labBin, 'page_data.js'))) {
  console.log(`no lab built in ${labBin} (./pucksim lab builds it): skipped`);
  process.exit(77);
}
const here = path.dirname(fileURLToPath(import.meta.url));
vm.runInThisContext(fs.readFileSync(path.join(here, '../../web/site/program.js'), 'utf8'));
const require = createRequire(import.meta.url);

const listed = spawnSync(path.join(nativeBin, 'pucksim-runner'), ['list'], {encoding: 'utf8'});
const controllers = listed.stdout.split('\n').filter((l) => l).map((l) => l.split(/\s+/)[0]);

// The world's first point light moved 0.1 m along x; without one, the robot moved 0.05 m.
function changed(world) {
  const light = /(\bPointLight\s*\{[^{}]*?\blocation\s+)([-0-9.eE]+)/;
  if (light.test(world)) {
    return world.replace(light, (_, head, x) => head + String(Number(x) + 0.1));
  }
  const robot = /(\bE-puck\s*\{[^{}]*?\btranslation\s+)([-0-9.eE]+)/;
  assert.match(world, robot);
  return world.replace(robot, (_, head, x) => head + String(Number(x) + 0.05));
}

function settings(controller, seed, duration) {
  const env = {PUCKSIM_WORLD: `${controller}.wbt`, PUCKSIM_TRACK: 'track.csv',
               PUCKSIM_DEVICES: 'devices.csv'};
  if (seed !== undefined) {
    env.PUCKSIM_SEED = String(seed);
    env.PUCKSIM_DURATION = String(duration);
  }
  return env;
}

// In a directory of its own, the world under the same name as in memory.
function nativeRun(controller, world, env) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'pucksim-lab-'));
  fs.writeFileSync(path.join(dir, `${controller}.wbt`), world);
  const ran = spawnSync(path.join(nativeBin, controller), [], {
    cwd: dir, env: {PATH: process.env.PATH, ...env}, encoding: 'utf8',
  });
  assert.equal(ran.status, 0, ran.stderr);
  const files = {'trace.txt': ran.stdout};
  for (const name of fs.readdirSync(dir).filter((n) => n !== `${controller}.wbt`)) {
    files[name] = fs.readFileSync(path.join(dir, name), 'utf8');
  }
  fs.rmSync(dir, {recursive: true, force: true});
  return {files, stderr: ran.stderr};
}

async function wasmRun(controller, world, env) {
  const factory = require(path.join(labBin, `${controller}.js`));
  const ran = await globalThis.runProgram(factory, {
    env, files: {[`/run/${controller}.wbt`]: world}, cwd: '/run', collect: '/run',
  });
  assert.equal(ran.status, 0, ran.stderr);
  delete ran.files[`${controller}.wbt`];
  return {files: {'trace.txt': ran.stdout, ...ran.files}, stderr: ran.stderr};
}

for (const controller of controllers) {
  test(`${controller}: the same files in the browser's build as natively`, async () => {
    const shipped = fs.readFileSync(path.join(worlds, `${controller}.wbt`), 'utf8');
    const traces = [];
    for (const [what, world, env] of [['shipped', shipped, settings(controller)],
                                      ['changed', changed(shipped), settings(controller, 7, 20)]]) {
      const want = nativeRun(controller, world, env);
      traces.push(want.files['track.csv']);
      const got = await wasmRun(controller, world, env);
      assert.deepEqual(Object.keys(got.files).sort(), Object.keys(want.files).sort(), what);
      assert.ok(Object.keys(want.files).length >= 3, `${what}: a trace, a log and a track`);
      for (const name of Object.keys(want.files)) {
        assert.ok(got.files[name] === want.files[name], `${what} world: ${name} differs`);
      }
      assert.equal(got.stderr, want.stderr, `${what} world: the messages`);
    }
    assert.notEqual(traces[0], traces[1], 'the changed world makes another run');
  });
}

// Enki, which pushes what can be pushed, is built from its source for the browser.
test('a box pushed on the way: the same files as natively', async () => {
  const shipped = fs.readFileSync(path.join(worlds, 'vehicle_divisive.wbt'), 'utf8');
  const world = shipped.replace('PointLight {',
                                'WoodenBox {\n  translation 0.2 0.03 0.05\n  size 0.1 0.1 0.1\n' +
                                '  mass 0.2\n}\nPointLight {');
  const env = settings('vehicle_divisive');
  const want = nativeRun('vehicle_divisive', world, env);
  assert.notEqual(want.files['track.csv'], nativeRun('vehicle_divisive', shipped, env).files['track.csv'],
                  'the box is in the way');
  const got = await wasmRun('vehicle_divisive', world, env);
  for (const name of Object.keys(want.files)) {
    assert.ok(got.files[name] === want.files[name], `${name} differs`);
  }
});

test('a refused world: the same message and status as natively', async () => {
  const world = fs.readFileSync(path.join(worlds, 'line_counts.wbt'), 'utf8')
                    .replace(/basicTimeStep \d+/, 'basicTimeStep 0');
  const env = settings('line_counts');
  const factory = require(path.join(labBin, 'line_counts.js'));
  const got = await globalThis.runProgram(factory, {
    env, files: {'/run/line_counts.wbt': world}, cwd: '/run',
  });
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'pucksim-lab-'));
  fs.writeFileSync(path.join(dir, 'line_counts.wbt'), world);
  const want = spawnSync(path.join(nativeBin, 'line_counts'), [],
                         {cwd: dir, env: {PATH: process.env.PATH, ...env}, encoding: 'utf8'});
  fs.rmSync(dir, {recursive: true, force: true});
  assert.equal(got.status, 2);
  assert.equal(got.status, want.status);
  assert.equal(got.stderr, want.stderr);
});

// The page's data as the lab makes it (the runner's code in the browser's build, over the
// run's files) against the runner's own page of the same run: the same arena, charts,
// captions, times, trace and summary, but for what only says where and how fast it ran.
function pageData(html) {
  const element = (id) => new RegExp(`<script id="${id}" type="[^"]*">([\\s\\S]*?)</script>`).exec(html)[1];
  const data = JSON.parse(element('page-data'));
  data.summary = data.summary.filter(([name]) => !['world', 'wall time', 'repeat'].includes(name));
  const bulk = element('page-bulk').trim();
  return {data, bulk: bulk ? JSON.parse(zlib.gunzipSync(Buffer.from(bulk, 'base64')).toString()) : null};
}

// Equal, but that a number may differ in its last bits (of 1 or of itself): the picture's
// geometry (the sensors' axes) takes sines and cosines from the C library, and glibc's and
// the web build's differ there. The three files of a run do not differ at all (above).
function assertAlike(got, want, where) {
  if (typeof want === 'number' && typeof got === 'number') {
    assert.ok(Math.abs(got - want) <= 4 * Number.EPSILON * Math.max(Math.abs(got), Math.abs(want), 1),
              `${where}: ${got} against ${want}`);
  } else if (want !== null && typeof want === 'object') {
    assert.equal(typeof got, 'object', where);
    assert.deepEqual(Object.keys(got ?? {}), Object.keys(want), where);
    for (const key of Object.keys(want)) {
      assertAlike(got[key], want[key], `${where}/${key}`);
    }
  } else {
    assert.equal(got, want, where);
  }
}

for (const [controller, seed, duration] of [['vehicle_divisive', 5, 20], ['arc_estimate', 2, 30]]) {
  test(`${controller}: the lab's page data equals the runner's`, async () => {
    const root = path.dirname(worlds);
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'pucksim-lab-'));
    const made = spawnSync(path.join(nativeBin, 'pucksim-runner'),
                           ['run', controller, '--no-png', '--out', dir, '--seed', String(seed),
                            '--duration', String(duration)], {encoding: 'utf8'});
    assert.equal(made.status, 0, made.stderr);
    const files = {[`/run/${controller}.wbt`]: fs.readFileSync(path.join(worlds, `${controller}.wbt`), 'utf8')};
    for (const name of fs.readdirSync(dir).filter((n) => n !== 'index.html')) {
      files[`/run/${name}`] = fs.readFileSync(path.join(dir, name), 'utf8');
    }
    for (const name of fs.readdirSync(path.join(root, 'runner/share'))) {
      files[`/lab/share/pucksim/${name}`] = fs.readFileSync(path.join(root, 'runner/share', name), 'utf8');
    }
    for (const name of ['uPlot.iife.min.js', 'uPlot.min.css']) {
      files[`/lab/share/pucksim/uplot/${name}`] =
          fs.readFileSync(path.join(root, 'node_modules/uplot/dist', name), 'utf8');
    }
    const got = await globalThis.runProgram(require(path.join(labBin, 'page_data.js')), {
      args: [controller, `${controller}.wbt`, String(seed), '', String(duration), '0', ''],
      files, cwd: '/run', read: ['/run/index.html'],
      setUp: (m) => {
        m.FS.mkdirTree('/lab/bin');
        m.FS.writeFile('/lab/bin/page_data', '');
        m.FS.symlink('/lab/bin/page_data', '/proc/self/exe');
      },
    });
    assert.equal(got.status, 0, got.stderr);
    const want = fs.readFileSync(path.join(dir, 'index.html'), 'utf8');
    fs.rmSync(dir, {recursive: true, force: true});
    assertAlike(pageData(got.files['/run/index.html']), pageData(want), 'page data');
  });
}
