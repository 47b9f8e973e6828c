// The run page's controls with real input events in headless Chromium: the keys and
// buttons move the step as the page says; the pose read-out is the track's pose at the
// step; the arena and the charts zoom and pan and a double-click restores them; the
// charts against time follow each other's zoom and pointer; an x-y chart of two columns
// chosen draws their values and stays in the address; a chart exports as PNG and the rows
// in its view as CSV; a long run's packed page holds the log's own values and trace; a
// log plotted beside its trace but without its track shows the trace; the arena stays in
// sight as the charts scroll; the comparison page of runs of two experiments names both,
// and that of a z-up and a y-up run gives each its own axes, seed, start and measures,
// draws their paths together and links its charts.
//
//   node controls_test.mjs RUNNER [SCREENSHOT_DIR]
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {after, before, test} from 'node:test';

import {Browser} from './browser.mjs';

const [runner, shots] = process.argv.slice(2).map((p) => path.resolve(p));
let browser;
let work;

function makeRun(args, cwd = work) {
  const made = spawnSync(runner, args, {cwd, encoding: 'utf8'});
  assert.equal(made.status, 0, made.stderr);
}

before(() => {
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'pucksim-controls-'));
  makeRun(['run', 'vehicle_divisive', '--no-png', '--out', 'divisive']);
  makeRun(['run', 'light_survey', '--no-png', '--out', 'survey']);
  makeRun(['run', 'line_counts', '--no-png', '--out', 'counts']);
  // Long enough that its page goes packed.
  makeRun(['run', 'vehicle_divisive', '--no-png', '--duration', '600', '--out', 'long']);
  // A y-up world: the pose is read in x and z.
  const up = 'rotation 1 0 0 -1.5707963267948966';
  fs.writeFileSync(path.join(work, 'yup.wbt'),
                   '#VRML_SIM R2023b utf8\nWorldInfo { coordinateSystem "NUE" }\n' +
                       `RectangleArena { ${up} floorSize 1 1 }\nPointLight { location 0.3 0.1 0.2 }\n` +
                       `E-puck { ${up} translation 0 0 0 controller "vehicle_divisive" }\n`);
  makeRun(['run', 'vehicle_divisive', '--no-png', '--world', 'yup.wbt', '--duration', '5',
           '--out', 'yup']);
  // A log and its trace in a folder of their own, without the track.
  fs.mkdirSync(path.join(work, 'traced'));
  for (const file of ['Robot.m', 'trace.txt']) {
    fs.copyFileSync(path.join(work, 'counts', file), path.join(work, 'traced', file));
  }
  makeRun(['plot', 'Robot.m'], path.join(work, 'traced'));
  makeRun(['compare', 'divisive', 'counts', '--out', 'compared']);
  // A y-up run from a start of its own beside the z-up one: frames that differ.
  makeRun(['run', 'vehicle_divisive', '--no-png', '--world', 'yup.wbt', '--duration', '8',
           '--seed', '7', '--start=0.1,0.2,0.5', '--out', 'yup7']);
  makeRun(['compare', 'divisive', 'yup7', '--out', 'mixed']);
  // An EUN world (x east, z north), whose picture is the compass's mirrored.
  fs.writeFileSync(path.join(work, 'eun.wbt'),
                   '#VRML_SIM R2023b utf8\nWorldInfo { coordinateSystem "EUN" }\n' +
                       `RectangleArena { ${up} floorSize 1 1 }\nPointLight { location 0.3 0.1 0.2 }\n` +
                       `E-puck { ${up} translation 0 0 0 controller "vehicle_divisive" }\n`);
  makeRun(['run', 'vehicle_divisive', '--no-png', '--world', 'eun.wbt', '--duration', '4',
           '--start=-0.2,0.1,0.7', '--out', 'eun']);
  makeRun(['compare', 'divisive', 'eun', '--out', 'mirrored']);
  browser = new Browser();
});

after(async () => {
  await browser.close();
  fs.rmSync(work, {recursive: true, force: true});
});

async function json(page, expression) {
  return JSON.parse(await page.evaluate(`JSON.stringify(${expression})`));
}

async function withPage(dir, size, body) {
  const page = await browser.open(path.join(work, dir, 'index.html'), size);
  try {
    await body(page);
    assert.deepEqual(page.errors, []);
  } finally {
    await page.close();
  }
}

async function click(page, x, y, clickCount = 1) {
  await page.mouse('mouseMoved', x, y);
  await page.mouse('mousePressed', x, y, {clickCount});
  await page.mouse('mouseReleased', x, y, {clickCount});
}

async function centreOf(page, selector) {
  const r = await json(page, `document.querySelector('${selector}').getBoundingClientRect()`);
  return [r.left + r.width / 2, r.top + r.height / 2];
}

const shift = 8;
const step = (page) => page.evaluate('window.pucksimPage.step');

// The track's rows: time, x, y, z, heading.
function trackOf(dir) {
  return fs.readFileSync(path.join(work, dir, 'track.csv'), 'utf8').split('\n')
    .filter((line) => /^[-0-9]/.test(line)).map((line) => line.split(',').map(Number));
}

test('the keys and buttons move the step as the page says, wherever the focus is', async () => {
  await withPage('divisive', [1400, 1000], async (page) => {
    const last = await page.evaluate('Number(document.getElementById("slider").max)');
    const cases = [
      {act: () => page.key('ArrowRight'), step: 1},
      {act: () => page.key('ArrowRight', shift), step: 11},
      {act: () => page.key('ArrowLeft'), step: 10},
      {act: () => page.key('ArrowLeft', shift), step: 0},
      {act: () => page.key('ArrowLeft'), step: 0},
      {act: () => page.key('End'), step: last},
      {act: () => page.key('ArrowRight'), step: last},
      {act: () => page.key('Home'), step: 0},
      {act: async () => click(page, ...await centreOf(page, '#step-on')), step: 1},
      {act: async () => click(page, ...await centreOf(page, '#step-on')), step: 2},
      {act: async () => click(page, ...await centreOf(page, '#step-back')), step: 1},
      // The slider has the focus now and takes each key once.
      {act: async () => {
        await click(page, ...await centreOf(page, '#slider'));
        await page.key('Home');
        await page.key('ArrowRight');
      }, step: 1},
      {act: async () => {
        await click(page, ...await centreOf(page, '#go-time'));
        await page.type('12.5');
        await page.key('Enter');
      }, step: 390},
    ];
    for (const [i, c] of cases.entries()) {
      await c.act();
      assert.equal(await step(page), c.step, `case ${i}`);
    }
    // In the time box the keys are the box's own.
    await page.key('?');
    await page.key('ArrowLeft');
    assert.equal(await step(page), 390);
    assert.equal(await page.evaluate('document.getElementById("help").hidden'), true);
    assert.equal(await page.evaluate('document.getElementById("go-time").value'), '12.5?');
    await page.evaluate('document.getElementById("go-time").blur()');
    // A time past the run is refused where it was typed.
    await page.evaluate('document.getElementById("go-time").value = "9999"');
    await click(page, ...await centreOf(page, '#go-time'));
    await page.key('Enter');
    assert.equal(await step(page), 390);
    assert.match(await page.evaluate('document.getElementById("go-time").validationMessage'),
                 /^expected seconds from 0 to 60\.000$/);
    // Space plays and pauses, also with a button focused; the list of keys opens and closes.
    await page.evaluate('document.getElementById("step-on").focus()');
    await page.key(' ');
    assert.equal(await page.evaluate('window.pucksimPage.playing'), true);
    // Until playing has moved the step on, frame by frame, rather than for a set time.
    await page.evaluate(`new Promise((done) => {
      const on = () => (window.pucksimPage.step > 390 ? done() : requestAnimationFrame(on));
      on();
    })`);
    await page.key(' ');
    assert.equal(await page.evaluate('window.pucksimPage.playing'), false);
    assert.ok(await step(page) > 390, 'playing moved on');
    await page.key('?');
    assert.equal(await page.evaluate('document.getElementById("help").hidden'), false);
    assert.match(await page.evaluate('document.getElementById("help").textContent'), /Space/);
    await page.key('Escape');
    assert.equal(await page.evaluate('document.getElementById("help").hidden'), true);
    assert.deepEqual(await json(page, '[...document.getElementById("speed").options]' +
                                      '.map((o) => Number(o.value))'),
                     [0.25, 0.5, 1, 2, 4, 8, 16, 32, 64, 128, 256]);
  });
});

test('the pose read-out is the track\'s pose at the step, x and y or x and z', async () => {
  const cases = [
    {dir: 'divisive', names: ['x', 'y'], columns: [1, 2], steps: [0, 1, 700, 1875]},
    {dir: 'yup', names: ['x', 'z'], columns: [1, 3], steps: [0, 60, 156]},
  ];
  for (const c of cases) {
    const track = trackOf(c.dir);
    await withPage(c.dir, [1400, 1000], async (page) => {
      for (const s of c.steps) {
        await page.evaluate(`window.pucksimPage.setStep(${s})`);
        const text = await page.evaluate('document.getElementById("pose").textContent');
        const m = text.match(new RegExp(`^robot ${c.names[0]} (-?[0-9.]+) m, ${c.names[1]} ` +
                                        '(-?[0-9.]+) m, heading (-?[0-9.]+)°'));
        assert.ok(m, text);
        const row = track[s];
        assert.equal(m[1], row[c.columns[0]].toFixed(3), `${c.dir} step ${s}`);
        assert.equal(m[2], row[c.columns[1]].toFixed(3), `${c.dir} step ${s}`);
        assert.equal(m[3], (row[4] * 180 / Math.PI).toFixed(2), `${c.dir} step ${s}`);
      }
    });
  }
});

test('the two light sensors read are coloured by the columns of their readings', async () => {
  const cases = [
    // Where ls7 gets the most light: the network input at its highest, the raw reading
    // (4095 in the dark) at its lowest.
    {dir: 'divisive', read: {ls0: 'inR1', ls7: 'inL1'}, note: /network inputs/, lit: 'max'},
    {dir: 'survey', read: {ls0: 'LDR_R', ls7: 'LDR_L'}, note: /raw readings/, lit: 'min'},
  ];
  const luminance = (rgb) => rgb.match(/[0-9]+/g).map(Number)
    .reduce((sum, v, i) => sum + v * [0.2126, 0.7152, 0.0722][i], 0);
  for (const c of cases) {
    await withPage(c.dir, [1400, 1000], async (page) => {
      const sensors = await json(page, 'window.pucksimPage.sensors()');
      assert.equal(sensors.length, 8);
      for (const s of sensors) {
        assert.equal(s.column, c.read[s.name], s.name);
        // Plain at the start, when no reading is logged yet; coloured once one is.
        assert.equal(s.colours[0], null);
        assert.equal(s.colours[1] !== null, s.name in c.read, s.name);
      }
      // ls0 sits front right, ls7 front left, each looking out from the body.
      const byName = Object.fromEntries(sensors.map((s) => [s.name, s]));
      assert.ok(byName.ls0.at[0] > 0 && byName.ls0.at[1] < 0 && byName.ls7.at[1] > 0);
      for (const s of sensors) {
        assert.ok(s.at[0] * s.axis[0] + s.at[1] * s.axis[1] > 0, `${s.name} looks inwards`);
      }
      assert.match(await page.evaluate('document.getElementById("sensor-note").textContent'),
                   c.note);
      // Yellow where it gets the most light, dark where the least, whichever way its column
      // runs.
      const values = await json(page, `window.pucksimPage.chart(0).design.series
        .find((s) => s.name === '${c.read.ls7}').values`);
      const pick = (best) => values.reduce((k, v, i) => (best(v, values[k]) ? i : k), 0);
      const lit = pick(c.lit === 'max' ? (a, b) => a > b : (a, b) => a < b) + 1;
      const dark = pick(c.lit === 'max' ? (a, b) => a < b : (a, b) => a > b) + 1;
      const [bright, dim] = (await json(page, `window.pucksimPage.sensors([${lit}, ${dark}])`))
        .find((s) => s.name === 'ls7').colours;
      assert.ok(luminance(bright) > 3 * luminance(dim), `${bright} lit, ${dim} in the dark`);
    });
  }
});

test('the arena zooms about the pointer, pans with a drag, keeps both through a resize and ' +
     'is whole again on a double-click',
     async () => {
       await withPage('divisive', [1400, 1000], async (page) => {
         const home = await json(page, 'window.pucksimPage.arena()');
         const [x, y] = await centreOf(page, '#arena');
         const at = [Math.round(x + 60), Math.round(y - 40)];
         await page.mouse('mouseMoved', ...at);
         const under = await json(page, `window.pucksimPage.toMetres(${at[0]}, ${at[1]})`);
         // The pointer's coordinates, as the arena maps it.
         const names = await page.evaluate('document.getElementById("pointer").textContent');
         assert.equal(names, `pointer x ${under[0].toFixed(3)} m, y ${under[1].toFixed(3)} m`);
         await page.wheel(...at, -300);
         const zoomed = await json(page, 'window.pucksimPage.arena()');
         assert.ok(zoomed.scale > 1.5 * home.scale, `scale ${home.scale} -> ${zoomed.scale}`);
         const still = await json(page, `window.pucksimPage.toMetres(${at[0]}, ${at[1]})`);
         assert.ok(Math.hypot(still[0] - under[0], still[1] - under[1]) < 1e-6,
                   'the point under the pointer moved');
         await page.mouse('mousePressed', ...at);
         await page.mouse('mouseMoved', at[0] + 50, at[1] + 30);
         await page.mouse('mouseReleased', at[0] + 50, at[1] + 30);
         const panned = await json(page, 'window.pucksimPage.arena()');
         assert.ok(Math.abs(panned.centre[0] - (zoomed.centre[0] - 50 / zoomed.scale)) < 1e-9);
         assert.ok(Math.abs(panned.centre[1] - (zoomed.centre[1] + 30 / zoomed.scale)) < 1e-9);
         // A window resized keeps the view the user made.
         await page.evaluate('window.dispatchEvent(new Event("resize"))');
         assert.deepEqual(await json(page, 'window.pucksimPage.arena()'), panned);
         await click(page, ...at, 1);
         await click(page, ...at, 2);
         await page.mouse('mouseMoved', ...at);
         assert.deepEqual(await json(page, 'window.pucksimPage.arena()'), home);
       });
     });

// The arena's canvas every 10 pixels: [x, y, red, green, blue].
function arenaPixels(page) {
  return json(page, `(() => {
    const c = document.getElementById('arena');
    const {data, width, height} = c.getContext('2d').getImageData(0, 0, c.width, c.height);
    const out = [];
    for (let y = 5; y < height; y += 10) {
      for (let x = 5; x < width; x += 10) {
        const i = 4 * (y * width + x);
        out.push([x, y, data[i], data[i + 1], data[i + 2]]);
      }
    }
    return out;
  })()`);
}

// The arena's pixel at [x, y] (rounded): [x, y, red, green, blue].
async function pixelAt(page, [x, y]) {
  const at = [Math.round(x), Math.round(y)];
  const rgb = await json(page, `[...document.getElementById('arena').getContext('2d')
    .getImageData(${at[0]}, ${at[1]}, 1, 1).data.slice(0, 3)]`);
  return [...at, ...rgb];
}

const luminance = ([, , r, g, b]) => 0.299 * r + 0.587 * g + 0.114 * b;

test('the light field toggle draws the light under the arena, brightest at the light, and ' +
     'takes it away again', async () => {
  await withPage('divisive', [1400, 1000], async (page) => {
    const off = await arenaPixels(page);
    assert.equal(await page.evaluate('document.getElementById("light-field").checked'), false);
    await click(page, ...await centreOf(page, '#light-field'));
    assert.equal(await page.evaluate('location.hash'), '#light=on');
    const on = await arenaPixels(page);
    const changed = on.filter((p, i) => p.slice(2).some((c, k) => c !== off[i][2 + k]));
    assert.ok(changed.length > 0.5 * on.length, `${changed.length} of ${on.length} changed`);
    // Of the pixels it coloured, the light's own star and glow and the robot on top aside,
    // the brightest lies next to the light.
    const [light] = await json(page, 'window.pucksimPage.lights()');
    const [lx, ly] = await json(page, `window.pucksimPage.arenaPoint(${light[0]}, ${light[1]})`);
    const robot = await json(page, 'window.pucksimPage.robot()');
    const [rx, ry] = await json(page, `window.pucksimPage.arenaPoint(${robot.across}, ${robot.up})`);
    const away = changed.filter(([x, y]) => Math.hypot(x - lx, y - ly) > 45 &&
                                            Math.hypot(x - rx, y - ry) > 20);
    const bright = away.reduce((a, b) => (luminance(b) > luminance(a) ? b : a));
    assert.ok(Math.hypot(bright[0] - lx, bright[1] - ly) < 60, `brightest at ${bright}`);
    const far = away.reduce((a, b) => (Math.hypot(b[0] - lx, b[1] - ly) >
                                       Math.hypot(a[0] - lx, a[1] - ly) ? b : a));
    assert.ok(luminance(bright) > luminance(far) + 100);
    // The brightest cells of the field are the light's.
    const brightest = await json(page, 'window.pucksimPage.brightest()');
    assert.ok(Math.hypot(brightest[0] - light[0], brightest[1] - light[1]) < 0.03, `${brightest}`);
    // The legend gives the scale and the pointer the light under it.
    const note = await page.evaluate('document.getElementById("field").textContent');
    assert.match(note, /^ light field0\.0633.*2\.2Light field: .* 0\.0329 m up, log scale/);
    const rect = await json(page, 'document.getElementById("arena").getBoundingClientRect()');
    await page.mouse('mouseMoved', rect.left + lx, rect.top + ly + 30);
    assert.match(await page.evaluate('document.getElementById("pointer").textContent'),
                 /, light 1\.[0-9]+$/);
    // Over the brightest cells it reads the legend's brightest, both to three digits: a
    // read-out one code of the scale's 254 off is a step of the scale (here 1.4 %) away.
    const [bx, by] = await json(page,
                                `window.pucksimPage.arenaPoint(${brightest[0]}, ${brightest[1]})`);
    await page.mouse('mouseMoved', rect.left + bx, rect.top + by);
    const under = await page.evaluate('document.getElementById("pointer").textContent');
    const most = Number(await page.evaluate(
        'document.querySelector("#field-legend span:last-of-type").textContent'));
    const read = /, light ([0-9.e+-]+)$/.exec(under);
    assert.ok(read && Number(read[1]) === most, `${under} against the legend's brightest ${most}`);
    // Zoomed, it follows the arena: a point of the floor keeps its colour where it goes.
    const spot = [light[0] + 0.2, light[1] - 0.3];
    const before = await pixelAt(page, await json(page, `window.pucksimPage.arenaPoint(${spot})`));
    await page.wheel(rect.left + lx + 100, rect.top + ly + 100, -300);
    const moved = await json(page, `window.pucksimPage.arenaPoint(${spot})`);
    const after = await pixelAt(page, moved);
    assert.ok(Math.hypot(moved[0] - before[0], moved[1] - before[1]) > 30, 'the zoom moved it');
    assert.ok(after.slice(2).every((c, k) => Math.abs(c - before[2 + k]) <= 8),
              `${before} -> ${after}`);
    await click(page, rect.left + 100, rect.top + 100, 1);
    await click(page, rect.left + 100, rect.top + 100, 2);
    assert.deepEqual(await arenaPixels(page), on);
    // L takes it away, as the list of keys says, and the address keeps the x-y chart.
    await page.evaluate('history.replaceState(null, "", "#xy=inL1,outL2&light=on")');
    await page.key('l');
    assert.deepEqual(await arenaPixels(page), off);
    assert.equal(await page.evaluate('location.hash'), '#xy=inL1,outL2');
    assert.equal(await page.evaluate('document.getElementById("light-field").checked'), false);
    await page.key('?');
    assert.match(await page.evaluate('document.getElementById("help").textContent'),
                 /Lthe light field on or off/);
    await page.key('Escape');
  });
  // Opened with it in the address, the page shows it.
  const page = await browser.open(path.join(work, 'divisive', 'index.html') + '#light=on',
                                  [1400, 1000]);
  try {
    assert.equal((await json(page, 'window.pucksimPage.arena()')).field, true);
    assert.equal(await page.evaluate('document.getElementById("light-field").checked'), true);
    assert.deepEqual(page.errors, []);
  } finally {
    await page.close();
  }
});

// The over layer of chart i: where the pointer acts on it.
async function overOf(page, i) {
  return json(page, `window.pucksimPage.chart(${i}).plot.over.getBoundingClientRect()`);
}

async function scalesOf(page, i) {
  return json(page, `(() => { const u = window.pucksimPage.chart(${i}).plot;
    return {x: [u.scales.x.min, u.scales.x.max], y: [u.scales.y.min, u.scales.y.max]}; })()`);
}

test('a chart zooms in time and in value, pans, goes to a step on a click and is whole on ' +
     'a double-click without moving the step', async () => {
  await withPage('divisive', [1400, 1000], async (page) => {
    await page.evaluate('window.pucksimPage.setStep(900)');
    const r = await overOf(page, 0);
    const at = [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];
    const whole = await scalesOf(page, 0);
    await page.wheel(...at, -200);
    const zoomed = await scalesOf(page, 0);
    const span = (s) => s[1] - s[0];
    assert.ok(span(zoomed.x) < 0.8 * span(whole.x), 'the wheel zooms in time');
    await page.wheel(...at, -200, shift);
    const valued = await scalesOf(page, 0);
    assert.ok(span(valued.y) < 0.8 * span(zoomed.y), 'Shift and the wheel zoom the values');
    assert.deepEqual(valued.x, zoomed.x);
    await page.mouse('mouseMoved', ...at);
    await page.mouse('mousePressed', ...at);
    await page.mouse('mouseMoved', at[0] - 100, at[1]);
    await page.mouse('mouseReleased', at[0] - 100, at[1]);
    const panned = await scalesOf(page, 0);
    const perPixel = span(zoomed.x) / r.width;
    assert.ok(Math.abs(panned.x[0] - (zoomed.x[0] + 100 * perPixel)) < 1e-6 * span(zoomed.x));
    assert.deepEqual(panned.y, valued.y);
    assert.equal(await step(page), 900, 'a drag is no click');
    // A click goes to the row under the pointer, its step, at once.
    await click(page, ...at);
    const picked = await step(page);
    assert.notEqual(picked, 900, 'the click moved the step');
    const x = await page.evaluate(`window.pucksimPage.chart(0).design.xs[${picked - 1}]`);
    const xAt = await page.evaluate(`window.pucksimPage.chart(0).plot.posToVal(${r.width / 2}, 'x')`);
    assert.ok(Math.abs(x - xAt) < 2 * perPixel, `step ${picked} at ${x}, pointer at ${xAt}`);
    // A double-click elsewhere: its clicks are undone, the step is where it was.
    await page.evaluate('window.pucksimPage.setStep(900)');
    await click(page, at[0] + 60, at[1], 1);
    await click(page, at[0] + 60, at[1], 2);
    assert.deepEqual(await scalesOf(page, 0), whole);
    assert.equal(await step(page), 900, 'a double-click leaves the step');
  });
});

// The time charts of `charts` (the page's own read-out of them): their indices.
async function timeCharts(page, expression) {
  return json(page, expression);
}

test('the charts against time follow one another\'s zoom, pan and pointer, and are whole ' +
     'together on a double-click', async () => {
  await withPage('divisive', [1400, 1000], async (page) => {
    const timed = await timeCharts(page, `window.pucksimPage.drawn().map((c, i) => [c, i])
      .filter(([c]) => c.againstTime).map(([, i]) => i)`);
    assert.ok(timed.length >= 3, `${timed.length} charts against time`);
    const [first, second, last] = [timed[0], timed[1], timed.at(-1)];
    const whole = await scalesOf(page, second);
    const r = await overOf(page, first);
    const at = [Math.round(r.left + r.width / 3), Math.round(r.top + r.height / 2)];
    await page.wheel(...at, -300);
    const zoomed = (await scalesOf(page, first)).x;
    assert.ok(zoomed[1] - zoomed[0] < 0.7 * (whole.x[1] - whole.x[0]));
    for (const i of [second, last]) {
      assert.deepEqual((await scalesOf(page, i)).x, zoomed, `chart ${i} follows the zoom`);
    }
    // The pointer over one chart shows the same time on the others.
    await page.mouse('mouseMoved', at[0] + 40, at[1]);
    const pointed = await json(page, `[${first}, ${second}, ${last}].map((i) => {
      const u = window.pucksimPage.chart(i).plot;
      return u.cursor.left >= 0 ? u.posToVal(u.cursor.left, 'x') : null; })`);
    assert.ok(pointed.every((t) => t !== null && Math.abs(t - pointed[0]) < 0.05),
              `the times pointed at: ${pointed}`);
    await click(page, at[0], at[1] + 20, 1);
    await click(page, at[0], at[1] + 20, 2);
    for (const i of [first, second, last]) {
      assert.deepEqual((await scalesOf(page, i)).x, whole.x, `chart ${i} is whole again`);
    }
  });
});

// Each run's measures as its own page's summary gives them.
function summaryOf(dir) {
  const page = fs.readFileSync(path.join(work, dir, 'index.html'), 'utf8');
  return Object.fromEntries([...page.matchAll(/\["([a-z_0-9]+)","([^"]*)"\]/g)]
    .map((m) => [m[1], m[2]]));
}

test('the comparison of a z-up and a y-up run gives each its own axes, seed, start and ' +
     'measures, draws their paths on the floor and links its charts', async () => {
  await withPage('mixed', [1400, 1000], async (page) => {
    const runs = await json(page, 'window.pucksimCompare.runs');
    assert.deepEqual(runs.map((r) => [r.label, r.world, r.seed]),
                     [['divisive', 'vehicle_divisive.wbt', 0], ['yup7', 'yup.wbt', 7]]);
    assert.equal(runs[1].start, 'x 0.100 m, z 0.200 m, heading 0.500 rad');
    const legend = await page.evaluate('document.getElementById("legend").textContent');
    assert.match(legend, /yup\.wbt \(NUE\), seed 7/);
    assert.match(await page.evaluate('document.getElementById("frame-note").textContent'),
                 /frames differ \(ENU, NUE\).*on the floor by the compass, east across/);
    // Each run's place at the time on show as its own track says it.
    const tracks = [trackOf('divisive'), trackOf('yup7')];
    for (const s of [0, 40, 200]) {
      await page.evaluate(`window.pucksimCompare.go(${s})`);
      const poses = await json(page, 'window.pucksimCompare.poses()');
      const steps = await json(page, 'window.pucksimCompare.steps');
      const [a, b] = [tracks[0][steps[0]], tracks[1][steps[1]]];
      assert.match(poses[0], new RegExp(`^step ${steps[0]}: x ${a[1].toFixed(3)} m, ` +
                                        `y ${a[2].toFixed(3)} m,`));
      assert.match(poses[1], new RegExp(`^step ${steps[1]}: x ${b[1].toFixed(3)} m, ` +
                                        `z ${b[3].toFixed(3)} m,`));
      // The paths chart's dots: each run's place on the floor by the compass, east and
      // north: x and y in the ENU world, z and x in the NUE one.
      const dots = await json(page, 'window.pucksimCompare.chart(0).drawnAt');
      assert.ok(Math.abs(dots[0][0] - a[1]) < 1e-9 && Math.abs(dots[0][1] - a[2]) < 1e-9);
      assert.ok(Math.abs(dots[1][0] - b[3]) < 1e-9 && Math.abs(dots[1][1] - b[1]) < 1e-9);
    }
    // Their measures side by side, as each run's own page gives them.
    const own = [summaryOf('divisive'), summaryOf('yup7')];
    const table = await json(page, 'window.pucksimCompare.measures()');
    assert.ok(table.length >= 10);
    for (const [column, ...values] of table) {
      values.forEach((v, i) => assert.equal(v, own[i][column], `${column} of run ${i}`));
    }
    // Zoomed in one chart against time, the others follow.
    const charts = await json(page, 'window.pucksimCompare.charts');
    assert.equal(charts[0].kind, 'xy');
    assert.ok(charts.length >= 3);
    const r = await json(page, 'window.pucksimCompare.chart(1).plot.over.getBoundingClientRect()');
    await page.wheel(Math.round(r.left + r.width / 4), Math.round(r.top + r.height / 2), -300);
    const after = await json(page, 'window.pucksimCompare.charts');
    assert.ok(after[1].x[1] - after[1].x[0] < 0.7 * (charts[1].x[1] - charts[1].x[0]));
    after.slice(2).forEach((c) => assert.deepEqual(c.x, after[1].x, `${c.column} follows`));
    if (shots) {
      await page.screenshot(path.join(shots, 'compare-frames.png'));
    }
  });
});

test('an EUN run beside an ENU one is mirrored onto the compass: its light, path and ' +
     'place east and north, its pose in x and z', async () => {
  await withPage('mirrored', [1400, 1000], async (page) => {
    const lights = await json(page, 'window.pucksimCompare.lights()');
    // The EUN light at x 0.3, z 0.2: east 0.3, north 0.2.
    assert.ok(lights.some(([e, n]) => Math.abs(e - 0.3) < 1e-9 && Math.abs(n - 0.2) < 1e-9),
              JSON.stringify(lights));
    const track = trackOf('eun');
    for (const s of [0, 60, 120]) {
      await page.evaluate(`window.pucksimCompare.go(${s})`);
      const k = (await json(page, 'window.pucksimCompare.steps'))[1];
      const [, x, , z, heading] = track[k];
      const pose = (await json(page, 'window.pucksimCompare.poses()'))[1];
      assert.equal(pose, `step ${k}: x ${x.toFixed(3)} m, z ${z.toFixed(3)} m, heading ` +
                         `${(heading * 180 / Math.PI).toFixed(2)}°`);
      const dot = (await json(page, 'window.pucksimCompare.chart(0).drawnAt'))[1];
      assert.ok(Math.abs(dot[0] - x) < 1e-9 && Math.abs(dot[1] - z) < 1e-9, `${dot} at ${k}`);
    }
  });
});

// Picks a column in a select with the keyboard, as a user would.
async function choose(page, id, name) {
  await page.evaluate(`document.getElementById('${id}').focus()`);
  const index = await page.evaluate(
      `[...document.getElementById('${id}').options].findIndex((o) => o.value === '${name}')`);
  const current = await page.evaluate(`document.getElementById('${id}').selectedIndex`);
  await page.evaluate(`(() => { const s = document.getElementById('${id}');
    s.selectedIndex = ${index}; s.dispatchEvent(new Event('change')); })()`);
  assert.notEqual(index, -1, name);
  return current;
}

test('an x-y chart of two columns chosen draws their values and stays in the address',
     async () => {
       const log = fs.readFileSync(path.join(work, 'divisive', 'Tavrel_Test_5a.m'), 'utf8');
       const rows = log.split('\n').filter((line) => /^-?[0-9.]+ ,/.test(line))
         .map((line) => line.split(',').map(Number));
       const columns = {inL1: 1, outL2: 9, locX: 11, locY: 12};
       await withPage('divisive', [1400, 1000], async (page) => {
         await choose(page, 'xy-x', 'inL1');
         await choose(page, 'xy-y', 'outL2');
         await click(page, ...await centreOf(page, '#xy-draw'));
         assert.equal(await page.evaluate('location.hash'), '#xy=inL1,outL2');
         const drawn = (await json(page, 'window.pucksimPage.drawn()'))
           .find((c) => c.title === 'outL2 against inL1');
         assert.ok(drawn, 'no chart of outL2 against inL1');
         assert.deepEqual(drawn.series[0].x, rows.map((r) => r[columns.inL1]));
         assert.deepEqual(drawn.series[0].y, rows.map((r) => r[columns.outL2]));
       });
       // Opened with the address, the page draws the chart it names.
       const page = await browser.open(path.join(work, 'divisive', 'index.html') +
                                       '#xy=locX,locY', [1400, 1000]);
       try {
         const drawn = (await json(page, 'window.pucksimPage.drawn()'))
           .find((c) => c.title === 'locY against locX');
         assert.deepEqual(drawn.series[0].y, rows.map((r) => r[columns.locY]));
         assert.equal(await page.evaluate('document.getElementById("xy-y").value'), 'locY');
         assert.deepEqual(page.errors, []);
       } finally {
         await page.close();
       }
     });

test('a chart exports as PNG and the rows in its view as CSV', async () => {
  const into = fs.mkdtempSync(path.join(work, 'downloads-'));
  const downloads = await browser.downloads(into);
  await withPage('divisive', [1400, 1000], async (page) => {
    const r = await overOf(page, 0);
    await page.wheel(r.left + r.width / 3, r.top + r.height / 2, -600);
    const view = (await scalesOf(page, 0)).x;
    const buttons = await json(page, `[...document.querySelectorAll('.chart')[0]
      .querySelectorAll('.export')].map((b) => { const r = b.getBoundingClientRect();
      return [r.left + r.width / 2, r.top + r.height / 2]; })`);
    await click(page, ...buttons[0]);
    const png = await downloads.next();
    assert.equal(png, 'inL1-inR1.png');
    const bytes = fs.readFileSync(path.join(into, png));
    assert.deepEqual([...bytes.subarray(1, 4)], [...Buffer.from('PNG')]);
    // Room over the chart for its title and under it for the x axis's title, which the
    // page gives the group's last chart only, and the legend.
    const drawnHeight = await page.evaluate('window.pucksimPage.chart(0).plot.ctx.canvas.height');
    assert.ok(bytes.readUInt32BE(20) >= drawnHeight + 24 + 2 * 18,
              `a picture ${bytes.readUInt32BE(20)} px high of a chart of ${drawnHeight} px`);
    await click(page, ...buttons[1]);
    const csv = await downloads.next();
    assert.equal(csv, 'inL1-inR1.csv');
    const lines = fs.readFileSync(path.join(into, csv), 'utf8').trim().split('\n');
    assert.equal(lines[0], 't (s),inL1,inR1');
    const xs = await json(page, 'window.pucksimPage.chart(0).design.xs');
    const inView = xs.filter((x) => x >= view[0] && x <= view[1]);
    assert.ok(inView.length > 10 && inView.length < xs.length / 2, `${inView.length} rows`);
    assert.deepEqual(lines.slice(1).map((l) => Number(l.split(',')[0])), inView);
  });
});

test('a long run\'s packed page holds the log\'s own values and trace lines', async () => {
  const html = fs.readFileSync(path.join(work, 'long', 'index.html'), 'utf8');
  assert.match(html, /<script id="page-bulk" type="application\/octet-stream">[A-Za-z0-9+/]{1000}/);
  const log = fs.readFileSync(path.join(work, 'long', 'Tavrel_Test_5a.m'), 'utf8');
  const rows = log.split('\n').filter((line) => /^-?[0-9.]+ ,/.test(line))
    .map((line) => line.split(',').map(Number));
  const trace = fs.readFileSync(path.join(work, 'long', 'trace.txt'), 'utf8').split('\n');
  const track = trackOf('long');
  await withPage('long', [1400, 1000], async (page) => {
    const drawn = await json(page, 'window.pucksimPage.drawn()');
    const inL1 = drawn.flatMap((c) => c.series).find((s) => s.name === 'inL1');
    assert.deepEqual(inL1.y, rows.map((r) => r[1]));
    for (const s of [1, 2, 9000, rows.length]) {
      await page.evaluate(`window.pucksimPage.setStep(${s})`);
      assert.equal(await page.evaluate('document.getElementById("trace-line").textContent'),
                   trace[s - 1], `trace at step ${s}`);
      assert.equal(await page.evaluate('window.pucksimPage.robot().across'), track[s][1]);
    }
  });
});

test('a log plotted beside its trace but without its track shows the trace line of the step',
     async () => {
       const lines = fs.readFileSync(path.join(work, 'traced', 'trace.txt'), 'utf8').split('\n');
       // The odometry trace: the line after each empty line is a step's.
       const steps = lines.filter((line, i) => line && i > 0 && lines[i - 1] === '');
       await withPage('traced', [1400, 1000], async (page) => {
         for (const s of [1, 100, steps.length]) {
           await page.evaluate(`window.pucksimPage.setStep(${s})`);
           assert.equal(await page.evaluate('document.getElementById("trace-line").textContent'),
                        steps[s - 1]);
         }
       });
     });

// Whether the element `selector` picks lies wholly within the viewport.
function inSight(page, selector) {
  return page.evaluate(`(() => {
    const r = document.querySelector('${selector}').getBoundingClientRect();
    return r.top >= 0 && r.left >= 0 && r.bottom <= innerHeight && r.right <= innerWidth;
  })()`);
}

for (const size of [[1400, 1000], [800, 700]]) {
  test(`at ${size[0]} px the arena stays in sight beside the charts as they scroll`, async () => {
    await withPage('divisive', size, async (page) => {
      await page.evaluate('window.scrollTo(0, document.scrollingElement.scrollHeight)');
      assert.ok(await page.evaluate('scrollY') > 300, 'the charts do not scroll');
      assert.ok(await inSight(page, '#arena'), 'the arena went out of sight');
      const sides = await json(page, `[document.getElementById('arena'),
        document.getElementById('charts')].map((e) => e.getBoundingClientRect().left)`);
      assert.ok(sides[1] > sides[0], 'the charts are not beside the arena');
      const {scroll, inner} = await json(
          page, '({scroll: document.scrollingElement.scrollWidth, inner: innerWidth})');
      assert.ok(scroll <= inner, `the page is ${scroll} px wide in a ${inner} px window`);
      // The plot takes most of each chart's box, its caption aside.
      const boxes = await json(page, `[...document.querySelectorAll('#chart-groups .chart')]
        .map((c) => [c.getBoundingClientRect().height -
                       (c.querySelector('.caption')?.getBoundingClientRect().height ?? 0),
                     c.querySelector('.u-over').getBoundingClientRect().height])`);
      for (const [box, plot] of boxes) {
        assert.ok(plot > 0.55 * box, `a plot of ${plot} px in a box of ${box} px`);
      }
      if (shots) {
        await page.screenshot(path.join(shots, `scrolled-${size[0]}.png`));
      }
    });
  });
}

test('the comparison page of runs of two experiments opens and names both', async () => {
  await withPage('compared', [1400, 1000], async (page) => {
    const runs = await json(page, 'window.pucksimCompare.runs');
    assert.deepEqual(runs.map((r) => [r.label, r.controller]),
                     [['divisive', 'vehicle_divisive'], ['counts', 'line_counts']]);
    assert.notEqual(runs[0].colour, runs[1].colour);
    const legend = await page.evaluate('document.getElementById("legend").textContent');
    assert.match(legend, /divisive.*vehicle_divisive.*counts.*line_counts/s);
    assert.equal(await page.evaluate('document.title'), 'pucksim: 2 runs compared');
    // One time for both: the line run stopped early and stays at its last step.
    const trackA = trackOf('divisive');
    const trackB = trackOf('counts');
    await page.key('End');
    assert.deepEqual(await json(page, 'window.pucksimCompare.steps'),
                     [trackA.length - 1, trackB.length - 1]);
    await page.evaluate('window.pucksimCompare.go(100)');
    assert.deepEqual(await json(page, 'window.pucksimCompare.steps'), [100, 100]);
    if (shots) {
      await page.screenshot(path.join(shots, 'compare.png'));
    }
  });
});

test('the comparison page draws the light field of the first run\'s world and says so',
     async () => {
       await withPage('compared', [1400, 1000], async (page) => {
         const off = await arenaPixels(page);
         await click(page, ...await centreOf(page, '#light-field'));
         assert.equal((await json(page, 'window.pucksimCompare.arena()')).field, true);
         const on = await arenaPixels(page);
         const changed = on.filter((p, i) => p.slice(2).some((c, k) => c !== off[i][2 + k]));
         assert.ok(changed.length > 0.3 * on.length, `${changed.length} of ${on.length} changed`);
         assert.match(await page.evaluate('document.getElementById("field-note").textContent'),
                      /^Light field of vehicle_divisive\.wbt: /);
         await page.key('L');
         assert.deepEqual(await arenaPixels(page), off);
       });
     });
