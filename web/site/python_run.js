// A Python controller's run in the page, as if a process: a fresh instance of the lab's
// library module (its world and settings given before it starts, as a process's
// environment), the script run by the interpreter loaded once (its own modules and the
// `controller` package imported afresh each run), and the files both leave read back.
// Loaded by the run worker and by the Node tests.
//
//   installPythonPackage(pyodide, {name: source})   the `controller` package's files
//   runPython(pyodide, libraryFactory, {source, scriptPath, worldPath, world, env, cwd,
//             traceLimit, progress(t)})
//     -> Promise of {status, stdout, stderr, files: {name: text}}
(function (global) {
  'use strict';

  const packageDir = '/lab/python';

  // Bytes as they come, kept in one buffer that doubles as it fills; past `limit` bytes
  // the rest is dropped and full() called, which stops the run, so that a controller
  // printing without end cannot take the browser's memory.
  class Sink {
    constructor(limit, full) {
      this.bytes = new Uint8Array(1 << 16);
      this.length = 0;
      this.limit = limit;
      this.full = full;
      this.passed = false;
    }

    add(chunk) {
      if (this.length + chunk.length > this.limit) {
        if (!this.passed) {
          this.passed = true;
          this.full();
        }
        return;
      }
      if (this.length + chunk.length > this.bytes.length) {
        let size = this.bytes.length;
        while (size < this.length + chunk.length) {
          size *= 2;
        }
        const grown = new Uint8Array(size);
        grown.set(this.bytes.subarray(0, this.length));
        this.bytes = grown;
      }
      this.bytes.set(chunk, this.length);
      this.length += chunk.length;
    }

    byte(b) {
      this.add([b & 255]);
    }

    text() {
      return new TextDecoder().decode(this.bytes.subarray(0, this.length));
    }
  }

  // The run's start and end in Python: the script's modules and the package forgotten,
  // the script run as __main__ from its file (so a traceback names its lines), the exit
  // functions called as an interpreter's exit calls them. The status is a process's.
  const runner = `
import sys as _sys

_pucksim_lab_path = list(_sys.path)


def _pucksim_lab_run(path, source, env, package_dir):
    import atexit, os, sys, traceback, types

    folder = os.path.dirname(path) + "/"
    for name in list(sys.modules):
        module = sys.modules[name]
        where = getattr(module, "__file__", None) or ""
        if (name == "controller" or name.startswith("controller.") or name == "_pucksim_lab"
                or where.startswith(folder)):
            del sys.modules[name]
    for name in [n for n in os.environ if n.startswith("PUCKSIM_")]:
        del os.environ[name]
    os.environ.update(env)
    sys.argv = [path]
    sys.path[:] = [folder[:-1], package_dir] + _pucksim_lab_path
    shell_main = sys.modules["__main__"]
    main = types.ModuleType("__main__")
    main.__file__ = path
    sys.modules["__main__"] = main
    status = 0
    try:
        exec(compile(source, path, "exec"), main.__dict__)
    except SystemExit as stop:
        if stop.code is None:
            status = 0
        elif isinstance(stop.code, int):
            status = stop.code & 255
        else:
            print(stop.code, file=sys.stderr)
            status = 1
    except BaseException as error:
        traceback.print_exception(type(error), error, error.__traceback__.tb_next)
        status = 1
    finally:
        atexit._run_exitfuncs()
        sys.modules["__main__"] = shell_main
        main.__dict__.clear()
        for stream in (sys.stdout, sys.stderr):
            try:
                stream.flush()
            except (OSError, KeyboardInterrupt):
                pass  # what a stopped run could not write is gone with it
    return status
`;

  function installPythonPackage(pyodide, files) {
    pyodide.FS.mkdirTree(`${packageDir}/controller`);
    for (const [name, source] of Object.entries(files)) {
      pyodide.FS.writeFile(`${packageDir}/controller/${name}`, source);
    }
    pyodide.runPython(runner);
  }

  function emptied(FS, dir) {
    if (FS.analyzePath(dir).exists) {
      for (const name of FS.readdir(dir)) {
        if (name === '.' || name === '..') {
          continue;
        }
        const path = `${dir}/${name}`;
        if (FS.isDir(FS.stat(path).mode)) {
          emptied(FS, path);
          FS.rmdir(path);
        } else {
          FS.unlink(path);
        }
      }
    }
    FS.mkdirTree(dir);
  }

  function filesIn(FS, dir, into) {
    for (const name of FS.readdir(dir)) {
      const path = `${dir}/${name}`;
      if (FS.isFile(FS.stat(path).mode)) {
        into[name] = FS.readFile(path, {encoding: 'utf8'});
      }
    }
    return into;
  }

  const parent = (path) => path.slice(0, path.lastIndexOf('/')) || '/';

  async function runPython(pyodide, libraryFactory, job) {
    const cwd = job.cwd || '/run';
    const limit = job.traceLimit || 256 << 20;
    // A full output interrupts the script as a SIGINT would (a KeyboardInterrupt at its
    // next line), the interpreter's own way to stop a loop that calls nothing of ours.
    const interrupt = new Int32Array(1);
    const full = () => {
      interrupt[0] = 2;
    };
    const out = new Sink(limit, full);
    const err = new Sink(limit, full);
    let library = null;
    let exited = null;
    await new Promise((resolve, reject) => {
      libraryFactory({
        noInitialRun: true,
        preRun: [(m) => {
          library = m;
          m.FS.init(null, (b) => b !== null && out.byte(b), (b) => b !== null && err.byte(b));
          m.FS.mkdirTree(cwd);
          m.FS.mkdirTree(parent(job.worldPath));
          m.FS.writeFile(job.worldPath, job.world);
          m.FS.chdir(cwd);
          Object.assign(m.ENV, job.env);
          if (job.progress) {
            global.watchTrack(m, job.progress);
          }
        }],
        // The library ends the run by exit(): the instance ends, not the worker.
        quit: (status, toThrow) => {
          if (exited === null) {
            exited = status;
          }
          resolve();
          throw toThrow;
        },
        onAbort: (what) => reject(new Error(`the library aborted: ${what}`)),
      }).then(() => resolve(), (e) => (exited !== null ? resolve() : reject(e)));
    });
    const done = (files) => ({status: exited, stdout: out.text(), stderr: err.text(), files});
    // A world or setting refused: the library has said so and ended, as a process would
    // before the script's first line.
    if (exited !== null) {
      return done({});
    }
    const FS = pyodide.FS;
    emptied(FS, cwd);
    emptied(FS, parent(job.scriptPath));
    FS.writeFile(job.scriptPath, job.source);
    FS.chdir(cwd);
    pyodide.setStdout({write: (buffer) => { out.add(buffer); return buffer.length; }});
    pyodide.setStderr({write: (buffer) => { err.add(buffer); return buffer.length; }});
    pyodide.registerJsModule('_pucksim_lab', {library, bridge: bridgeTo(library)});
    const run = pyodide.globals.get('_pucksim_lab_run');
    pyodide.setInterruptBuffer(interrupt);
    let status;
    try {
      const env = pyodide.toPy(job.env);
      try {
        status = run(job.scriptPath, job.source, env, packageDir);
      } finally {
        env.destroy();
      }
    } finally {
      run.destroy();
      pyodide.setInterruptBuffer(undefined);
      pyodide.unregisterJsModule('_pucksim_lab');
    }
    if (out.passed || err.passed) {
      const said = new TextEncoder().encode(
          `pucksim: the output passed ${limit / (1 << 20)} MiB: the run was stopped there\n`);
      err.passed = false;
      err.limit += said.length;
      err.add(said);
      status = 1;
    }
    try {
      library._pucksim_lab_end(status);
    } catch (e) {
      if (exited === null) {
        throw e;
      }
    }
    if (exited === null) {
      exited = status;
    }
    const files = filesIn(FS, cwd, {});
    filesIn(library.FS, cwd, files);
    return done(files);
  }

  // What the Python side needs besides the calls: texts into the library's memory and out
  // of it, and its doubles.
  function bridgeTo(m) {
    const encoder = new TextEncoder();
    return {
      text(value) {
        const bytes = encoder.encode(value);
        const address = m._malloc(bytes.length + 1);
        m.HEAPU8.set(bytes, address);
        m.HEAPU8[address + bytes.length] = 0;
        return address;
      },
      free: (address) => m._free(address),
      bytesAt(address) {
        const end = m.HEAPU8.indexOf(0, address);
        return m.HEAPU8.slice(address, end);
      },
      bytesOf: (address, count) => m.HEAPU8.slice(address, address + count),
      doubles: (address, count) => m.HEAPF64.slice(address / 8, address / 8 + count),
    };
  }

  global.installPythonPackage = installPythonPackage;
  global.runPython = runPython;
})(typeof self !== 'undefined' ? self : globalThis);
