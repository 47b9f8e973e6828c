// A sweep's page answering its question, in headless Chromium with real input: "reached
// within r" chosen on the page colours each start by the share of its runs that came that
// near; a filter by a column's range is followed by the table, the arena and the paths;
// every path is coloured as its start is; a table gives each varied value's share reached
// and medians; the starts lie under the light; the column coloured by is brought into the
// table's sight; and worlds of two frames show the same starts at the same places, the
// By controller table comparing only what their frames share.
//
//   node sweep_page_test.mjs RUNNER [SCREENSHOT_DIR]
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

function makeSweep(args) {
  const made = spawnSync(runner, ['sweep', ...args], {cwd: work, encoding: 'utf8'});
  assert.equal(made.status, 0, made.stderr);
}

before(() => {
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'pucksim-sweep-page-'));
  makeSweep(['vehicle_crossed', '--starts', '30', '--seeds', '1..2', '--duration', '20',
             '--reach', '0.2', '--out', 'crossed']);
  makeSweep(['vehicle_crossed', '--vary', 'PointLight.intensity=0.5,2', '--starts', '8',
             '--duration', '20', '--out', 'varied']);
  // An ENU world and a y-up (NUE) one.
  makeSweep(['vehicle_divisive,vehicle_subtractive', '--starts', '6', '--duration', '5',
             '--out', 'frames']);
  browser = new Browser();
});

after(async () => {
  await browser.close();
  fs.rmSync(work, {recursive: true, force: true});
});

// A number typed into the input `id` as a user types it: clicked, its text selected and
// replaced, Enter.
async function typeInto(page, id, text) {
  await page.clickOn(`#${id}`);
  await page.evaluate(`document.getElementById('${id}').select()`);
  await page.type(text);
  await page.key('Enter');
}

// What the page shows: the table's rows, the starts in the arena (each its place and fill)
// and the paths.
function shown(page) {
  return page.json(`({
    rows: [...document.querySelectorAll('#runs tbody tr')].map((r) => Number(r.id.slice(4))),
    starts: [...document.querySelectorAll('#arena .start circle:not(.ring)')].map((c) =>
      ({at: [Number(c.getAttribute('cx')), Number(c.getAttribute('cy'))], fill: c.getAttribute('fill')})),
    paths: [...document.querySelectorAll('#arena .path.every polyline')].map((p) => p.getAttribute('stroke')),
  })`);
}

// The runs of each start, by its place on the picture (ENU x, y).
function byStart(runs) {
  const starts = new Map();
  for (const r of runs) {
    const key = `${r.start_x_m},${r.start_y_m}`;
    starts.set(key, (starts.get(key) || []).concat([r]));
  }
  return starts;
}

const lowest = 'rgb(68,1,84)';
const highest = 'rgb(253,231,37)';

test('reached within r colours each start by the share of its runs that came within r', async () => {
  const page = await browser.open(path.join(work, 'crossed', 'sweep.html'), [1400, 1000]);
  try {
    // It opens on it, with the r that --reach gave, and the CSV's column agrees.
    assert.equal(await page.evaluate('document.getElementById("measure").value'), 'reached_within_r');
    assert.equal(await page.evaluate('document.getElementById("reach").value'), '0.2');
    assert.equal(await page.evaluate('document.getElementById("scale-low").textContent'), '0 % reached');
    const runs = await page.json('window.sweepPage.runs');
    for (const r of runs) {
      assert.equal(r.reached, r.closest_m <= 0.2 ? 1 : 0, `run ${r.run}`);
    }
    // An r between the runs' closest approaches: some starts reach with both seeds, some
    // with none.
    const sorted = runs.map((r) => r.closest_m).sort((a, b) => a - b);
    const r = Number(sorted[Math.floor(sorted.length / 2)].toFixed(3));
    await typeInto(page, 'reach', String(r));
    assert.match(await page.evaluate('location.hash'), new RegExp(`r=${r}`));
    const starts = byStart(runs);
    const {starts: marks} = await shown(page);
    assert.equal(marks.length, starts.size);
    const counts = {all: 0, none: 0};
    for (const mark of marks) {
      const group = starts.get(mark.at.join());
      assert.ok(group, `a start at ${mark.at} that no run has`);
      const share = group.filter((g) => g.closest_m <= r).length / group.length;
      if (share === 1) {
        assert.equal(mark.fill, highest, `${mark.at}: every run within ${r}`);
        counts.all++;
      } else if (share === 0) {
        assert.equal(mark.fill, lowest, `${mark.at}: no run within ${r}`);
        counts.none++;
      } else {
        assert.notEqual(mark.fill, highest);
        assert.notEqual(mark.fill, lowest);
      }
    }
    assert.ok(counts.all > 0 && counts.none > 0, `a weak fixture: ${JSON.stringify(counts)}`);
    // The light over the starts: the star's centre is the light's, whatever lies there.
    assert.ok(await page.evaluate(`(() => {
      const star = document.querySelector('#arena .light .star').getBoundingClientRect();
      const top = document.elementFromPoint(star.left + star.width / 2, star.top + star.height / 2);
      return top.closest('.light') !== null;
    })()`));
    assert.ok(await page.evaluate(`(() => {
      const starts = document.querySelectorAll('#arena .start');
      const light = document.querySelector('#arena .light');
      const wall = document.querySelector('#arena polygon.floor');
      const last = starts[starts.length - 1];
      return (last.compareDocumentPosition(light) & Node.DOCUMENT_POSITION_FOLLOWING) !== 0 &&
             (last.compareDocumentPosition(wall) & Node.DOCUMENT_POSITION_FOLLOWING) !== 0;
    })()`), 'a start drawn over the light or the walls');
    if (shots) {
      await page.screenshot(path.join(shots, 'sweep-reached.png'));
    }
    assert.deepEqual(page.errors, []);
  } finally {
    await page.close();
  }
});

test('a filter by a range is followed by the table, the arena and the paths', async () => {
  const page = await browser.open(path.join(work, 'crossed', 'sweep.html') + '#measure=closest_m',
                                  [1400, 1000]);
  try {
    const runs = await page.json('window.sweepPage.runs');
    await page.clickOn('#every-path');
    assert.equal((await shown(page)).paths.length, runs.length);
    await page.pick('filter-column', 'start_x_m');
    await typeInto(page, 'filter-low', '0');
    await typeInto(page, 'filter-high', '0.5');
    const passing = runs.filter((r) => r.start_x_m >= 0 && r.start_x_m <= 0.5);
    assert.ok(passing.length > 0 && passing.length < runs.length, 'a weak fixture');
    const now = await shown(page);
    assert.deepEqual(now.rows, passing.map((r) => r.run));
    assert.deepEqual(new Set(now.starts.map((s) => s.at.join())), new Set(byStart(passing).keys()));
    assert.equal(now.paths.length, passing.length);
    assert.equal(await page.evaluate('document.getElementById("filter-count").textContent'),
                 `${passing.length} of ${runs.length} runs pass`);
    assert.match(await page.evaluate('location.hash'), /filter=start_x_m:0:0\.5/);
    // Every path coloured by the measure as the scale is (dark to bright as red and green
    // grow along it, each channel rounded), the paths drawn in the table's order of runs.
    const brightness = (rgb) => rgb.match(/\d+/g).slice(0, 2).reduce((a, b) => a + Number(b), 0);
    const order = passing.map((r, k) => ({v: r.closest_m, b: brightness(now.paths[k])}))
                      .sort((a, b) => a.v - b.v);
    for (let k = 1; k < order.length; k++) {
      assert.ok(order[k].b >= order[k - 1].b - 1, `closest_m ${order[k].v} drawn darker than ${order[k - 1].v}`);
    }
    assert.ok(order[order.length - 1].b > order[0].b, 'every path of one colour');
    // The same address opens the same view.
    const again = await browser.open(path.join(work, 'crossed', 'sweep.html') +
                                     (await page.evaluate('location.hash')), [1400, 1000]);
    assert.deepEqual((await shown(again)).rows, passing.map((r) => r.run));
    await again.close();
    if (shots) {
      await page.screenshot(path.join(shots, 'sweep-filter.png'));
    }
    assert.deepEqual(page.errors, []);
  } finally {
    await page.close();
  }
});

test('the column coloured by is brought into the table\'s sight', async () => {
  const page = await browser.open(path.join(work, 'crossed', 'sweep.html'), [1400, 1000]);
  try {
    const inBox = (column) => page.evaluate(`(() => {
      const box = document.getElementById('table-box').getBoundingClientRect();
      const th = [...document.querySelectorAll('#runs th')].find((t) => t.dataset.column === '${column}');
      const r = th.getBoundingClientRect();
      return r.left >= box.left && r.right <= box.right;
    })()`);
    assert.equal(await inBox('end_floor_heading_rad'), false, 'a weak fixture: the column in sight');
    await page.pick('measure', 'end_floor_heading_rad');
    assert.equal(await inBox('end_floor_heading_rad'), true);
    // A sort by a heading keeps it in sight.
    await page.clickOn('#runs th[data-column="end_floor_heading_rad"]');
    assert.equal(await inBox('end_floor_heading_rad'), true);
    assert.match(await page.evaluate(
                     'document.querySelector(\'#runs th[data-column="end_floor_heading_rad"]\').textContent'),
                 / ▲$/);
    assert.deepEqual(page.errors, []);
  } finally {
    await page.close();
  }
});

test('a table gives each varied value\'s share reached within r and medians', async () => {
  const page = await browser.open(path.join(work, 'varied', 'sweep.html'), [1400, 1000]);
  try {
    const runs = await page.json('window.sweepPage.runs');
    const table = await page.json(`(() => {
      const t = document.getElementById('by-value');
      return {head: [...t.querySelectorAll('th')].map((h) => h.textContent),
              rows: [...t.querySelectorAll('tbody tr')].map((r) => [...r.cells].map((c) => c.textContent))};
    })()`);
    assert.deepEqual(table.head.slice(0, 5),
                     ['value', 'runs', 'ended well', 'reached within 0.1 m', 'median closest_m']);
    assert.equal(table.rows.length, 2);
    for (const [k, value] of ['0.5', '2'].entries()) {
      const mine = runs.filter((r) => r['PointLight.intensity'] === value);
      const near = mine.filter((r) => r.closest_m <= 0.1).length;
      const sorted = mine.map((r) => r.closest_m).sort((a, b) => a - b);
      const median = (sorted[3] + sorted[4]) / 2;
      assert.deepEqual(table.rows[k].slice(0, 5),
                       [`PointLight.intensity ${value}`, '8', '8',
                        `${(100 * near / 8).toFixed(1)} %`, median.toPrecision(4)]);
    }
    assert.deepEqual(page.errors, []);
  } finally {
    await page.close();
  }
});

test('worlds of two frames show the same starts at the same places', async () => {
  const page = await browser.open(path.join(work, 'frames', 'sweep.html') + '#measure=closest_m',
                                  [1400, 1000]);
  try {
    const places = [];
    for (const controller of ['vehicle_divisive', 'vehicle_subtractive']) {
      await page.pick('controller', controller);
      places.push((await shown(page)).starts.map((s) => s.at.join()).sort());
    }
    assert.equal(places[0].length, 6);
    assert.deepEqual(places[1], places[0]);
    // The end in each world's own axes is not averaged across the frames; on the floor it is.
    const rows = await page.json(`Object.fromEntries([...document.querySelectorAll('#by-controller tbody tr')]
        .map((r) => [r.cells[0].textContent, [...r.cells].slice(1).map((c) => c.textContent)]))`);
    assert.match(rows.end_x_m[0], /^not compared: in each world's own axes/);
    assert.equal(rows.end_east_m.length, 2);
    assert.ok(rows.end_east_m.every((v) => /^-?\d/.test(v)), rows.end_east_m);
    assert.ok(rows.closest_m.every((v) => /^\d/.test(v)), rows.closest_m);
    if (shots) {
      await page.screenshot(path.join(shots, 'sweep-frames.png'));
    }
    assert.deepEqual(page.errors, []);
  } finally {
    await page.close();
  }
});
