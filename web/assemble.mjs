// Puts the lab's site together in OUT from the web build's modules and the sources:
// index.html, a page per experiment, and code/ (each module a script that a page from
// file:// may load, since it may not fetch).
//
//   node assemble.mjs OUT MODULES_DIR CHECKOUT LIST_FILE
//
// LIST_FILE is what `pucksim-runner list` prints: controller, world, what it shows.
import fs from 'node:fs';
import path from 'node:path';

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

fs.mkdirSync(path.join(out, 'code'), {recursive: true});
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
  worker: read(path.join(site, 'worker.js')),
  pageData: program(path.join(modules, 'page_data.js')),
  pageAssets,
  controllers: {},
};
fs.writeFileSync(path.join(out, 'code', 'runtime.js'),
                 `window.pucksimLabCode = ${JSON.stringify(runtime)};\n`);
fs.writeFileSync(path.join(out, 'code', 'experiments.js'),
                 `window.pucksimLabExperiments = ${JSON.stringify(experiments)};\n`);
const template = read(path.join(site, 'lab.html'));
for (const e of experiments) {
  fs.writeFileSync(path.join(out, 'code', `${e.controller}.js`),
                   `window.pucksimLabCode.controllers[${JSON.stringify(e.controller)}] = ` +
                   `${JSON.stringify(program(path.join(modules, `${e.controller}.js`)))};\n`);
  fs.writeFileSync(path.join(out, `${e.controller}.html`),
                   template.replaceAll('<!--CONTROLLER-->', e.controller)
                           .replaceAll('<!--ABOUT-->', html(e.about)));
}
const rows = experiments.map((e) => `<tr><td><a href="${e.controller}.html">${e.controller}</a></td>` +
                                    `<td>${html(e.file)}</td><td>${html(e.about)}</td></tr>`);
fs.writeFileSync(path.join(out, 'index.html'),
                 read(path.join(site, 'index.html')).replace('<!--EXPERIMENTS-->', rows.join('\n')));
for (const name of ['lab.js', 'lab.css']) {
  fs.copyFileSync(path.join(site, name), path.join(out, name));
}
