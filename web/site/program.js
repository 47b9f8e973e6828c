// One run of a program module (a controller, or the page's data) as if a process: a
// fresh instance, its environment and files set before its static constructors run,
// its standard output and error kept byte for byte, and the files asked for read back
// after it exits. Loaded by the run worker (importScripts) and by the Node tests.
//
//   runProgram(factory, {args, env, files: {path: text}, cwd, read: [path], collect: dir,
//                        setUp(module)})
//     -> Promise of {status, stdout, stderr, files: {path or name: text or null}}
(function (global) {
  'use strict';

  function bytesToText(bytes) {
    return new TextDecoder().decode(Uint8Array.from(bytes));
  }

  function runProgram(factory, job) {
    const out = [];
    const err = [];
    let module = null;
    return new Promise((resolve, reject) => {
      let done = false;
      const finish = (status) => {
        if (done) {
          return;
        }
        done = true;
        const files = {};
        for (const path of job.read || []) {
          try {
            files[path] = module.FS.readFile(path, {encoding: 'utf8'});
          } catch (e) {
            files[path] = null;
          }
        }
        // Every file the program left in `collect`, by its name.
        if (job.collect) {
          for (const name of module.FS.readdir(job.collect)) {
            const path = job.collect + '/' + name;
            if (module.FS.isFile(module.FS.stat(path).mode)) {
              files[name] = module.FS.readFile(path, {encoding: 'utf8'});
            }
          }
        }
        resolve({status, stdout: bytesToText(out), stderr: bytesToText(err), files});
      };
      const settings = {
        arguments: job.args || [],
        noInitialRun: false,
        preRun: [(m) => {
          module = m;
          m.FS.init(null, (b) => b !== null && out.push(b & 255),
                    (b) => b !== null && err.push(b & 255));
          const cwd = job.cwd || '/run';
          m.FS.mkdirTree(cwd);
          for (const [path, text] of Object.entries(job.files || {})) {
            m.FS.mkdirTree(path.slice(0, path.lastIndexOf('/')) || '/');
            m.FS.writeFile(path, text);
          }
          m.FS.chdir(cwd);
          Object.assign(m.ENV, job.env || {});
          if (job.setUp) {
            job.setUp(m);
          }
        }],
        // exit() ends the instance, not the page or the Node process that holds it.
        quit: (status, toThrow) => {
          finish(status);
          throw toThrow;
        },
        onExit: finish,
        // A program that aborts (a trap, a function the build left out) ends the run too.
        onAbort: (what) => {
          if (!done) {
            done = true;
            reject(new Error(`the program aborted: ${what}`));
          }
        },
      };
      factory(settings).then(() => finish(0), (e) => {
        if (!done) {
          reject(e);
        }
      });
    });
  }

  global.runProgram = runProgram;
})(typeof self !== 'undefined' ? self : globalThis);
