// One run of a program module (a controller, or the page's data) as if a process: a
// fresh instance, its environment and files set before its static constructors run,
// its standard output and error kept byte for byte, and the files asked for read back
// after it exits. Loaded by the run worker (importScripts) and by the Node tests.
//
//   runProgram(factory, {args, env, files: {path: text or bytes}, cwd, read: [path],
//                        collect: dir, bytes, setUp(module), progress(t)})
//     -> Promise of {status, stdout, stderr, files: {path or name: text or null}}
//
// With `bytes`, the standard output and the files are handed back as bytes (Uint8Array),
// as another program would take them, without a decoding and an encoding on the way.
(function (global) {
  'use strict';

  function bytesToText(bytes) {
    return new TextDecoder().decode(Uint8Array.from(bytes));
  }

  // The standard output goes to a file of the instance's own, written a buffer at a time
  // (a byte at a time to a callback would be a call per byte of a long run's trace).
  const stdoutFile = '/tmp/.stdout';

  function runProgram(factory, job) {
    const err = [];
    const encoding = job.bytes ? 'binary' : 'utf8';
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
            files[path] = module.FS.readFile(path, {encoding});
          } catch {
            files[path] = null;
          }
        }
        // Every file the program left in `collect`, by its name.
        if (job.collect) {
          for (const name of module.FS.readdir(job.collect)) {
            const path = job.collect + '/' + name;
            if (module.FS.isFile(module.FS.stat(path).mode)) {
              files[name] = module.FS.readFile(path, {encoding});
            }
          }
        }
        const stdout = module.FS.readFile(stdoutFile, {encoding});
        resolve({status, stdout, stderr: bytesToText(err), files});
      };
      const settings = {
        arguments: job.args || [],
        noInitialRun: false,
        preRun: [(m) => {
          module = m;
          m.FS.init(null, null, (b) => b !== null && err.push(b & 255));
          m.FS.mkdirTree('/tmp');
          m.FS.close(m.FS.streams[1]);
          m.FS.open(stdoutFile, 'w');  // the lowest free descriptor: 1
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
          if (job.progress) {
            watchTrack(m, job.progress);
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

  // Calls report(t) with the simulated time of the last row the run's track has written,
  // as the library writes it out (about once a second of a long run).
  function watchTrack(m, report) {
    const write = m.FS.write;
    m.FS.write = (stream, buffer, offset, length, ...rest) => {
      if (stream.path && stream.path.endsWith('track.csv') && length > 0) {
        const chunk = buffer.subarray(offset, offset + length);
        const end = chunk.lastIndexOf(10, chunk.length - 2);
        if (end >= 0) {
          const row = new TextDecoder().decode(chunk.subarray(end + 1, end + 40));
          const t = parseFloat(row);
          if (Number.isFinite(t)) {
            report(t);
          }
        }
      }
      return write(stream, buffer, offset, length, ...rest);
    };
  }

  // A run's files as the runner keeps them: the camera's frames only where it took one, as
  // the library writes their header either way.
  function keptRunFiles(files) {
    const frames = files['frames.csv'];
    if (frames !== undefined && frames !== null) {
      const end = typeof frames === 'string' ? frames.indexOf('\n') : frames.indexOf(10);
      if (end < 0 || end + 1 >= frames.length) {
        delete files['frames.csv'];
      }
    }
    return files;
  }

  global.runProgram = runProgram;
  global.watchTrack = watchTrack;
  global.keptRunFiles = keptRunFiles;
})(typeof self !== 'undefined' ? self : globalThis);
