// The run worker. Each job is one run as a process: a fresh instance of the controller's
// module in the world given, and then, for a page, a fresh instance of the page's data
// over the files it left. Loaded from a blob that holds program.js, the two modules'
// factories and wasm (self.pucksimPrograms) and the run page's files (self.pucksimPageAssets).
'use strict';

// Each program's wasm is compiled once; every run instantiates it afresh, with memory and
// module state of its own, as a new process would have.
const compiled = {};
function compile(name) {
  if (!compiled[name]) {
    const bytes = Uint8Array.from(atob(self.pucksimPrograms[name].wasm), (c) => c.charCodeAt(0));
    compiled[name] = WebAssembly.compile(bytes);
  }
  return compiled[name];
}

function instanceOf(name) {
  const p = self.pucksimPrograms[name];
  return (settings) => compile(name).then((module) => p.factory({
    ...settings,
    instantiateWasm: (imports, receive) => {
      // A program that exits while it starts (a world refused) has said so by then.
      WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module))
          .catch((e) => {
            if (!e || e.name !== 'ExitStatus') {
              throw e;
            }
          });
      return {};
    },
  }));
}

const runDir = '/run';
const dataDir = '/lab/share/pucksim';

async function runController(job) {
  const env = {PUCKSIM_WORLD: job.worldName, PUCKSIM_TRACK: 'track.csv',
               PUCKSIM_DEVICES: 'devices.csv'};
  if (job.seed !== undefined && job.seed !== null && job.seed !== '') {
    env.PUCKSIM_SEED = String(job.seed);
  }
  if (job.duration !== undefined && job.duration !== null && job.duration !== '') {
    env.PUCKSIM_DURATION = String(job.duration);
  }
  if (job.start) {
    env.PUCKSIM_START = job.start;
  }
  if (job.strict) {
    env.PUCKSIM_STRICT = '1';
  }
  const begun = performance.now();
  const run = await self.runProgram(instanceOf(job.controller), {
    env, files: {[`${runDir}/${job.worldName}`]: job.world}, cwd: runDir, collect: runDir,
  });
  const wallMs = performance.now() - begun;
  delete run.files[job.worldName];
  run.files['trace.txt'] = run.stdout;
  return {status: run.status, stderr: run.stderr, files: run.files, wallMs};
}

async function runPage(job, ran) {
  const files = {[`${runDir}/${job.worldName}`]: job.world};
  for (const [name, text] of Object.entries(ran.files)) {
    files[`${runDir}/${name}`] = text;
  }
  for (const [name, text] of Object.entries(self.pucksimPageAssets)) {
    files[`${dataDir}/${name}`] = text;
  }
  const page = await self.runProgram(instanceOf('page_data'), {
    args: [job.controller, job.worldName, job.seed === undefined ? '' : String(job.seed),
           job.start || '', job.duration === undefined ? '' : String(job.duration),
           String(ran.wallMs / 1000), job.worldShown || ''],
    files, cwd: runDir, read: [`${runDir}/index.html`],
    // The runner finds its files beside its program, as in an installed copy.
    setUp: (m) => {
      m.FS.mkdirTree('/lab/bin');
      m.FS.writeFile('/lab/bin/page_data', '');
      m.FS.symlink('/lab/bin/page_data', '/proc/self/exe');
    },
  });
  return {status: page.status, stderr: page.stderr, stop: page.stdout.trim(),
          html: page.files[`${runDir}/index.html`]};
}

self.onmessage = async (event) => {
  const job = event.data;
  // A worker made ready before it is needed: its programs compiled, nothing run.
  if (job.warm) {
    Object.keys(self.pucksimPrograms).forEach(compile);
    return;
  }
  try {
    const ran = await runController(job);
    const result = {ran};
    if (job.page && ran.status === 0) {
      const begun = performance.now();
      result.page = await runPage(job, ran);
      result.page.ms = performance.now() - begun;
    }
    self.postMessage({id: job.id, result});
  } catch (e) {
    self.postMessage({id: job.id, error: String((e && e.stack) || e)});
  }
};
