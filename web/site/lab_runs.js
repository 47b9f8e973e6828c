// The lab's runs, each in a fresh module instance in a Web Worker, for the experiments'
// pages (lab.js) and the page that runs a controller written in it (write.js); and the
// run page drawn from a run's files, and the longest run the lab makes.
// window.pucksimLabRuns = {Lab, showRunPage, maxDuration, and the words a page shows}.
(function () {
  'use strict';

  const code = window.pucksimLabCode;
  // The simulated seconds a run in the page may last: an hour's run and its page hold a
  // few hundred MB in the browser at most; ./pucksim run takes longer ones.
  const maxDuration = 3600;
  // What a Python run takes instead of a controller's module: the library's module, and
  // the interpreter (code/python.js).
  const python = 'python';

  const workerUrls = {};
  function workerUrl(name) {
    if (!workerUrls[name]) {
      const program = name === python ? window.pucksimLabPython.library : code.controllers[name];
      const key = name === python ? 'controller_library' : name;
      const parts = [code.program, name === python ? code.pythonRun : '',
                     '\nself.pucksimPrograms = {};\n',
                     `self.pucksimPrograms[${JSON.stringify(key)}] = {factory: ${program.factory}, ` +
                     `wasm: ${JSON.stringify(program.wasm)}};\n`,
                     `self.pucksimPrograms.page_data = {factory: ${code.pageData.factory}, ` +
                     `wasm: ${JSON.stringify(code.pageData.wasm)}};\n`,
                     `self.pucksimPageAssets = ${JSON.stringify(code.pageAssets)};\n`, code.worker];
      workerUrls[name] = URL.createObjectURL(new Blob(parts, {type: 'text/javascript'}));
    }
    return workerUrls[name];
  }

  // A script of the site's, loaded once (a page from file:// may not fetch).
  const scripts = {};
  function loadScript(file) {
    if (!scripts[file]) {
      scripts[file] = new Promise((resolve, reject) => {
        const script = document.createElement('script');
        script.src = file;
        script.onload = () => resolve();
        script.onerror = () => reject(new Error(`cannot load ${file}`));
        document.head.appendChild(script);
      });
    }
    return scripts[file];
  }

  function loadController(name) {
    if (name === python) {
      return window.pucksimLabPython ? Promise.resolve() : loadScript('code/python.js');
    }
    if (code.controllers[name]) {
      return Promise.resolve();
    }
    if (!window.pucksimLabExperiments.some((e) => e.controller === name)) {
      return Promise.reject(new Error(`no experiment '${name}'`));
    }
    return loadScript(`code/${name}.js`);
  }

  // One worker per lab; a job sent while another is running drops that one (its worker
  // ends with it), so only the last change is ever shown, and a stop ends it the same
  // way. A spare worker, its programs already compiled (and the interpreter loaded, for
  // Python), takes over from one ended so, so a drag's runs do not wait for that.
  class Lab {
    constructor() {
      this.worker = null;
      this.spare = null;
      this.name = null;
      this.pending = null;
      this.nextId = 1;
      // How long each worker took to load the interpreter, the first cold and the rest
      // while the page had loaded it before.
      this.pythonLoads = [];
    }

    fresh(name) {
      const worker = new Worker(workerUrl(name));
      worker.addEventListener('message', (event) => {
        if (event.data.ready) {
          this.pythonLoads.push(event.data.loadMs);
        }
      });
      worker.postMessage({warm: true, python: name === python ? window.pucksimLabPython : null});
      return worker;
    }

    // The controller's module (or the library's, for Python) loaded, and a worker warmed.
    async prepare(name) {
      await loadController(name);
      if (!this.worker || this.name !== name) {
        this.replace(name);
      }
    }

    replace(name) {
      if (this.worker) {
        this.worker.terminate();
      }
      if (this.spare && this.name !== name) {
        this.spare.terminate();
        this.spare = null;
      }
      this.worker = this.spare || this.fresh(name);
      this.spare = this.fresh(name);
      this.name = name;
      this.worker.onmessage = (event) => {
        const waiting = this.pending;
        if (!waiting || event.data.id !== waiting.id) {
          return;
        }
        if (event.data.progress) {
          if (waiting.onProgress) {
            waiting.onProgress(event.data.progress);
          }
          return;
        }
        this.pending = null;
        if (event.data.error) {
          waiting.reject(new Error(event.data.error));
        } else {
          waiting.resolve(event.data.result);
        }
      };
    }

    // Ends the run going, if any: it resolves {stopped: true} (or `how`).
    stop(how = {stopped: true}) {
      if (!this.pending) {
        return false;
      }
      this.worker.terminate();
      this.worker = null;
      this.pending.resolve(how);
      this.pending = null;
      return true;
    }

    get running() {
      return this.pending !== null;
    }

    // onProgress({t}) as a long run goes, ({page: true}) as its page is made.
    async run(job, onProgress = null) {
      const name = job.language === python ? python : job.controller;
      await loadController(name);
      this.stop({dropped: true});
      if (!this.worker || this.name !== name) {
        this.replace(name);
      }
      const id = this.nextId++;
      return new Promise((resolve, reject) => {
        this.pending = {id, resolve, reject, onProgress};
        this.worker.postMessage({...job, id});
      });
    }
  }

  // The run page's html drawn in `frame`; resolves {drawMs, data} once the page says it is
  // drawn, the data read by the page's own reader (it unpacks a long run's), or null when
  // another run's page has come meanwhile.
  function showRunPage(frame, html) {
    const received = performance.now();
    return new Promise((resolve) => {
      frame.onload = () => {
        const win = frame.contentWindow;
        const ready = async () => {
          if (frame.contentWindow !== win) {
            resolve(null);
            return;
          }
          if (win.pucksimReadyAt === undefined) {
            requestAnimationFrame(ready);
            return;
          }
          const drawMs = performance.now() - received;
          frame.style.height = `${win.document.documentElement.scrollHeight + 20}px`;
          resolve({drawMs, data: await win.pucksim.load()});
        };
        ready();
      };
      frame.srcdoc = html;
    });
  }

  // What a run says, in the words of the page rather than of the variables it was given.
  function inPageTerms(text) {
    return text
        .replace(/PUCKSIM_START='?([^:'\n]*)'?: /g, (_, at) => {
          const [a, b, heading] = at.split(',');
          return `the robot dropped at (${a}, ${b})` + (heading ? `, heading ${heading} rad` : '') + ': ';
        })
        .replace(/PUCKSIM_SEED=(-?\d+) repeats this run/g, 'the seed $1 repeats this run')
        .replace(/PUCKSIM_SEED=/g, 'the seed ')
        .replace(/PUCKSIM_DURATION=/g, 'the duration ');
  }

  // The run page on show is of an earlier run than the last asked for: said above it, and
  // greyed, until a run's page replaces it.
  function markStale(frame, note, why) {
    if (!frame.srcdoc) {
      return;
    }
    note.textContent = `This page is of the run before: ${why}.`;
    note.hidden = false;
    frame.classList.add('stale');
  }

  function clearStale(frame, note) {
    note.hidden = true;
    frame.classList.remove('stale');
  }

  // The status line of a run under way.
  function progressText(progress, duration) {
    if (progress.page) {
      return 'making the run\'s page';
    }
    const of = duration ? ` of ${duration} s` : '';
    return `running: ${progress.t.toFixed(0)} s simulated${of}`;
  }

  // A seed drawn for seed -1: said, with what repeats the run.
  const drawnText = (seed) => (seed === undefined ? '' : ` - seed -1 drew ${seed}; seed ${seed} repeats this run`);

  window.pucksimLabRuns = {Lab, showRunPage, maxDuration, inPageTerms, markStale, clearStale,
                           progressText, drawnText};
})();
