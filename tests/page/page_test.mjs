// The run pages in a real browser: headless Chromium opens the page of every shipped
// experiment (and of a run that ended before its log was finished), with no error in
// its console; dragging the time slider moves the robot. What each chart draws is read
// from the page and compared with the log's own columns and plot commands, and the
// clock's time with the track's. A log plotted without its track gets a page without
// an arena. A sweep's page draws its starts on their floors; a start or a row clicked
// shows its run and the command that repeats it beside the arena, in the address too, at
// a wide and a narrow window, and the page never scrolls sideways; it opens on the
// measure and run its address names, else on one that varies over the sweep.
//
//   node page_test.mjs RUNNER [SCREENSHOT_DIR]      (PUCKSIM_PAGE_SHARD=K/N: a share of them)
//
// Chromium is driven over its DevTools protocol on a pipe (--remote-debugging-pipe), so
// nothing but node and the browser is needed. With SCREENSHOT_DIR, a screenshot of each
// page after the drag (a sweep's: after the clicks) is left there.
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {after, before, test as nodeTest} from 'node:test';
import {fileURLToPath} from 'node:url';
import zlib from 'node:zlib';

import {Browser} from './browser.mjs';

const [runner, shots] = process.argv.slice(2).map((p) => path.resolve(p));
// PUCKSIM_PAGE_SHARD=K/N: every N-th test from the K-th only, so that N processes share the
// tests (each makes the runs they draw).
const [shardAt, shards] = (process.env.PUCKSIM_PAGE_SHARD ?? '1/1').split('/').map(Number);
let tests = 0;
const test = (...args) => (tests++ % shards === shardAt - 1 ? nodeTest : nodeTest.skip)(...args);
// The experiments as the runner lists them, one a line, the controller first.
const experiments = spawnSync(runner, ['list'], {encoding: 'utf8'})
                        .stdout.split('\n').filter((line) => line).map((line) => line.split(' ')[0]);

let browser;
let work;

function makeRun(args) {
  const made = spawnSync(runner, args, {cwd: work, encoding: 'utf8'});
  assert.equal(made.status, 0, made.stderr);
}

// A plot-script log as the test reads it, apart from the runner: its matrix, its named
// columns (scaled as the footer says), the argument lists of its plot commands, and its
// scalar parameters.
function readLog(file) {
  const lines = fs.readFileSync(file, 'utf8').split('\n');
  const open = lines.findIndex((line) => /^\s*\w+\s*=\s*\[\s*$/.test(line));
  const close = lines.findIndex((line, i) => i > open && line.trim() === '];');
  const matrix = lines[open].trim().split(/\s*=/)[0];
  const rows = lines.slice(open + 1, close).map((line) => line.split(',').map(Number));
  const columns = {};
  const plots = [];
  const parameters = {};
  for (const line of lines.slice(0, open)) {
    const m = line.match(/^(\w+) = ([-0-9.]+);$/);
    if (m) {
      parameters[m[1]] = Number(m[2]);
    }
  }
  for (const line of lines.slice(close + 1)) {
    const column = line.match(/^\s*(\w+)\s*=\s*(\w+)\(:,\s*(\d+)\)\s*(?:\/\s*([0-9.]+))?\s*;/);
    if (column && column[2] === matrix) {
      const k = Number(column[3]) - 1;
      const by = column[4] ? Number(column[4]) : 1;
      columns[column[1]] = rows.map((row) => row[k] / by);
    }
    const plot = line.match(/^\s*plot\((.*)\)\s*;?\s*$/);
    if (plot) {
      plots.push(plot[1].split(',').map((a) => a.trim()));
    }
  }
  return {lines, rows, columns, plots, parameters};
}

// The (x, y) pairs of a log's plot commands that name its columns; x is '' for plot(y).
function plottedPairs(log) {
  const pairs = [];
  for (const args of log.plots) {
    for (let k = 0; k < args.length;) {
      if (args[k].startsWith("'")) {
        k += 1;
        continue;
      }
      const pair = k + 1 < args.length && !args[k + 1].startsWith("'")
        ? {x: args[k], y: args[k + 1]} : {x: '', y: args[k]};
      k += pair.x ? 2 : 1;
      if (log.columns[pair.y] && (!pair.x || log.columns[pair.x])) {
        pairs.push(pair);
      }
    }
  }
  return pairs;
}

// The times of track.csv, point by point (0: the start).
function trackTimes(dir) {
  return fs.readFileSync(path.join(dir, 'track.csv'), 'utf8').split('\n')
    .filter((line) => /^[-0-9]/.test(line)).map((line) => Number(line.split(',')[0]));
}

async function drawnOf(page) {
  return JSON.parse(await page.evaluate('JSON.stringify(window.pucksimPage.drawn())'));
}

const clockPattern = /^(?:t = (-?[0-9.]+) s, )?step (\d+) of (\d+)$/;

before(() => {
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'pucksim-pages-'));
  makeRun(['run', '--all', '--no-png', '--out', 'runs']);
  // Two hours: columns of 225,000 values, more than a call can take as its arguments.
  makeRun(['run', 'vehicle_divisive', '--duration', '7200', '--no-png', '--out', 'long']);
  // A log alone in its folder, as a user might keep one: `plot` without a track.
  fs.mkdirSync(path.join(work, 'alone'));
  fs.copyFileSync(path.join(work, 'runs', 'line_counts', 'Robot.m'),
                  path.join(work, 'alone', 'Robot.m'));
  // A log cut short where a run was killed (in the full simulator, say): no footer names
  // its columns. Beside the track and trace of a real run, `plot` writes its page.
  const unfinished = path.join(work, 'unfinished');
  fs.mkdirSync(unfinished);
  for (const file of ['track.csv', 'trace.txt']) {
    fs.copyFileSync(path.join(work, 'runs', 'line_counts', file), path.join(unfinished, file));
  }
  const log = fs.readFileSync(path.join(work, 'runs', 'line_counts', 'Robot.m'), 'utf8');
  fs.writeFileSync(path.join(unfinished, 'Robot.m'), log.split('\n').slice(0, 300).join('\n'));
  const alone = spawnSync(runner, ['plot', 'Robot.m'], {cwd: path.join(work, 'alone'),
                                                       encoding: 'utf8'});
  assert.equal(alone.status, 0, alone.stderr);
  const plotted = spawnSync(runner, ['plot', 'Robot.m'], {cwd: unfinished, encoding: 'utf8'});
  assert.equal(plotted.status, 1, plotted.stderr);
  assert.match(plotted.stderr, /draws no figure: its data matrix is not closed/);
  // Sweeps of the shipped worlds: a vehicle's, long enough that its table scrolls in its
  // box, and an odometry one's; and a vehicle's in a world without a light.
  makeRun(['sweep', 'vehicle_divisive', '--starts', '40', '--seeds', '1..2', '--duration', '10',
           '--out', 'vehicles']);
  makeRun(['sweep', 'line_counts', '--starts', '10', '--x=-0.3..0.3', '--y=-0.3..0.3',
           '--duration', '30', '--out', 'odometry']);
  fs.writeFileSync(path.join(work, 'dark.wbt'),
                   '#VRML_SIM R2023b utf8\nRectangleArena { floorSize 1 1 }\nE-puck { }\n');
  makeRun(['sweep', 'vehicle_divisive', '--starts', '6', '--duration', '5', '--world', 'dark.wbt',
           '--out', 'dark']);
  makeRun(['sweep', 'vehicle_divisive', '--seeds', '9007199254740992..9007199254740993',
           '--duration', '2', '--out', 'seeds']);
  makeRun(['sweep', 'vehicle_divisive', '--vary', 'PointLight.intensity=0.5,2', '--starts', '6',
           '--duration', '5', '--out', 'varied']);
  makeRun(['sweep', 'vehicle_divisive,vehicle_crossed', '--starts', '4', '--duration', '5',
           '--out', 'wirings']);
  // Runs to lay devices files beside: a short one, and one whose page goes packed.
  makeRun(['run', 'vehicle_divisive', '--duration', '20', '--no-png', '--out', 'devices']);
  makeRun(['run', 'vehicle_divisive', '--duration', '300', '--no-png', '--out', 'devices-long']);
  // A run of the camera's example, which turns until it sees the red box and drives to it.
  makeRun(['run', '--world', fileURLToPath(new URL('../../examples/find_red/worlds/find_red.wbt',
                                                   import.meta.url)),
           '--duration', '20', '--no-png', '--out', 'camera']);
  browser = new Browser();
});

after(async () => {
  await browser.close();
  fs.rmSync(work, {recursive: true, force: true});
});

// Drags the slider's thumb from its left end to `fraction` of its width.
async function drag(page, fraction) {
  const box = await page.evaluate(
      'JSON.stringify(document.getElementById("slider").getBoundingClientRect())');
  const {left, top, width, height} = JSON.parse(box);
  const y = top + height / 2;
  await page.mouse('mousePressed', left + 2, y);
  for (const f of [0.2, 0.4, fraction]) {
    await page.mouse('mouseMoved', left + f * width, y);
  }
  await page.mouse('mouseReleased', left + fraction * width, y);
}

async function check(dir, name) {
  const page = await browser.open(path.join(work, dir, 'index.html'));
  try {
    const charts = await page.evaluate('window.pucksimPage.charts');
    assert.ok(charts > 0, 'no chart on the page');
    const start = await page.evaluate('JSON.stringify(window.pucksimPage.robot())');
    const pixels = await page.evaluate('document.getElementById("arena").toDataURL()');
    await drag(page, 0.6);
    await page.evaluate("window.scrollTo(0, 0)");
    const step = await page.evaluate('window.pucksimPage.step');
    const moved = JSON.parse(await page.evaluate('JSON.stringify(window.pucksimPage.robot())'));
    const last = await page.evaluate('Number(document.getElementById("slider").max)');
    assert.ok(step > 0.5 * last && step < 0.7 * last, `the slider went to step ${step} of ${last}`);
    const from = JSON.parse(start);
    assert.ok(Math.hypot(moved.x - from.x, moved.y - from.y) > 3,
              `the robot stayed at (${from.x}, ${from.y})`);
    assert.notEqual(await page.evaluate('document.getElementById("arena").toDataURL()'), pixels,
                    'the arena was not drawn anew');
    const trace = await page.evaluate('document.getElementById("trace-line").textContent');
    assert.ok(trace.length > 0);
    if (shots) {
      await page.screenshot(path.join(shots, `${name}.png`));
    }
    assert.deepEqual(page.errors, []);
  } finally {
    await page.close();
  }
}

for (const name of experiments) {
  test(`the page of ${name} shows the run without errors and follows the slider`,
       () => check(path.join('runs', name), name));
}

test('the page of a run that ended before its log was finished still charts its columns',
     async () => {
       await check('unfinished', 'line_counts-unfinished');
       const page = await browser.open(path.join(work, 'unfinished', 'index.html'));
       const titles = await page.evaluate(
           '[...document.querySelectorAll("#charts h2")].map((h) => h.textContent).join("|")');
       await page.close();
       assert.match(titles, /no footer/);
     });

for (const name of experiments) {
  test(`the x-y charts of ${name} draw each series from its own pair of the log's columns`,
       async () => {
         const dir = path.join(work, 'runs', name);
         const log = readLog(path.join(dir, fs.readdirSync(dir).find((f) => f.endsWith('.m'))));
         const page = await browser.open(path.join(dir, 'index.html'));
         try {
           const same = (a, b) => a.length === b.length && a.every((v, i) => v === b[i]);
           const pairs = plottedPairs(log);
           const xyPairs = pairs.filter((p) => p.x && p.x !== 'time');
           const drawn = await drawnOf(page);
           const xy = drawn.filter((c) => c.kind === 'xy').flatMap((c) => c.series);
           assert.equal(xy.length, xyPairs.length, 'x-y series on the page');
           for (const p of xyPairs) {
             assert.ok(xy.some((s) => same(s.x, log.columns[p.x]) && same(s.y, log.columns[p.y])),
                       `no x-y series draws ${p.y} against ${p.x}`);
           }
           // A series against time or the step draws its own column.
           const lines = drawn.filter((c) => c.kind === 'line').flatMap((c) => c.series);
           for (const p of pairs.filter((q) => !q.x || q.x === 'time')) {
             assert.ok(lines.some((s) => same(s.y, log.columns[p.y])), `no chart draws ${p.y}`);
           }
           // Each series lies within its chart's ranges, and the cursor of a step is on the
           // point of each series' own row.
           const step = Math.floor(log.rows.length / 2);
           await page.evaluate(`window.pucksimPage.setStep(${step})`);
           for (const chart of (await drawnOf(page)).filter((c) => c.kind === 'xy')) {
             chart.series.forEach((s, i) => {
               const inside = (v, [low, high]) => v >= low && v <= high;
               assert.ok(s.x.every((v) => inside(v, chart.scales.x)), `${chart.title}: x range`);
               assert.ok(s.y.every((v) => inside(v, chart.scales.y)), `${chart.title}: y range`);
               assert.deepEqual(chart.cursor[i], [s.x[step - 1], s.y[step - 1]], chart.title);
             });
           }
           assert.deepEqual(page.errors, []);
         } finally {
           await page.close();
         }
       });

  test(`the page of ${name} has one time per step: the clock's, the track's, the charts'`,
       async () => {
         const dir = path.join(work, 'runs', name);
         const times = trackTimes(dir);
         const page = await browser.open(path.join(dir, 'index.html'));
         try {
           const rows = await page.evaluate('window.pucksimPage.rows');
           // The last step the log wrote a row in (the stop step of an odometry run), the
           // step after it and the last of the run.
           const last = times.length - 1;
           for (const step of new Set([rows, Math.min(rows + 1, last), last])) {
             await page.evaluate(`window.pucksimPage.setStep(${step})`);
             const clock = (await page.evaluate('document.getElementById("clock").textContent'))
                               .match(clockPattern);
             assert.ok(clock, 'the clock reads a time and a step');
             assert.equal(clock[1], times[step].toFixed(3), `the clock at step ${step}`);
             const timed = (await drawnOf(page)).filter((c) => c.againstTime);
             for (const chart of timed) {
               assert.match(chart.xLabel, /track\.csv/);
               if (step <= rows) {
                 assert.equal(chart.cursor.toFixed(3), clock[1], `${chart.title} at step ${step}`);
               }
             }
           }
           assert.match(await page.evaluate('document.getElementById("time-note").textContent'),
                        /track\.csv/);
           assert.deepEqual(page.errors, []);
         } finally {
           await page.close();
         }
       });
}

test('the caption the divisive log formats from its parameters is under its chart', async () => {
  const dir = path.join(work, 'runs', 'vehicle_divisive');
  const log = readLog(path.join(dir, 'Tavrel_Test_5a.m'));
  // The footer's sprintf of %W.Pf conversions, applied to the parameters it names.
  const at = log.lines.findIndex((line) => line.includes('sprintf('));
  const [, format, names] = log.lines[at].match(/sprintf\('(.*)',(.*)\);/);
  const values = names.split(',').map((n) => log.parameters[n.trim()]);
  const expected = format.replace(/\\n/g, '\n').replace(
      /%(\d*)\.(\d+)f/g, (_, width, decimals) =>
        values.shift().toFixed(Number(decimals)).padStart(Number(width || 0)));
  const title = log.lines.slice(0, at).reverse().find((line) => line.startsWith('title('))
                    .match(/'(.*)'/)[1];
  const page = await browser.open(path.join(dir, 'index.html'));
  try {
    const captions = JSON.parse(await page.evaluate(
        'JSON.stringify([...document.querySelectorAll(".chart .caption")].map((p) => ' +
        '({text: p.textContent, chart: p.parentElement.querySelector("h3").textContent, ' +
        'shown: p.getBoundingClientRect().height > 0})))'));
    assert.deepEqual(captions, [{text: expected, chart: title, shown: true}]);
    assert.match(expected, /^A = 250\.00, B = 100\.00, .*\n offset = 500\.00, tonic = {2}0\.25$/s);
    assert.deepEqual(page.errors, []);
  } finally {
    await page.close();
  }
});

// A camera's run: at every step the page shows the frame frames.csv holds for it, the last
// drawn at or before that step's time, pixel for pixel; none before the first.
test('the page of a camera run shows what the camera saw at each step', async () => {
  const dir = path.join(work, 'camera');
  const times = trackTimes(dir);
  const frames = fs.readFileSync(path.join(dir, 'frames.csv'), 'utf8').split('\n').slice(1)
                   .filter((line) => line).map((line) => line.split(','));
  assert.ok(frames.length > 10, `${frames.length} frames`);
  const page = await browser.open(path.join(dir, 'index.html'));
  try {
    for (const step of [0, 1, 40, 150, 300, times.length - 1]) {
      await page.evaluate(`window.pucksimPage.setStep(${step})`);
      const shown = JSON.parse(await page.evaluate(
          '(() => { const c = document.querySelector("#camera-view canvas");' +
          ' return JSON.stringify([...c.getContext("2d").getImageData(0, 0, c.width, c.height)' +
          '.data]); })()'));
      const row = frames.filter((f) => Number(f[0]) <= times[step] + 1e-9).pop();
      if (row === undefined) {
        assert.ok(shown.every((v) => v === 0), `step ${step}: a frame before the first`);
        continue;
      }
      const rgb = Buffer.from(row[4], 'base64');
      const expected = [];
      for (let i = 0; i < rgb.length; i += 3) {
        expected.push(rgb[i], rgb[i + 1], rgb[i + 2], 255);
      }
      assert.deepEqual(shown, expected, `step ${step}: not the frame of ${row[0]} s`);
    }
    const caption = await page.evaluate('document.querySelector("#camera-view figcaption").textContent');
    assert.match(caption, /^What the camera saw at this step: 52 x 39, field of view 0\.84 rad/);
    if (shots) {
      await page.evaluate('window.pucksimPage.setStep(150)');
      await page.screenshot(path.join(shots, 'find_red.png'));
    }
    assert.deepEqual(page.errors, []);
  } finally {
    await page.close();
  }
});

// Without a track beside it, a log's page charts it and says in one line why there is no
// arena; its steps are the log's rows and its times the log's time column.
test('the page of a log plotted without its track has its charts and no arena', async () => {
  const dir = path.join(work, 'alone');
  const log = readLog(path.join(dir, 'Robot.m'));
  assert.deepEqual(fs.readdirSync(dir).sort(), ['Robot.m', 'figure1.png', 'index.html']);
  const page = await browser.open(path.join(dir, 'index.html'));
  try {
    assert.ok(await page.evaluate('window.pucksimPage.charts') > 0, 'no chart on the page');
    assert.equal(await page.evaluate('getComputedStyle(document.getElementById("arena-box")).display'),
                 'none');
    const note = JSON.parse(await page.evaluate(
        '(() => { const n = document.getElementById("no-arena"); const s = getComputedStyle(n);' +
        ' return JSON.stringify({text: n.textContent, height: n.clientHeight,' +
        ' line: parseFloat(s.lineHeight) || 1.4 * parseFloat(s.fontSize),' +
        ' padding: parseFloat(s.paddingTop) + parseFloat(s.paddingBottom)}); })()'));
    assert.match(note.text, /^No arena: no track\.csv beside Robot\.m/);
    assert.ok(note.height < note.padding + 1.5 * note.line, `the note takes ${note.height} px`);
    assert.equal(await page.evaluate('window.pucksimPage.robot()'), null);
    const rows = log.rows.length;
    await page.evaluate(`window.pucksimPage.setStep(${rows})`);
    const clock = (await page.evaluate('document.getElementById("clock").textContent'))
                      .match(clockPattern);
    const last = log.columns.time[rows - 1];
    assert.deepEqual(clock.slice(1), [last.toFixed(3), String(rows), String(rows)]);
    for (const chart of (await drawnOf(page)).filter((c) => c.againstTime)) {
      assert.match(chart.xLabel, /the time column of Robot\.m/);
      assert.equal(chart.cursor, last);
    }
    const summary = await page.evaluate('document.getElementById("summary").textContent');
    assert.match(summary, new RegExp(`simulated time${last.toFixed(3)} s, the last time in Robot\\.m`));
    assert.match(summary, new RegExp(`control steps${rows}, the rows of Robot\\.m`));
    if (shots) {
      await page.screenshot(path.join(shots, 'line_counts-alone.png'));
    }
    assert.deepEqual(page.errors, []);
  } finally {
    await page.close();
  }
});

// A sweep over two worlds, a y-up one with a box and a round one with a pillar: every
// start is drawn on its floor, the obstacles with it, a histogram per measure, and a
// start clicked gives the command that repeats its run; each start coloured where its
// measure lies on the legend.
test('the sweep page draws every start and obstacle and repeats the run clicked', async () => {
  // Turned +z onto +y, as a y-up world stands its models; the floor is 1 m along x, 0.6 m along z.
  const up = 'rotation 1 0 0 -1.5707963267948966';
  fs.writeFileSync(path.join(work, 'square.wbt'),
                   '#VRML_SIM R2023b utf8\nWorldInfo { coordinateSystem "NUE" }\n' +
                       `RectangleArena { ${up} floorSize 1 0.6 }\n` +
                       `WoodenBox { ${up} translation 0.3 0.05 0.1 size 0.1 0.1 0.1 }\n` +
                       `PointLight { location 0.4 0.1 0 }\nE-puck { ${up} }\n`);
  fs.writeFileSync(path.join(work, 'round.wbt'),
                   '#VRML_SIM R2023b utf8\nCircleArena { radius 0.6 }\n' +
                       'Solid { translation 0.2 0.2 0.05 ' +
                       'boundingObject Cylinder { radius 0.08 height 0.1 } }\n' +
                       'PointLight { location -0.2 0.1 0.1 }\nE-puck { }\n');
  makeRun(['sweep', 'vehicle_divisive', '--starts', '12', '--duration', '5', '--world',
           'square.wbt', '--world', 'round.wbt', '--out', 'sweep']);
  const page = await browser.open(path.join(work, 'sweep', 'sweep.html'));
  try {
    const count = (selector) => page.evaluate(`document.querySelectorAll('${selector}').length`);
    // Every start's centre within `across` and `up` of the picture's origin.
    const within = (across, up) => page.evaluate(
        `[...document.querySelectorAll('#arena .start circle')].every((c) =>
           Math.abs(c.cx.baseVal.value) <= ${across} && Math.abs(c.cy.baseVal.value) <= ${up})`);
    assert.equal(await count('#runs tbody tr'), 24);
    assert.ok(await count('#histograms .uplot') > 0, 'no histogram drawn');
    for (const world of [0, 1]) {
      await page.evaluate(
          `document.getElementById("world").value = ${world}; window.sweepPage.drawArena()`);
      assert.equal(await count('#arena .start'), 12);
      assert.equal(await count('#arena polygon.floor'), 1);
      assert.equal(await count('#arena polygon.box'), 1);
      assert.equal(await count('#arena .light'), 1);
    }
    assert.ok(await within(0.6, 0.6));
    await page.evaluate('document.getElementById("world").value = 0; window.sweepPage.drawArena()');
    // Seen from above, z across and x up.
    assert.ok(await within(0.3, 0.5), 'a start off the y-up floor');
    // A start's colour is where its run's measure lies on the legend's bar: of all the runs,
    // the least has the bar's left end and the most its right end.
    const rows = fs.readFileSync(path.join(work, 'sweep', 'results.csv'), 'utf8').trim()
                     .split('\n').map((line) => line.split(','));
    // The first measure of results.csv the page colours by whose runs differ in it.
    const offered = await json(page, '[...document.getElementById("measure").options]' +
                                     '.map((o) => o.value)');
    const column = rows[0].findIndex((name, i) => i > rows[0].indexOf('status') &&
        offered.includes(name) && new Set(rows.slice(1).map((r) => r[i])).size > 2);
    const measure = rows[0][column];
    await page.evaluate(`(() => { const m = document.getElementById("measure");
      m.value = "${measure}"; m.dispatchEvent(new Event("change")); })()`);
    const fills = [];
    for (const world of [0, 1]) {
      await page.evaluate(
          `document.getElementById("world").value = ${world}; window.sweepPage.drawArena()`);
      fills.push(...await json(page, `[...document.querySelectorAll('#arena .start circle')]
          .map((c) => c.getAttribute('fill').replace(/ /g, ''))`));
    }
    // The starts drawn world by world, each world's in the order of its runs.
    const values = ['square.wbt', 'round.wbt'].flatMap(
        (file) => rows.slice(1).filter((r) => r[2] === file).map((r) => Number(r[column])));
    const ends = (await page.evaluate('getComputedStyle(document.getElementById("scale"))' +
                                      '.backgroundImage')).match(/rgb\([^)]*\)/g)
                     .map((c) => c.replace(/ /g, ''));
    assert.equal(fills[values.indexOf(Math.min(...values))], ends[0], `${measure}: the least`);
    assert.equal(fills[values.indexOf(Math.max(...values))], ends[ends.length - 1],
                 `${measure}: the most`);
    await page.evaluate('document.getElementById("world").value = 0; window.sweepPage.drawArena()');
    await page.evaluate(
        'document.querySelector("#arena .start").dispatchEvent(new MouseEvent("click"))');
    const command =
        await page.evaluate('document.getElementById("selected-command").textContent');
    assert.match(command, /run vehicle_divisive --world square\.wbt --seed 0 --start=\S+/);
    assert.deepEqual(page.errors, []);
  } finally {
    await page.close();
  }
});

// The address's fragment set to `hash`, once the page has heard of it: its own listener of
// hashchange, added before this one, has run.
function followHash(page, hash) {
  return page.evaluate(`new Promise((done) => {
    addEventListener('hashchange', () => done(), {once: true});
    location.hash = ${JSON.stringify(hash)};
  })`);
}

// The page's answer to `expression`, which it gets as JSON.
async function json(page, expression) {
  return JSON.parse(await page.evaluate(`JSON.stringify(${expression})`));
}

// Whether the element `selector` picks lies wholly within the viewport.
function inSight(page, selector) {
  return page.evaluate(`(() => {
    const r = document.querySelector('${selector}').getBoundingClientRect();
    return r.top >= 0 && r.left >= 0 && r.bottom <= innerHeight && r.right <= innerWidth;
  })()`);
}

async function click(page, x, y) {
  await page.mouse('mouseMoved', x, y);
  await page.mouse('mousePressed', x, y);
  await page.mouse('mouseReleased', x, y);
}

// What the page shows of the run chosen: its number, the address, the command box, the
// row marked, and whether the arena, the command and that row are in sight.
async function chosen(page) {
  return {
    run: await page.evaluate('window.sweepPage.selected()?.run'),
    hash: await page.evaluate('location.hash'),
    command: await page.evaluate('document.getElementById("selected-command").textContent'),
    rows: await json(page, '[...document.querySelectorAll("#runs tr.selected")].map((r) => r.id)'),
    arena: await inSight(page, '#arena'),
    commandBox: await inSight(page, '#selected-command'),
    row: await inSight(page, '#runs tr.selected td'),
  };
}

// No sideways scroll of the page itself; the table scrolls in its own box.
async function noSidewaysScroll(page) {
  const {scroll, inner} = await json(
      page, '({scroll: document.scrollingElement.scrollWidth, inner: innerWidth})');
  assert.ok(scroll <= inner, `the page is ${scroll} px wide in a ${inner} px window`);
}

for (const size of [[1400, 1000], [800, 1000]]) {
  test(`at ${size[0]} px a row or a start clicked shows its run beside the arena`, async () => {
    // Coloured by the closest approach, whose numbers the tip then gives.
    const page = await browser.open(path.join(work, 'vehicles', 'sweep.html') + '#measure=closest_m',
                                    size);
    try {
      const commands = await page.evaluate('window.sweepPage.runs.map((r) => r.command)');
      await noSidewaysScroll(page);
      assert.ok(await page.evaluate(
                    'document.getElementById("table-box").scrollWidth > ' +
                    'document.getElementById("table-box").clientWidth'),
                'the table does not scroll in its box');
      // A row low in the table: brought into sight as a user scrolls to it, then clicked.
      const row = await json(page, `(() => {
        const row = document.getElementById('run-61');
        row.scrollIntoView({block: 'center'});
        const r = row.cells[0].getBoundingClientRect();
        return {x: r.left + r.width / 2, y: r.top + r.height / 2};
      })()`);
      await click(page, row.x, row.y);
      assert.deepEqual(await chosen(page), {
        run: 61, hash: '#measure=closest_m&run=61', command: commands[61], rows: ['run-61'],
        arena: true, commandBox: true, row: true,
      });
      assert.match(commands[61], /run vehicle_divisive --seed 2 --start=\S+ --duration 10$/);

      // A start that nothing covers at its centre: hovering shows its numbers, a click
      // chooses its first run.
      const start = await json(page, `(() => {
        for (const mark of document.querySelectorAll('#arena .start:not(.selected)')) {
          const r = mark.querySelector('circle').getBoundingClientRect();
          const x = r.left + r.width / 2, y = r.top + r.height / 2;
          if (mark.contains(document.elementFromPoint(x, y))) {
            const c = mark.querySelector('circle');
            return {x, y, at: [Number(c.getAttribute('cx')), Number(c.getAttribute('cy'))]};
          }
        }
      })()`);
      await page.mouse('mouseMoved', start.x, start.y);
      const tip = await page.evaluate('document.getElementById("tip").textContent');
      assert.match(tip, /^start x -?[\d.]+ m, y -?[\d.]+ m, heading -?[\d.]+ rad\n/);
      assert.match(tip, /\nrun (\d+), seed 1: closest_m = [\d.]+\nrun \1?\d+, seed 2: closest_m/);
      assert.ok(await inSight(page, '#tip'));
      await click(page, start.x, start.y);
      const picked = await json(page, 'window.sweepPage.selected()');
      assert.deepEqual([picked.start_x_m, picked.start_y_m, picked.seed], [...start.at, '1']);
      assert.deepEqual(await chosen(page), {
        run: picked.run, hash: `#measure=closest_m&run=${picked.run}`,
        command: commands[picked.run], rows: [`run-${picked.run}`], arena: true, commandBox: true,
        row: true,
      });
      // A second click goes on to the start's other seed.
      await click(page, start.x, start.y);
      assert.equal(await page.evaluate('window.sweepPage.selected().seed'), '2');
      await noSidewaysScroll(page);
      if (shots) {
        await page.screenshot(path.join(shots, `sweep-${size[0]}.png`));
      }
      assert.deepEqual(page.errors, []);
    } finally {
      await page.close();
    }
  });
}

test('the sweep page opens on the measure and the run its address names', async () => {
  const page = await browser.open(
      path.join(work, 'vehicles', 'sweep.html') + '#measure=end_distance_m&run=70', [1400, 1000]);
  try {
    assert.equal(await page.evaluate('document.getElementById("measure").value'),
                 'end_distance_m');
    const command = await page.evaluate('window.sweepPage.runs[70].command');
    const shown = await chosen(page);
    assert.deepEqual(shown, {
      run: 70, hash: '#measure=end_distance_m&run=70', command, rows: ['run-70'], arena: true,
      commandBox: true, row: true,
    });
    assert.equal(await page.evaluate('document.querySelectorAll("#arena .start.selected").length'),
                 1);
    // Another address in the same tab is followed too.
    await followHash(page, '#measure=closest_time_s&run=3');
    assert.equal(await page.evaluate('window.sweepPage.selected().run'), 3);
    assert.equal(await page.evaluate('document.getElementById("measure").value'),
                 'closest_time_s');
    assert.deepEqual(page.errors, []);
  } finally {
    await page.close();
  }
});

// An odometry sweep opens on the position error; one in which every run has the same
// value of the experiment's own measure opens on the next that varies; a measure that
// does not vary says so on its scale.
test('the sweep page opens on a measure that varies and names a constant one', async () => {
  const cases = [
    {dir: 'odometry', opens: /^position_error_m$/, constant: 'stop_step',
     every: /^every run: \d+$/},
    {dir: 'dark', opens: /^(?!closest_m$)/, constant: 'closest_m', every: /^every run: none$/},
  ];
  for (const {dir, opens, constant, every} of cases) {
    const file = path.join(work, dir, 'sweep.html');
    let page = await browser.open(file, [1400, 1000]);
    const measure = await page.evaluate('document.getElementById("measure").value');
    assert.match(measure, opens, dir);
    assert.doesNotMatch(await page.evaluate('document.getElementById("scale-low").textContent'),
                        /every run/, `${dir} opens on ${measure}`);
    assert.deepEqual(page.errors, []);
    await page.close();
    page = await browser.open(`${file}#measure=${constant}`, [1400, 1000]);
    assert.match(await page.evaluate('document.getElementById("scale-low").textContent'), every);
    assert.deepEqual(page.errors, []);
    await page.close();
  }
});

// Seeds beyond the 53 bits of a JavaScript number are shown and sorted as they are.
test('the sweep page shows and sorts seeds of 64 bits as they are', async () => {
  const page = await browser.open(path.join(work, 'seeds', 'sweep.html') + '#run=1', [1400, 1000]);
  try {
    assert.deepEqual(await page.evaluate('window.sweepPage.runs.map((r) => r.seed)'),
                     ['9007199254740992', '9007199254740993']);
    assert.match(await page.evaluate('document.getElementById("selected-run").textContent'),
                 /^run 1, seed 9007199254740993: /);
    const heading = await json(page, `(() => {
      const th = [...document.querySelectorAll('#runs th')].find((t) => t.textContent === 'seed');
      const r = th.getBoundingClientRect();
      return {x: r.left + r.width / 2, y: r.top + r.height / 2};
    })()`);
    await click(page, heading.x, heading.y);
    await click(page, heading.x, heading.y);
    assert.deepEqual(await page.evaluate(
                         '[...document.querySelectorAll("#runs tbody tr")].map((r) => r.id)'),
                     ['run-1', 'run-0']);
    assert.deepEqual(page.errors, []);
  } finally {
    await page.close();
  }
});

// The rows of the sweep page's table, the starts in its arena and the run chosen, and
// what `more` adds (object members, as JavaScript text).
function shownRuns(page, more = '') {
  return json(page, `({
    rows: [...document.querySelectorAll('#runs tbody tr')].map((r) => Number(r.id.slice(4))),
    starts: document.querySelectorAll('#arena .start').length,
    chosen: window.sweepPage.selected() && window.sweepPage.selected().run,
    ${more}
  })`);
}

// The option `value` of the select `id` picked, as a user picks it.
function pickOption(page, id, value) {
  return page.evaluate(`(() => {
    const select = document.getElementById('${id}');
    select.value = '${value}';
    select.dispatchEvent(new Event('change'));
  })()`);
}

// A sweep that varies a field shows one value of it at a time, the first to begin with;
// another value chosen keeps the start and seed of the run chosen.
test('the sweep page shows the runs of the value of a varied field chosen', async () => {
  const page = await browser.open(path.join(work, 'varied', 'sweep.html') + '#run=1',
                                  [1400, 1000]);
  try {
    const shown = () => shownRuns(page);
    assert.deepEqual(await page.evaluate(
                         '[...document.getElementById("vary-0").options].map((o) => o.text)'),
                     ['0.5', '2', 'every value']);
    assert.deepEqual(await shown(), {rows: [0, 1, 2, 3, 4, 5], starts: 6, chosen: 1});
    const choose = (value) => pickOption(page, 'vary-0', value);
    await choose('2');
    assert.deepEqual(await shown(), {rows: [6, 7, 8, 9, 10, 11], starts: 6, chosen: 7});
    await choose('*');
    const all = await shown();
    assert.equal(all.rows.length, 12);
    assert.equal(all.starts, 6);
    // An address that names a run of the other value shows that value.
    await followHash(page, '#run=2');
    await choose('2');
    await followHash(page, '#run=3');
    assert.equal(await page.evaluate('document.getElementById("vary-0").value'), '0.5');
    assert.deepEqual((await shown()).chosen, 3);
    assert.deepEqual(page.errors, []);
  } finally {
    await page.close();
  }
});

// A sweep of several controllers shows one controller's runs at a time, in its world, and
// each measure of all of them side by side; another controller chosen keeps the start.
test('the sweep page splits the runs by controller and sets them side by side', async () => {
  const page = await browser.open(path.join(work, 'wirings', 'sweep.html') + '#run=1',
                                  [1400, 1000]);
  try {
    const shown = () =>
      shownRuns(page, "world: document.getElementById('world').selectedOptions[0].text");
    assert.deepEqual(await page.evaluate(
                         '[...document.getElementById("controller").options].map((o) => o.text)'),
                     ['vehicle_divisive', 'vehicle_crossed', 'every controller']);
    assert.deepEqual(await shown(), {rows: [0, 1, 2, 3], starts: 4, chosen: 1,
                                     world: 'worlds/vehicle_divisive.wbt (ENU)'});
    const head = await page.evaluate(
        '[...document.querySelectorAll("#by-controller thead th")].map((t) => t.textContent)');
    assert.deepEqual(head, ['measure', 'vehicle_divisive', 'vehicle_crossed']);
    // Each histogram has a series of bars per controller.
    const labels = await page.evaluate(
        '[...document.querySelector(".histogram").querySelectorAll(".u-series .u-label")]' +
        '.map((l) => l.textContent)');
    assert.deepEqual(labels.slice(1), ['vehicle_divisive', 'vehicle_crossed']);
    await pickOption(page, 'controller', 'vehicle_crossed');
    assert.deepEqual(await shown(), {rows: [4, 5, 6, 7], starts: 4, chosen: 5,
                                     world: 'worlds/vehicle_crossed.wbt (ENU)'});
    // A world of the other controller chosen shows that controller.
    await pickOption(page, 'world', 0);
    assert.equal(await page.evaluate('document.getElementById("controller").value'),
                 'vehicle_divisive');
    assert.deepEqual((await shown()).rows, [0, 1, 2, 3]);
    assert.deepEqual(page.errors, []);
  } finally {
    await page.close();
  }
});

// Runs ticked in the table have their kept paths drawn in the arena, each from its start
// to where its row says it ended, and the command that makes them again and compares them;
// "every path" draws the path of every run shown.
test('the sweep page draws the paths of the runs ticked and gives the compare command', async () => {
  const page = await browser.open(path.join(work, 'vehicles', 'sweep.html'), [1400, 1000]);
  try {
    const centre = (selector) => json(page, `(() => {
      const r = document.querySelector('${selector}').getBoundingClientRect();
      return [r.left + r.width / 2, r.top + r.height / 2];
    })()`);
    for (const run of [3, 10]) {
      const [x, y] = await centre(`#run-${run} input.tick`);
      await click(page, x, y);
    }
    assert.deepEqual(await page.evaluate('window.sweepPage.ticked()'), [3, 10]);
    // A tick is not a choice of the run.
    assert.equal(await page.evaluate('window.sweepPage.selected()'), null);
    assert.match(await page.evaluate('location.hash'), /tick=3,10/);
    const paths = await json(page, `[...document.querySelectorAll('#arena .path.ticked')].map((g) => {
      const points = g.querySelector('polyline').getAttribute('points').split(' ');
      const end = g.querySelector('circle.end');
      return {first: points[0], count: points.length,
              end: [Number(end.getAttribute('cx')), Number(end.getAttribute('cy'))]};
    })`);
    const runs = await json(page, 'window.sweepPage.runs.filter((r) => [3, 10].includes(r.run))');
    assert.equal(paths.length, 2);
    paths.forEach((p, k) => {
      const r = runs[k];
      assert.equal(p.first, `${r.start_x_m},${r.start_y_m}`);
      assert.ok(p.count > 100 && p.count <= 500, `${p.count} points`);
      assert.ok(Math.abs(p.end[0] - r.end_x_m) < 1e-4 && Math.abs(p.end[1] - r.end_y_m) < 1e-4,
                `end ${p.end} against ${r.end_x_m},${r.end_y_m}`);
    });
    const command = await page.evaluate('document.getElementById("compare-command").textContent');
    const lines = command.split(' &&\n');
    assert.equal(lines.length, 3);
    const dir = path.join(work, 'vehicles');
    assert.equal(lines[0], `${runs[0].command} --out ${dir}/runs/3`);
    assert.equal(lines[1], `${runs[1].command} --out ${dir}/runs/10`);
    assert.match(lines[2], new RegExp(` compare ${dir}/runs/3 ${dir}/runs/10 --out ${dir}/compare$`));
    // The command does what it says: the runs made again, one page of both.
    const made = spawnSync('bash', ['-c', command], {cwd: work, encoding: 'utf8'});
    assert.equal(made.status, 0, made.stderr);
    assert.ok(fs.existsSync(path.join(dir, 'compare', 'index.html')));

    const [ex, ey] = await centre('#every-path');
    await click(page, ex, ey);
    // Each of the 40 starts with both seeds.
    assert.equal(await page.evaluate('document.querySelectorAll("#arena .path").length'), 80);
    const [ux, uy] = await centre('#untick');
    await click(page, ux, uy);
    assert.deepEqual(await page.evaluate('window.sweepPage.ticked()'), []);
    assert.equal(await page.evaluate('document.getElementById("compare-command").textContent'), '');
    assert.deepEqual(page.errors, []);
  } finally {
    await page.close();
  }
});

// A run of two hours: its page is built and goes to its last step, however long its
// columns.
test('the page of a two-hour run is built and goes to its last step', async () => {
  const page = await browser.open(path.join(work, 'long', 'index.html'), [1400, 1000]);
  try {
    await page.evaluate('window.pucksimPage.setStep(225000)');
    assert.equal(await page.evaluate('document.getElementById("clock").textContent'),
                 't = 7200.000 s, step 225000 of 225000');
    assert.deepEqual(page.errors, []);
  } finally {
    await page.close();
  }
});

// The proximity sensors' table: a reading at each distance (m), the last its range.
const proximity = {touching: 4095, '0.01': 1465.73, '0.02': 383.84, far: 67.19};

// A devices.csv beside the run in `dir`, a row per pose of its track as the platform writes
// it: ps0 touching, ps1 at 1 cm, ps2 at 2 cm, ps5 at the far end, ps4, ps6 and ps7 varying,
// ps3 never enabled; gs0 white, gs1 between, gs2 dark; led0 on for 50 steps in 100 from
// step 1, led8 on from step 1, the others off. Its columns by name, row k at step k.
function writeDevices(dir) {
  const times = fs.readFileSync(path.join(dir, 'track.csv'), 'utf8').split('\n')
    .filter((line) => /^[-0-9]/.test(line)).map((line) => line.split(',')[0]);
  const names = ['ps0', 'ps1', 'ps2', 'ps3', 'ps4', 'ps5', 'ps6', 'ps7', 'gs0', 'gs1', 'gs2']
    .concat(Array.from({length: 10}, (_, i) => `led${i}`));
  const columns = Object.fromEntries(names.map((n) => [n, []]));
  const lines = ['t,' + names.join(',')];
  times.forEach((t, k) => {
    const wave = (phase) => Number((600 + 500 * Math.sin(k / 40 + phase)).toPrecision(6));
    const row = k === 0 ? {} : {
      ps0: proximity.touching, ps1: proximity['0.01'], ps2: proximity['0.02'], ps4: wave(0),
      ps5: proximity.far, ps6: wave(2), ps7: wave(4), gs0: 1000, gs1: 650, gs2: 300,
      led0: (k - 1) % 100 < 50 ? 1 : 0, led8: 1,
    };
    const fields = names.map((n) => {
      const v = row[n] ?? (n.startsWith('led') ? 0 : null);
      columns[n].push(v);
      return v === null ? '' : String(v);
    });
    lines.push(t + ',' + fields.join(','));
  });
  fs.writeFileSync(path.join(dir, 'devices.csv'), lines.join('\n') + '\n');
  return columns;
}

function plotBeside(dir) {
  return spawnSync(runner, ['plot', 'Tavrel_Test_5a.m'], {cwd: path.join(work, dir),
                                                          encoding: 'utf8'});
}

// The arena zoomed in on the robot at `step`, and what it drew of the devices there, with
// the colour of the canvas under each LED.
async function devicesAt(page, step) {
  await page.evaluate(`window.pucksimPage.setStep(${step})`);
  return json(page, `(() => {
    const drawn = window.pucksimPage.arena().devices;
    const ctx = document.getElementById('arena').getContext('2d');
    const ratio = window.devicePixelRatio || 1;
    if (drawn) {
      drawn.leds.forEach((led) => {
        const [x, y] = led.at.map((v) => Math.floor(v * ratio));
        led.pixel = '#' + [...ctx.getImageData(x, y, 1, 1).data.slice(0, 3)]
          .map((c) => c.toString(16).padStart(2, '0')).join('');
      });
    }
    return {drawn, scale: window.pucksimPage.arena().scale,
            pose: document.getElementById('pose').textContent};
  })()`);
}

// A run whose devices read and light: each proximity sensor that reads is a ray as long
// as the distance its reading stands for in the table, the far end's faint; the ground
// sensors are shaded by their readings, the LEDs lit in their colours when on; and the
// readings are charted step by step. Packed (the long run) the same.
test('the page of a run with a devices file draws its rays, spots and LEDs, and charts them',
     async () => {
       for (const [dir, packed] of [['devices', false], ['devices-long', true]]) {
         const columns = writeDevices(path.join(work, dir));
         const plotted = plotBeside(dir);
         assert.equal(plotted.status, 0, plotted.stderr);
         assert.match(plotted.stdout, /devices\.csv/);
         const page = await browser.open(path.join(work, dir, 'index.html'), [1400, 1000]);
         try {
           assert.equal(await page.evaluate(
                            'document.getElementById("page-bulk").textContent.trim() !== ""'),
                        packed, `${dir}: packed`);
           const robot = await json(page, 'window.pucksimPage.robot()');
           for (let i = 0; i < 4; i++) {
             await page.wheel(robot.x, robot.y, -300);
           }
           // The start: no step has run, so no sensor has read, and every LED is dark.
           const start = await devicesAt(page, 0);
           assert.deepEqual([start.drawn.rays, start.drawn.ground], [[], []], dir);
           assert.deepEqual(start.drawn.leds.map((l) => l.colour), Array(10).fill(null), dir);

           const at = await devicesAt(page, 5);
           const rays = Object.fromEntries(at.drawn.rays.map((r) => [r.name, r]));
           assert.deepEqual(Object.keys(rays), ['ps0', 'ps1', 'ps2', 'ps4', 'ps5', 'ps6', 'ps7']);
           const length = (r) => Math.hypot(r.to[0] - r.from[0], r.to[1] - r.from[1]);
           assert.ok(length(rays.ps0) < 0.5, `touching: ${length(rays.ps0)} px`);
           // Seen from above, the tilted ray's 1 cm is within 2 % of 1 cm of the floor.
           const cm = length(rays.ps1);
           assert.ok(cm > 0.0098 * at.scale && cm <= 0.01 * at.scale, `1 cm drawn ${cm} px`);
           assert.ok(Math.abs(length(rays.ps2) / cm - 2) < 1e-4, 'the 2 cm ray');
           assert.ok(Math.abs(length(rays.ps5) / cm - 7) < 1e-4, 'the far end: 7 cm');
           assert.deepEqual(at.drawn.rays.filter((r) => r.far).map((r) => r.name), ['ps5']);
           assert.equal(rays.ps4.reading, columns.ps4[5]);
           const greys = at.drawn.ground.map((g) => g.grey);
           assert.equal(greys[0], 255, 'gs0 at 1000: white');
           assert.ok(greys[0] > greys[1] && greys[1] > greys[2] && greys[2] < 64, `${greys}`);
           const lit = at.drawn.leds.filter((l) => l.colour);
           assert.deepEqual(lit.map((l) => [l.name, l.colour, l.pixel]),
                            [['led0', '#ff0000', '#ff0000'], ['led8', '#00ff00', '#00ff00']]);
           const dark = at.drawn.leds.find((l) => l.name === 'led2');
           assert.ok(parseInt(dark.pixel.slice(1), 16) < 0x404040, `led2 drawn ${dark.pixel}`);
           assert.match(at.pose, new RegExp('; ps0 4095, ps1 1465\\.73, ps2 383\\.84, ps4 ' +
                                            '[0-9.]+, ps5 67\\.19, .*gs2 300; lit led0, led8$'));
           const off = await devicesAt(page, 60);
           assert.deepEqual(off.drawn.leds.filter((l) => l.colour).map((l) => l.name), ['led8']);

           // A chart per kind of sensor, every step's reading at that step's time.
           const times = trackTimes(path.join(work, dir));
           const charts = (await drawnOf(page)).filter((c) => /sensors$/.test(c.title));
           assert.deepEqual(charts.map((c) => [c.title, c.series.map((x) => x.name)]),
                            [['proximity sensors', Object.keys(rays)],
                             ['ground sensors', ['gs0', 'gs1', 'gs2']]]);
           for (const c of charts) {
             assert.deepEqual(c.series[0].x, times, c.title);
             c.series.forEach((x) => assert.deepEqual(x.y, columns[x.name], x.name));
             assert.equal(c.cursor, times[60], `${c.title}: the step on show`);
           }
           if (shots) {
             await page.screenshot(path.join(shots, `${dir}.png`));
           }
           assert.deepEqual(page.errors, []);
         } finally {
           await page.close();
         }
       }
     });

// A version 2 has a time-of-flight sensor, and takes its led1, led3, led5 and led7 as
// 0xRRGGBB; its other LEDs are lit in their own colour as a version 1's.
test('a version 2\'s time-of-flight ray and RGB LEDs are drawn as its devices file says',
     async () => {
       const dir = path.join(work, 'devices-v2');
       fs.cpSync(path.join(work, 'devices'), dir, {recursive: true});
       const times = trackTimes(dir);
       const leds = Array.from({length: 10}, (_, i) => `led${i}`);
       // 1052 is the table's reading at 1 m; led1 green, led3 set and then black again.
       const lines = ['t,ps0,tof,' + leds.join(',')].concat(times.map((t, k) => {
         const set = {led1: 0x00ff00, led3: k < 3 ? 0x2040ff : 0, led4: 1};
         return [t, '', k === 0 ? '' : 1052].concat(leds.map((n) => (k === 0 ? 0 : set[n] ?? 0)))
           .join(',');
       }));
       fs.writeFileSync(path.join(dir, 'devices.csv'), lines.join('\n') + '\n');
       const plotted = plotBeside('devices-v2');
       assert.equal(plotted.status, 0, plotted.stderr);
       const page = await browser.open(path.join(dir, 'index.html'), [1400, 1000]);
       try {
         const at = await devicesAt(page, 2);
         assert.deepEqual(at.drawn.rays.map((r) => [r.name, r.far]), [['tof', false]]);
         const [ray] = at.drawn.rays;
         const metres = Math.hypot(ray.to[0] - ray.from[0], ray.to[1] - ray.from[1]) / at.scale;
         assert.ok(Math.abs(metres - 1) < 1e-3, `1 m drawn ${metres} m`);
         const lit = (drawn) => drawn.leds.filter((l) => l.colour).map((l) => [l.name, l.colour]);
         assert.deepEqual(lit(at.drawn), [['led1', '#00ff00'], ['led3', '#2040ff'],
                                          ['led4', '#ff0000']]);
         assert.deepEqual(lit((await devicesAt(page, 3)).drawn),
                          [['led1', '#00ff00'], ['led4', '#ff0000']]);
         const charts = (await drawnOf(page)).filter((c) => /sensor$/.test(c.title));
         assert.deepEqual(charts.map((c) => c.title), ['time-of-flight sensor']);
         assert.deepEqual(page.errors, []);
       } finally {
         await page.close();
       }
     });

// The platform's own devices.csv of a shipped experiment, whose controller enables no
// distance sensor and lights no LED: the page is as it was without one.
test('a devices file of nothing read and nothing lit changes nothing on the page', async () => {
  const dir = path.join(work, 'runs', 'vehicle_divisive');
  assert.ok(fs.existsSync(path.join(dir, 'devices.csv')), 'the run left no devices.csv');
  const page = await browser.open(path.join(dir, 'index.html'));
  try {
    assert.equal(await page.evaluate('window.pucksimPage.arena().devices'), null);
    const groups = await json(page, '[...document.querySelectorAll("#charts h2")]' +
                                    '.map((h) => h.textContent)');
    assert.ok(groups.length > 0 && !groups.includes('Devices'), `${groups}`);
    assert.deepEqual(page.errors, []);
  } finally {
    await page.close();
  }
});

// A devices file that is not what the platform writes is named with its line, once, and
// the page is made without it.
test('a malformed devices file is named with its line and the page is made without it',
     async () => {
       const dir = path.join(work, 'devices-bad');
       fs.cpSync(path.join(work, 'devices'), dir, {recursive: true});
       writeDevices(dir);
       const file = path.join(dir, 'devices.csv');
       const lines = fs.readFileSync(file, 'utf8').split('\n');
       lines[3] = lines[3].replace(',1465.73,', ',14b5.73,');
       fs.writeFileSync(file, lines.join('\n'));
       const plotted = plotBeside('devices-bad');
       assert.equal(plotted.status, 1);
       assert.deepEqual(plotted.stderr.trim().split('\n').filter((l) => /devices/.test(l)),
                        [`pucksim: devices '${file}', line 4: ps1: expected a reading or ` +
                         "nothing, found '14b5.73'; the page shows no devices"]);
       const page = await browser.open(path.join(dir, 'index.html'));
       try {
         assert.ok(await page.evaluate('window.pucksimPage.charts') > 0);
         assert.equal(await page.evaluate('window.pucksimPage.arena().devices'), null);
         assert.deepEqual(page.errors, []);
       } finally {
         await page.close();
       }
     });

// The colour [r, g, b] the arena's canvas shows at a point in metres.
function arenaPixel(page, across, up) {
  return json(page, `(() => {
    const [x, y] = window.pucksimPage.arenaPoint(${across}, ${up});
    const ratio = window.devicePixelRatio || 1;
    return [...document.getElementById('arena').getContext('2d')
      .getImageData(Math.floor(x * ratio), Math.floor(y * ratio), 1, 1).data.slice(0, 3)];
  })()`);
}

// A PNG of grey pixels, `rows` of bytes from the top.
function greyPng(rows) {
  const crcTable = Array.from({length: 256}, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) {
      c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    }
    return c >>> 0;
  });
  const crc = (bytes) => {
    let c = 0xffffffff;
    bytes.forEach((b) => { c = crcTable[(c ^ b) & 255] ^ (c >>> 8); });
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
    const size = Buffer.alloc(4);
    size.writeUInt32BE(data.length);
    const sum = Buffer.alloc(4);
    sum.writeUInt32BE(crc(body));
    return Buffer.concat([size, body, sum]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(rows[0].length, 0);
  header.writeUInt32BE(rows.length, 4);
  header[8] = 8;  // bits a sample; colour type 0, grey
  const pixels = Buffer.concat(rows.map((row) => Buffer.from([0, ...row])));
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', header),
                        chunk('IDAT', zlib.deflateSync(pixels)), chunk('IEND', Buffer.alloc(0))]);
}

// A floor texture of 4 x 4 pixels, white but for the second of its top row, and a red box:
// drawn as the sensors see them, the image unflipped with its top row along +y.
test('a textured floor and a coloured box are drawn as the sensors see them', async () => {
  const dir = path.join(work, 'textured');
  fs.mkdirSync(path.join(dir, 'textures'), {recursive: true});
  const white = [255, 255, 255, 255];
  fs.writeFileSync(path.join(dir, 'textures', 'dot.png'),
                   greyPng([[255, 0, 255, 255], white, white, white]));
  fs.writeFileSync(path.join(dir, 'floor.wbt'), `#VRML_SIM R2023b utf8
RectangleArena { floorSize 1 1 floorTileSize 1 1
  floorAppearance PBRAppearance { baseColorMap ImageTexture { url [ "textures/dot.png" ] } } }
Solid { translation 0.3 -0.3 0.05 children [ DEF BOX Shape {
  appearance PBRAppearance { baseColor 1 0 0 } geometry Box { size 0.1 0.1 0.1 } } ]
  boundingObject USE BOX }
E-puck { translation -0.3 -0.3 0 }
`);
  makeRun(['run', 'vehicle_divisive', '--world', path.join(dir, 'floor.wbt'), '--duration', '1',
           '--no-png', '--out', path.join(dir, 'run')]);
  const page = await browser.open(path.join(dir, 'run', 'index.html'), [1400, 1000]);
  try {
    // The floor's picture is drawn once the browser has decoded it.
    await page.evaluate(`new Promise((done) => {
      const wait = () => (window.pucksimPage.arena().floorsDrawn === 1 ? done()
                                                                       : setTimeout(wait, 20));
      wait();
    })`);
    const cases = [
      {what: 'the black pixel', at: [-0.125, 0.375], near: [0, 0, 0]},
      {what: 'the black pixel, just inside its corner', at: [-0.01, 0.26], near: [0, 0, 0]},
      {what: 'mirrored across x', at: [-0.125, -0.375], near: [255, 255, 255]},
      {what: 'mirrored across y', at: [0.125, 0.375], near: [255, 255, 255]},
      {what: 'the box', at: [0.3, -0.3], near: [255, 0, 0]},
    ];
    for (const c of cases) {
      const pixel = await arenaPixel(page, ...c.at);
      assert.ok(pixel.every((v, i) => Math.abs(v - c.near[i]) <= 24),
                `${c.what}: drawn ${pixel}, expected about ${c.near}`);
    }
    assert.deepEqual(page.errors, []);
  } finally {
    await page.close();
  }
});
