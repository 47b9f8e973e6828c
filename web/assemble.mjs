// Puts the lab's site together in OUT from the web build's modules and the sources:
// index.html, a page per experiment, and code/ (each module a script that a page from
// file:// may load, since it may not fetch).
//
//   node assemble.mjs OUT MODULES_DIR CHECKOUT LIST_FILE
//
// LIST_FILE is what `pucksim-runner list` prints: controller, world, what it shows.
import fs from 'node:fs';
import path from 'node:path';
import crypto from 'node:crypto';

const [out, modules, root, listFile] = process.argv.slice(2);
const site = path.join(root, 'web', 'site');
const read = (file) => fs.readFileSync(file, 'utf8');
const html = (text) => text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;')
                           .replace(/"/g, '&quot;');
// A module as {factory, wasm}: its factory as an expression, whatever name its build gave
// it, and its wasm (base64) taken out of it, so that a worker compiles it once for all
// the instances it makes.
function program(file) {
  const inline = /wasmBinaryFile="data:application\/octet-stream;base64,([A-Za-z0-9+/=]*)"/;
  const source = read(file);
  const found = inline.exec(source);
  if (!found) {
    throw new Error(`${file}: no wasm inside (built without -sSINGLE_FILE=1?)`);
  }
  const rest = source.replace(inline, 'wasmBinaryFile="data:application/octet-stream;base64,"');
  return {factory: `(function () {\n${rest}\nreturn PucksimProgram;\n})()`, wasm: found[1]};
}

const experiments = read(listFile).split('\n').filter((l) => l.trim()).map((line) => {
  const [, controller, world, about] = /^(\S+)\s+(\S+)\s+(.*)$/.exec(line);
  return {controller, file: path.basename(world), about, world: read(path.join(root, world))};
});

// The site's files by their place in OUT, written all together at the end.
const files = new Map();
const put = (name, text) => files.set(name, text);

const pageAssets = {};
// The run page's files, whichever the runner's page takes.
for (const name of fs.readdirSync(path.join(root, 'runner', 'share'))) {
  if (/\.(html|css|js)$/.test(name)) {
    pageAssets[name] = read(path.join(root, 'runner', 'share', name));
  }
}
for (const name of ['uPlot.iife.min.js', 'uPlot.min.css']) {
  pageAssets[`uplot/${name}`] = read(path.join(root, 'node_modules', 'uplot', 'dist', name));
}
const runtime = {
  program: read(path.join(site, 'program.js')),
  pythonRun: read(path.join(site, 'python_run.js')),
  worker: read(path.join(site, 'worker.js')),
  pageData: program(path.join(modules, 'page_data.js')),
  pageAssets,
  controllers: {},
};
put(path.join('code', 'runtime.js'), `window.pucksimLabCode = ${JSON.stringify(runtime)};\n`);
put(path.join('code', 'experiments.js'),
    `window.pucksimLabExperiments = ${JSON.stringify(experiments)};\n`);
const template = read(path.join(site, 'lab.html'));
for (const e of experiments) {
  put(path.join('code', `${e.controller}.js`),
      `window.pucksimLabCode.controllers[${JSON.stringify(e.controller)}] = ` +
      `${JSON.stringify(program(path.join(modules, `${e.controller}.js`)))};\n`);
  put(`${e.controller}.html`, template.replaceAll('<!--CONTROLLER-->', e.controller)
                                      .replaceAll('<!--ABOUT-->', html(e.about)));
}
const rows = experiments.map((e) => `<tr><td><a href="${e.controller}.html">${e.controller}</a></td>` +
                                    `<td>${html(e.file)}</td><td>${html(e.about)}</td></tr>`);
put('index.html', read(path.join(site, 'index.html')).replace('<!--EXPERIMENTS-->', rows.join('\n')));
for (const name of ['lab.js', 'lab_runs.js', 'write.js', 'lab.css']) {
  put(name, read(path.join(site, name)));
}

// Python in the page: the interpreter (Pyodide, from npm), the `controller` package as it
// is, the library's module, and what the page starts from: the template, in the world of
// the first Python example, and each example whose world's robot names its script.
const pyodide = path.join(root, 'node_modules', 'pyodide');
for (const needed of [path.join(pyodide, 'pyodide.asm.wasm'), path.join(root, 'node_modules', 'fflate')]) {
  if (!fs.existsSync(needed)) {
    process.stderr.write(`pucksim: lab: no ${path.relative(root, needed)} (./pucksim setup installs it from npm)\n`);
    process.exit(1);
  }
}
const controllerField = /(\bcontroller\s+)"[^"]*"/;
const starts = [];
const examples = path.join(root, 'examples');
for (const example of fs.readdirSync(examples).sort()) {
  const controllers = path.join(examples, example, 'controllers');
  const worldsDir = path.join(examples, example, 'worlds');
  if (!fs.existsSync(controllers) || !fs.existsSync(worldsDir)) {
    continue;
  }
  for (const name of fs.readdirSync(controllers).sort()) {
    const script = path.join(controllers, name, `${name}.py`);
    const world = fs.readdirSync(worldsDir).sort().filter((w) => w.endsWith('.wbt'))
        .find((w) => (controllerField.exec(read(path.join(worldsDir, w))) || [])[0]?.includes(`"${name}"`));
    if (fs.existsSync(script) && world) {
      starts.push({title: `the example ${example}`, name, source: read(script),
                   world: read(path.join(worldsDir, world)), worldName: world});
    }
  }
}
if (starts.length === 0) {
  throw new Error(`${examples}: no Python example to start from`);
}
starts.unshift({title: 'obstacle avoidance (a template)', name: 'my_controller',
                source: read(path.join(site, 'template.py')),
                world: starts[0].world.replace(controllerField, '$1"my_controller"'),
                worldName: 'my_controller.wbt'});
const packageFiles = {};
for (const name of fs.readdirSync(path.join(root, 'python', 'controller')).sort()) {
  if (name.endsWith('.py')) {
    packageFiles[name] = read(path.join(root, 'python', 'controller', name));
  }
}
const binary = (file) => fs.readFileSync(file).toString('base64');
put(path.join('code', 'python.js'), `window.pucksimLabPython = ${JSON.stringify({
  loader: read(path.join(pyodide, 'pyodide.js')),
  interpreter: read(path.join(pyodide, 'pyodide.asm.js')),
  wasm: binary(path.join(pyodide, 'pyodide.asm.wasm')),
  stdlib: binary(path.join(pyodide, 'python_stdlib.zip')),
  lock: read(path.join(pyodide, 'pyodide-lock.json')),
  package: packageFiles,
  library: program(path.join(modules, 'controller_library.js')),
  starts,
})};\n`);
put(path.join('code', 'fflate.js'), read(path.join(root, 'node_modules', 'fflate', 'umd', 'index.js')));
put('write.html', read(path.join(site, 'write.html')));


// The reason of a failed call as strerror words it: "no space left on device".
const reason = (error) => (/^[A-Z0-9_]+: ([^,]*)/.exec(error.message) || [, error.message])[1];

// Each file to a temporary file beside its place (made anew, never through a link), synced;
// then all renamed into place, the pages last, so that a lab in OUT is always a whole one.
// One that cannot be written is named with its reason, and nothing of the set is in place.
function writeWhole(out, files) {
  const made = [];
  const names = [...files.keys()].sort((a, b) => a.endsWith('.html') - b.endsWith('.html'));
  let current = '';
  try {
    for (const dir of new Set([out, path.join(out, 'code')])) {
      current = dir;
      fs.mkdirSync(dir, {recursive: true});
      if (fs.lstatSync(dir).isSymbolicLink() && dir !== out) {
        throw new Error('a link, which the site is not written through');
      }
      // What a stopped write left.
      for (const name of fs.readdirSync(dir)) {
        if (/^\..+\.lab-[0-9a-f]{12}$/.test(name)) {
          fs.rmSync(path.join(dir, name), {force: true});
        }
      }
    }
    const {O_WRONLY, O_CREAT, O_EXCL, O_NOFOLLOW} = fs.constants;
    for (const name of names) {
      const place = path.join(out, name);
      current = place;
      const temporary = path.join(path.dirname(place),
                                  `.${path.basename(place)}.lab-${crypto.randomBytes(6).toString('hex')}`);
      const fd = fs.openSync(temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0o644);
      made.push(temporary);
      try {
        const bytes = Buffer.from(files.get(name));
        for (let done = 0; done < bytes.length;) {
          done += fs.writeSync(fd, bytes, done, bytes.length - done);
        }
        fs.fsyncSync(fd);
      } finally {
        fs.closeSync(fd);
      }
    }
    for (let i = 0; i < names.length; ++i) {
      current = path.join(out, names[i]);
      fs.renameSync(made[i], current);
      made[i] = null;
    }
    for (const dir of new Set([out, path.join(out, 'code')])) {
      const fd = fs.openSync(dir, fs.constants.O_RDONLY);
      fs.fsyncSync(fd);
      fs.closeSync(fd);
    }
  } catch (error) {
    for (const temporary of made) {
      if (temporary) {
        fs.rmSync(temporary, {force: true});
      }
    }
    process.stderr.write(`pucksim: lab: cannot write '${current}': ${reason(error)}\n`);
    process.exit(1);
  }
}

writeWhole(out, files);
