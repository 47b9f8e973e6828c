// The lab's speed in headless Chromium, from file://: for each experiment, warm one-minute
// runs on its lab page (the seed changed each time), each the controller's run in its
// worker, the page's data made from its files and the run page drawn; and the same run
// natively (the controller alone, as a process). Then Python in the page (the
// interpreter's load, the Python example's run against python3's) and an hour's run and
// page against the runner's. Prints Markdown tables of medians.
//
//   node bench/lab.mjs [SITE_DIR [NATIVE_BIN_DIR]]     (defaults: lab/ and build/bin)
//
// A figure, never a check: nothing here fails because a machine is slow.
import {spawn, spawnSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const site = path.resolve(process.argv[2] || path.join(root, 'lab'));
const nativeBin = path.resolve(process.argv[3] || path.join(root, 'build', 'bin'));
const reps = Number(process.env.PUCKSIM_BENCH_REPS || 7);

// The DevTools protocol on a pipe, as the tests drive Chromium.
function browser() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'pucksim-bench-'));
  const args = ['--headless=new', '--disable-gpu', '--no-first-run', '--window-size=1500,1100',
                `--user-data-dir=${profile}`, '--remote-debugging-pipe', 'about:blank'];
  if (process.getuid && process.getuid() === 0) {
    args.push('--no-sandbox');
  }
  const child = spawn('chromium', args, {stdio: ['ignore', 'ignore', 'ignore', 'pipe', 'pipe']});
  let pending = Buffer.alloc(0);
  let nextId = 1;
  const waiting = new Map();
  const loads = [];
  child.stdio[4].on('data', (chunk) => {
    pending = Buffer.concat([pending, chunk]);
    for (let end; (end = pending.indexOf(0)) >= 0;) {
      const m = JSON.parse(pending.subarray(0, end).toString());
      pending = pending.subarray(end + 1);
      if (m.id && waiting.has(m.id)) {
        waiting.get(m.id)(m);
        waiting.delete(m.id);
      } else if (m.method === 'Page.loadEventFired') {
        loads.splice(0).forEach((f) => f());
      }
    }
  });
  const send = (method, params = {}, sessionId = undefined) => new Promise((resolve) => {
    const id = nextId++;
    waiting.set(id, resolve);
    child.stdio[3].write(JSON.stringify({id, method, params, sessionId}) + '\0');
  });
  return {
    async open(file) {
      const {result: {targetId}} = await send('Target.createTarget', {url: 'about:blank'});
      const {result: {sessionId}} = await send('Target.attachToTarget', {targetId, flatten: true});
      await send('Page.enable', {}, sessionId);
      const loaded = new Promise((resolve) => loads.push(resolve));
      await send('Page.navigate', {url: 'file://' + file}, sessionId);
      await loaded;
      return async (expression) => (await send('Runtime.evaluate',
          {expression, returnByValue: true, awaitPromise: true}, sessionId)).result.result.value;
    },
    async close() {
      const exited = new Promise((resolve) => child.once('exit', resolve));
      child.kill();
      await exited;
      // A helper may still be letting go of the profile.
      for (let attempt = 0; attempt < 20; ++attempt) {
        try {
          fs.rmSync(profile, {recursive: true, force: true});
          return;
        } catch {
          await sleep(100);
        }
      }
    },
  };
}

const median = (v) => v.slice().sort((a, b) => a - b)[Math.floor(v.length / 2)];
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
// The page's `expression` true, looked at every 20 ms.
const until = (evaluate) => async (expression) => {
  while (!(await evaluate(expression))) {
    await sleep(20);
  }
};

async function labRuns(b, controller) {
  const evaluate = await b.open(path.join(site, `${controller}.html`));
  const wait = until(evaluate);
  await wait('window.pucksimLab.runs >= 1');
  const times = [];
  for (let k = 1; k <= reps; ++k) {
    const before = await evaluate('window.pucksimLab.runs');
    await evaluate(`(() => { const s = document.getElementById('seed'); s.value = '${k}';
                    s.dispatchEvent(new Event('change')); })()`);
    await wait(`window.pucksimLab.runs > ${before}`);
    times.push(await evaluate('window.pucksimLab.last'));
  }
  // The hook alone: the controller's run, its files read back.
  const hook = [];
  for (let k = 0; k < reps; ++k) {
    hook.push(await evaluate(`window.pucksimLab.run({controller: '${controller}', seed: ${k}})
                              .then((r) => r.wallMs)`));
  }
  return {run: median(times.map((t) => t.runMs)), page: median(times.map((t) => t.pageMs)),
          draw: median(times.map((t) => t.drawMs)), hook: median(hook)};
}

function nativeRun(controller) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'pucksim-bench-'));
  const walls = [];
  for (let k = 0; k < reps; ++k) {
    const begun = process.hrtime.bigint();
    spawnSync(path.join(nativeBin, controller), [], {
      cwd: dir, stdio: ['ignore', fs.openSync(path.join(dir, 'trace.txt'), 'w'), 'ignore'],
      env: {PUCKSIM_WORLD: path.join(root, 'worlds', `${controller}.wbt`), PUCKSIM_TRACK: 'track.csv'},
    });
    walls.push(Number(process.hrtime.bigint() - begun) / 1e6);
  }
  fs.rmSync(dir, {recursive: true, force: true});
  return median(walls);
}

// Python in the page: the interpreter's load in each worker of write.html (the page's
// first, cold, in a browser just started; then the page opened again), and warm
// one-minute runs of the Python example by the hook against python3 running it natively
// (a process: the interpreter's start, the package's import, the run).
async function pythonRuns(b) {
  const loads = [];
  let evaluate;
  for (let k = 0; k < 2; ++k) {
    evaluate = await b.open(path.join(site, 'write.html'));
    const wait = until(evaluate);
    await wait('window.pucksimLab.runs >= 1 && window.pucksimLab.pythonLoads.length >= 2');
    loads.push(await evaluate('window.pucksimLab.pythonLoads[0]'));
  }
  const example = path.join(root, 'examples', 'avoid_py');
  const script = path.join(example, 'controllers', 'avoid_py', 'avoid_py.py');
  const world = path.join(example, 'worlds', 'avoid.wbt');
  const job = {source: fs.readFileSync(script, 'utf8'), world: fs.readFileSync(world, 'utf8'),
               project: example, worldName: 'avoid.wbt', duration: 60};
  const lab = [];
  for (let k = 0; k < reps; ++k) {
    lab.push(await evaluate(`window.pucksimLab.run(${JSON.stringify({...job, seed: k})}).then((r) => r.wallMs)`));
  }
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'pucksim-bench-'));
  const native = [];
  for (let k = 0; k < reps; ++k) {
    const begun = process.hrtime.bigint();
    spawnSync('/usr/bin/python3', [script], {
      cwd: dir, stdio: ['ignore', fs.openSync(path.join(dir, 'trace.txt'), 'w'), 'ignore'],
      env: {PUCKSIM_WORLD: world, PUCKSIM_TRACK: 'track.csv', PUCKSIM_DEVICES: 'devices.csv',
            PUCKSIM_SEED: String(k), PUCKSIM_DURATION: '60',
            PYTHONPATH: path.join(nativeBin, '..', 'share', 'pucksim', 'python')},
    });
    native.push(Number(process.hrtime.bigint() - begun) / 1e6);
  }
  fs.rmSync(dir, {recursive: true, force: true});
  return {cold: loads[0], warm: loads[1], lab: median(lab), native: median(native)};
}

// An hour's run on a lab page (the run, its page data, its drawing) against ./pucksim run
// making the same page natively: its whole time but the controller's own.
async function hourRun(b, controller) {
  const evaluate = await b.open(path.join(site, `${controller}.html`));
  const wait = until(evaluate);
  await wait('window.pucksimLab.runs >= 1');
  const times = [];
  for (let k = 1; k <= 3; ++k) {
    const before = await evaluate('window.pucksimLab.runs');
    await evaluate(`(() => { const s = document.getElementById('duration'); s.value = '3600';
                    document.getElementById('seed').value = '${k}';
                    s.dispatchEvent(new Event('change')); })()`);
    await wait(`window.pucksimLab.runs > ${before}`);
    times.push(await evaluate('window.pucksimLab.last'));
  }
  const native = [];
  const controllerWall = [];
  for (let k = 1; k <= 3; ++k) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'pucksim-bench-'));
    const begun = process.hrtime.bigint();
    const ran = spawnSync(path.join(nativeBin, 'pucksim-runner'),
                          ['run', controller, '--duration', '3600', '--seed', String(k), '--no-png', '--out', dir],
                          {encoding: 'utf8'});
    native.push(Number(process.hrtime.bigint() - begun) / 1e6);
    controllerWall.push(1000 * Number(/wall time\s+([0-9.]+) s/.exec(ran.stdout)[1]));
    fs.rmSync(dir, {recursive: true, force: true});
  }
  return {run: median(times.map((t) => t.runMs)), page: median(times.map((t) => t.pageMs)),
          draw: median(times.map((t) => t.drawMs)), nativeRun: median(controllerWall),
          nativePage: median(native.map((n, i) => n - controllerWall[i]))};
}

const list = spawnSync(path.join(nativeBin, 'pucksim-runner'), ['list'], {encoding: 'utf8'});
const controllers = list.stdout.split('\n').filter((l) => l).map((l) => l.split(/\s+/)[0]);
const b = browser();
const cpu = (os.cpus()[0] || {}).model || 'unknown CPU';
const chromium = spawnSync('chromium', ['--version'], {encoding: 'utf8'}).stdout.trim();
console.log(`${new Date().toISOString().slice(0, 10)}, ${cpu}, ${os.cpus().length} cores, ${chromium}, ` +
            `median of ${reps} warm one-minute runs (ms)\n`);
console.log('| experiment | lab: run | lab: page data | lab: redraw | hook: run | native: run |');
console.log('|---|---:|---:|---:|---:|---:|');
for (const controller of controllers) {
  const lab = await labRuns(b, controller);
  const native = nativeRun(controller);
  const f = (v) => v.toFixed(0);
  console.log(`| ${controller} | ${f(lab.run)} | ${f(lab.page)} | ${f(lab.draw)} | ${f(lab.hook)} | ${native.toFixed(1)} |`);
}
const py = await pythonRuns(b);
const f0 = (v) => v.toFixed(0);
console.log('\n| Python in the page | ms |\n|---|---:|');
console.log(`| the interpreter loaded, cold (a browser just started) | ${f0(py.cold)} |`);
console.log(`| the interpreter loaded, warm (the page opened again) | ${f0(py.warm)} |`);
console.log(`| avoid_py, one minute, lab (hook, median of ${reps}) | ${f0(py.lab)} |`);
console.log(`| avoid_py, one minute, native python3 (median of ${reps}) | ${f0(py.native)} |`);
const hour = await hourRun(b, 'vehicle_divisive');
console.log('\n| vehicle_divisive, 3600 s (median of 3) | lab | native |\n|---|---:|---:|');
console.log(`| the run | ${f0(hour.run)} | ${f0(hour.nativeRun)} |`);
console.log(`| its page data | ${f0(hour.page)} | ${f0(hour.nativePage)} |`);
console.log(`| the page drawn | ${f0(hour.draw)} | |`);
await b.close();
process.exit(0);
