// The run worker. Each job is one run as a process: a fresh instance of the controller's
// module in the world given, and then, for a page, a fresh instance of the page's data
// over the files it left. Loaded from a blob that holds program.js, the two modules'
// factories and wasm (self.pucksimPrograms) and the run page's files (self.pucksimPageAssets);
// for a Python controller, python_run.js too, the library's module in place of a
// controller's, and the interpreter handed over by the page in the first message.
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

// The interpreter, loaded once per worker from the files the page handed over: a page from
// file:// may not fetch, so the worker serves them to itself under an address of its own.
let python = null;
const pythonHome = 'https://pucksim-lab.invalid/python/';

function bytesOf(base64) {
  const text = atob(base64);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; ++i) {
    bytes[i] = text.charCodeAt(i);
  }
  return bytes;
}

function loadPython(assets) {
  if (!python) {
    python = (async () => {
      const begun = performance.now();
      const served = {'pyodide.asm.wasm': [bytesOf(assets.wasm), 'application/wasm'],
                      'python_stdlib.zip': [bytesOf(assets.stdlib), 'application/zip'],
                      'pyodide-lock.json': [assets.lock, 'application/json']};
      const fetchOutside = self.fetch;
      self.fetch = (url, options) => {
        const name = String(url).startsWith(pythonHome) ? String(url).slice(pythonHome.length) : '';
        if (served[name]) {
          const [body, type] = served[name];
          return Promise.resolve(new Response(body, {headers: {'Content-Type': type}}));
        }
        return fetchOutside(url, options);
      };
      for (const script of [assets.loader, assets.interpreter]) {
        const url = URL.createObjectURL(new Blob([script], {type: 'text/javascript'}));
        importScripts(url);
        URL.revokeObjectURL(url);
      }
      const pyodide = await self.loadPyodide({indexURL: pythonHome});
      self.installPythonPackage(pyodide, assets.package);
      self.pythonLoadMs = performance.now() - begun;
      return pyodide;
    })();
  }
  return python;
}

// A run's settings, as ./pucksim run gives them to its controller.
function settingsOf(job, world) {
  const env = {PUCKSIM_WORLD: world, PUCKSIM_TRACK: 'track.csv', PUCKSIM_DEVICES: 'devices.csv',
               PUCKSIM_FRAMES: 'frames.csv'};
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
  return env;
}

async function runController(job) {
  if (job.language === 'python') {
    return runPythonController(job);
  }
  const env = settingsOf(job, job.worldName);
  const begun = performance.now();
  // A run for a page hands its files to the page's data as bytes, and none back.
  const run = await self.runProgram(instanceOf(job.controller), {
    env, files: {[`${runDir}/${job.worldName}`]: job.world}, cwd: runDir, collect: runDir,
    bytes: Boolean(job.page), progress: progressOf(job),
  });
  const wallMs = performance.now() - begun;
  delete run.files[job.worldName];
  run.files['trace.txt'] = run.stdout;
  return {status: run.status, stderr: run.stderr, files: self.keptRunFiles(run.files), wallMs,
          seed: drawnSeed(run.stderr)};
}

// The seed a run of seed -1 drew, as the library says it (the runner reads it so too).
function drawnSeed(stderr) {
  const drew = /: drew seed (\d+)/.exec(stderr);
  return drew ? Number(drew[1]) : undefined;
}

// A long run's simulated time as it goes, to the page now and then.
function progressOf(job) {
  let last = 0;
  return (t) => {
    const now = performance.now();
    if (now - last > 200) {
      last = now;
      self.postMessage({id: job.id, progress: {t}});
    }
  };
}

// A Python controller in its project's layout: PROJECT/controllers/NAME/NAME.py and the
// world in PROJECT/worlds/, run from the run's own directory, as ./pucksim run runs it.
const projectOf = (job) => job.project || '/project';
const scriptOf = (job) => `${projectOf(job)}/controllers/${job.name}/${job.name}.py`;
const worldOf = (job) => `${projectOf(job)}/worlds/${job.worldName}`;

async function runPythonController(job) {
  const pyodide = await loadPython();
  const env = {...settingsOf(job, worldOf(job)), PUCKSIM_CONTROLLER: job.name};
  const begun = performance.now();
  const run = await self.runPython(pyodide, instanceOf('controller_library'), {
    source: job.source, scriptPath: scriptOf(job), worldPath: worldOf(job), world: job.world,
    env, cwd: runDir, progress: progressOf(job),
  });
  const wallMs = performance.now() - begun;
  run.files['trace.txt'] = run.stdout;
  return {status: run.status, stderr: run.stderr, files: self.keptRunFiles(run.files), wallMs,
          seed: drawnSeed(run.stderr)};
}

async function runPage(job, ran) {
  const python = job.language === 'python';
  const world = python ? worldOf(job) : job.worldName;
  const files = {[python ? world : `${runDir}/${world}`]: job.world};
  if (python) {
    files[scriptOf(job)] = job.source;
  }
  for (const [name, text] of Object.entries(ran.files)) {
    files[`${runDir}/${name}`] = text;
  }
  for (const [name, text] of Object.entries(self.pucksimPageAssets)) {
    files[`${dataDir}/${name}`] = text;
  }
  const page = await self.runProgram(instanceOf('page_data'), {
    args: [python ? scriptOf(job) : job.controller, world,
           ran.seed !== undefined ? String(ran.seed) : job.seed === undefined ? '' : String(job.seed),
           job.start || '', job.duration === undefined ? '' : String(job.duration),
           String(ran.wallMs / 1000), job.worldShown || '', ...(python ? [job.controllerShown] : [])],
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
    if (job.python) {
      loadPython(job.python).then(() => self.postMessage({ready: true, loadMs: self.pythonLoadMs}),
                                  (e) => self.postMessage({ready: false, error: String(e)}));
    }
    return;
  }
  try {
    const ran = await runController(job);
    const result = {ran};
    if (job.page && ran.status === 0) {
      self.postMessage({id: job.id, progress: {page: true}});
      const begun = performance.now();
      result.page = await runPage(job, ran);
      result.page.ms = performance.now() - begun;
    }
    if (job.page) {
      result.ran = {...ran, files: null};
    }
    self.postMessage({id: job.id, result});
  } catch (e) {
    self.postMessage({id: job.id, error: String((e && e.stack) || e)});
  }
};
