// Python controllers as the lab runs them (the interpreter from npm, the `controller`
// package as it is, its calls reaching the lab's build of the library), under Node,
// against `./pucksim run FILE.py --world W`: the examples on their worlds and on one
// changed, the trace, the track and the devices' file byte for byte; values crossing
// the bridge as ctypes hands them over natively; a traceback and an exit status as
// python3 gives them; a world refused before the script's first line. Exits 77 when the
// lab is not built.
//
//   node lab_python_test.mjs NATIVE_BIN_DIR LAB_BIN_DIR CHECKOUT
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import {createRequire} from 'node:module';
import os from 'node:os';
import path from 'node:path';
import {after, before, test} from 'node:test';
import vm from 'node:vm';
import {fileURLToPath} from 'node:url';

const [nativeBin, labBin, root] = process.argv.slice(2).map((p) => path.resolve(p));
if (!fs.existsSync(path.join(labBin, 'controller_library.js'))) {
  console.log(`no lab built in ${labBin} (./pucksim lab builds it): skipped`);
  process.exit(77);
}
const here = path.dirname(fileURLToPath(import.meta.url));
for (const file of ['program.js', 'python_run.js']) {
  vm.runInThisContext(fs.readFileSync(path.join(here, '../../web/site', file), 'utf8'));
}
const require = createRequire(import.meta.url);
const library = require(path.join(labBin, 'controller_library.js'));

let pyodide;
const scratch = [];
before(async () => {
  const {loadPyodide} = require(path.join(root, 'node_modules/pyodide/pyodide.js'));
  pyodide = await loadPyodide({indexURL: path.join(root, 'node_modules/pyodide/')});
  const files = {};
  for (const name of fs.readdirSync(path.join(root, 'python/controller'))) {
    if (name.endsWith('.py')) {
      files[name] = fs.readFileSync(path.join(root, 'python/controller', name), 'utf8');
    }
  }
  globalThis.installPythonPackage(pyodide, files);
});
after(() => scratch.forEach((dir) => fs.rmSync(dir, {recursive: true, force: true})));

// A project folder as ./pucksim lays it out, in a directory of its own.
function project(name, source, world) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'pucksim-lab-python-'));
  scratch.push(dir);
  fs.mkdirSync(path.join(dir, 'worlds'));
  fs.mkdirSync(path.join(dir, 'controllers', name), {recursive: true});
  fs.writeFileSync(path.join(dir, 'worlds', `${name}.wbt`), world);
  fs.writeFileSync(path.join(dir, 'controllers', name, `${name}.py`), source);
  return dir;
}

function nativeRun(dir, name, {seed, duration}) {
  const out = path.join(dir, 'run');
  const args = ['run', path.join(dir, 'controllers', name, `${name}.py`),
                '--world', path.join(dir, 'worlds', `${name}.wbt`), '--no-png', '--out', out];
  if (seed !== undefined) {
    args.push('--seed', String(seed), '--duration', String(duration));
  }
  const ran = spawnSync(path.join(nativeBin, 'pucksim-runner'), args, {encoding: 'utf8'});
  const files = {};
  for (const file of fs.existsSync(out) ? fs.readdirSync(out) : []) {
    if (!['index.html', 'arena.m', 'arena.png'].includes(file)) {
      files[file] = fs.readFileSync(path.join(out, file), 'utf8');
    }
  }
  return {status: ran.status, stderr: ran.stderr, files};
}

// As the lab's worker runs it, with the project where the native run found it.
async function labRun(dir, name, source, world, {seed, duration}) {
  const worldPath = path.join(dir, 'worlds', `${name}.wbt`);
  const env = {PUCKSIM_WORLD: worldPath, PUCKSIM_TRACK: 'track.csv', PUCKSIM_DEVICES: 'devices.csv',
               PUCKSIM_FRAMES: 'frames.csv', PUCKSIM_CONTROLLER: name};
  if (seed !== undefined) {
    env.PUCKSIM_SEED = String(seed);
    env.PUCKSIM_DURATION = String(duration);
  }
  const ran = await globalThis.runPython(pyodide, library, {
    source, scriptPath: path.join(dir, 'controllers', name, `${name}.py`), worldPath, world, env,
    cwd: '/run',
  });
  return {...ran, files: globalThis.keptRunFiles({'trace.txt': ran.stdout, ...ran.files})};
}

const examples = [];
for (const example of fs.readdirSync(path.join(root, 'examples'))) {
  const controllers = path.join(root, 'examples', example, 'controllers');
  for (const name of fs.existsSync(controllers) ? fs.readdirSync(controllers) : []) {
    const script = path.join(controllers, name, `${name}.py`);
    if (fs.existsSync(script)) {
      const worlds = path.join(root, 'examples', example, 'worlds');
      const world = fs.readdirSync(worlds).map((w) => fs.readFileSync(path.join(worlds, w), 'utf8'))
          .find((text) => text.includes(`controller "${name}"`));
      examples.push({name, source: fs.readFileSync(script, 'utf8'), world});
    }
  }
}

// The robot moved 0.1 m along x.
const moved = (world) => world.replace(/(\bE-puck\s*\{[^{}]*?\btranslation\s+)([-0-9.eE]+)/,
                                       (_, head, x) => head + String(Number(x) + 0.1));

test('there is a Python example to compare', () => {
  assert.ok(examples.length >= 1);
});

for (const {name, source, world} of examples) {
  for (const [what, text, settings] of [['its world', world, {}],
                                        ['the robot moved, seed 5, 20 s', moved(world),
                                         {seed: 5, duration: 20}]]) {
    test(`${name} in ${what}: the lab's files are the native run's, byte for byte`, async () => {
      const dir = project(name, source, text);
      const want = nativeRun(dir, name, settings);
      assert.equal(want.status, 0, want.stderr);
      const got = await labRun(dir, name, source, text, settings);
      assert.equal(got.status, 0, got.stderr);
      assert.deepEqual(Object.keys(got.files).sort(), Object.keys(want.files).sort());
      assert.ok(want.files['track.csv'].split('\n').length > 100, 'a whole track');
      for (const file of Object.keys(want.files)) {
        assert.ok(got.files[file] === want.files[file], `${file} differs`);
      }
    });
  }
}

const avoidWorld = examples[0].world;
const script = (name, body) => ({name, source: `from controller import Robot\n${body}`});

// Each case a script whose output and status, with its path written as NAME.py, are the
// same in the lab as natively.
const cases = [
  // What ctypes makes of each kind of value: a whole double stays a float, a bool a bool,
  // texts str, three values a list of floats, a missing device None with the library's
  // message, a lookup table, a text freed after reading.
  script('values', `import math
robot = Robot()
ps = robot.getDevice("ps0")
ps.enable(32)
gps = robot.getDevice("gps")
print(repr(robot.getBasicTimeStep()), repr(robot.getSupervisor()), repr(robot.getName()))
print(repr(robot.getDevice("no such device")), repr(ps.getLookupTable()[:6]))
robot.step(32)
print(repr(ps.getValue() > 0), repr(robot.getTime()), type(ps.getMaxValue()).__name__)
left = robot.getDevice("left wheel motor")
left.setPosition(math.inf)
left.setVelocity(2)
print(repr(left.getVelocity()), repr(left.getMaxVelocity()), repr(left.getTargetPosition()))
led = robot.getDevice("led0")
led.set(1)
print(repr(led.get()), robot.getNumberOfDevices(), repr(robot.getModel()))
print(repr(robot.getDevice("left wheel sensor").getType()))
camera = robot.getDevice("camera")
camera.enable(32)
robot.step(32)
print(len(camera.getImage()), camera.getImage()[:12], camera.getImageArray()[3][2])
`),
  // An exception: the traceback to its line, status 1; the run's files still written.
  script('fails', `robot = Robot()
robot.step(32)

def drive(motor):
    motor.setVelocity(1.0)

drive(robot.getDevice("left wheel mtor"))
`),
  script('syntax', `robot = Robot(\nwhile True:\n    pass\n`),
  script('exits', `import sys\nrobot = Robot()\nrobot.step(32)\nprint("bye")\nsys.exit(3)\n`),
];

for (const {name, source} of cases) {
  test(`${name}: the same output, messages and status as python3`, async () => {
    const world = avoidWorld.replace(/controller "[^"]*"/, `controller "${name}"`);
    const dir = project(name, source, world);
    const want = nativeRun(dir, name, {seed: 1, duration: 1});
    const got = await labRun(dir, name, source, world, {seed: 1, duration: 1});
    // The runner names the controller's status after its own messages, and keeps the
    // run's files where the controller wrote them whole.
    const ended = /ended with status (\d+)/.exec(want.stderr);
    assert.equal(got.status, ended ? Number(ended[1]) : want.status, got.stderr);
    if (want.files['trace.txt'] !== undefined) {
      assert.equal(got.files['trace.txt'], want.files['trace.txt']);
    }
    const own = (text) => text.split('\n').filter((l) => !/^pucksim: (?!wb_)/.test(l)).join('\n');
    assert.equal(own(got.stderr), own(want.stderr));
    if (name === 'fails') {
      assert.match(got.stderr, /fails\.py", line 8, in <module>[^]*fails\.py", line 6, in drive/);
    }
  });
}

// The web build reads numbers by its own from_chars (fast_float, strtod at the edges): a
// start at the edges of a double is read as natively, to the same run or the same refusal.
for (const x of ['1e999', '-1e999', '1e-400', '2.5e-310', '4.9e-324', '-0', '0e5', '0.000', '1.5e-3']) {
  test(`the robot at x = ${x}: read as natively`, async () => {
    const name = 'edge';
    const world = avoidWorld.replace(/controller "[^"]*"/, `controller "${name}"`)
                            .replace(/(E-puck \{\s*translation )\S+/, `$1${x}`);
    assert.notEqual(world, avoidWorld.replace(/controller "[^"]*"/, `controller "${name}"`));
    const source = 'from controller import Robot\nrobot = Robot()\nwhile robot.step(32) != -1:\n    pass\n';
    const dir = project(name, source, world);
    const want = nativeRun(dir, name, {seed: 1, duration: 1});
    const got = await labRun(dir, name, source, world, {seed: 1, duration: 1});
    if (want.status === 0) {
      assert.equal(got.status, 0, got.stderr);
      assert.ok(got.files['track.csv'] === want.files['track.csv'], 'the track differs');
    } else {
      assert.equal(got.status, 2);
      assert.equal(got.stderr, want.stderr);
    }
  });
}

// Printing without end is ended at the output's bound, with a traceback that says so.
test('a script that prints without end is stopped at the bound of its output', async () => {
  const name = 'endless';
  const world = avoidWorld.replace(/controller "[^"]*"/, `controller "${name}"`);
  const source = 'from controller import Robot\nrobot = Robot()\nwhile True:\n    print("x" * 1000)\n';
  const dir = project(name, source, world);
  const worldPath = path.join(dir, 'worlds', `${name}.wbt`);
  const got = await globalThis.runPython(pyodide, library, {
    source, scriptPath: path.join(dir, 'controllers', name, `${name}.py`), worldPath, world,
    env: {PUCKSIM_WORLD: worldPath, PUCKSIM_CONTROLLER: name}, cwd: '/run', traceLimit: 1 << 20,
  });
  assert.equal(got.status, 1);
  assert.ok(got.stdout.length <= 1 << 20);
  assert.match(got.stderr, /KeyboardInterrupt\n.*the output passed 1 MiB: the run was stopped there\n$/);
  assert.match(got.stderr, /endless\.py", line 4/);
});

// ./pucksim run refuses it before it starts python3; the lab's library, before the script.
test('a world refused: the runner\'s message and status 2, before the script runs', async () => {
  const name = 'refused';
  const world = avoidWorld.replace(/controller "[^"]*"/, `controller "${name}"`)
                          .replace(/basicTimeStep \d+/, 'basicTimeStep 0');
  const source = 'print("never")\nfrom controller import Robot\n';
  const dir = project(name, source, world);
  const got = await labRun(dir, name, source, world, {});
  const want = nativeRun(dir, name, {});
  assert.equal(got.status, 2);
  assert.equal(got.stdout, '');
  assert.equal(got.stderr, want.stderr);
});
