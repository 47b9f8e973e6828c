// How a sweep's page copes with its size in headless Chromium: the time from navigation to
// the page built (its load event, the page building itself as it loads), the time a sort of
// a measure's column takes (a click on its heading, the table drawn again), the time the
// arena takes to draw again, and the script's heap once built. Best of N openings.
// Measures only; asserts nothing.
//
//   node bench/sweep_page.mjs SWEEP.html [N]
import path from 'node:path';

import {Browser} from '../tests/page/browser.mjs';

const [file, runs = '3'] = process.argv.slice(2);
const browser = new Browser();
const best = {open: Infinity, sort: Infinity, arena: Infinity, heap: 0, shown: 0, note: ''};
try {
  for (let i = 0; i < Number(runs); i++) {
    const page = await browser.open(path.resolve(file), [1400, 1000]);
    const m = JSON.parse(await page.evaluate(`(() => {
      const open = performance.getEntriesByType('navigation')[0].loadEventEnd;
      const th = [...document.querySelectorAll('#runs th')].find((t) => t.dataset.column === 'closest_m');
      let at = performance.now();
      th.click();
      th.click();
      const sort = (performance.now() - at) / 2;
      at = performance.now();
      window.sweepPage.drawArena();
      const arena = performance.now() - at;
      return JSON.stringify({open, sort, arena, heap: performance.memory.usedJSHeapSize,
                             shown: window.sweepPage.runs.length,
                             note: document.getElementById('sample-note').textContent});
    })()`));
    best.open = Math.min(best.open, m.open);
    best.sort = Math.min(best.sort, m.sort);
    best.arena = Math.min(best.arena, m.arena);
    Object.assign(best, {heap: m.heap, shown: m.shown, note: m.note});
    await page.close();
  }
} finally {
  await browser.close();
}
console.log(`| page | runs on the page | opens | sorts a column | arena drawn again | script heap |`);
console.log(`| --- | ---: | ---: | ---: | ---: | ---: |`);
console.log(`| ${path.basename(path.dirname(path.resolve(file)))}/${path.basename(file)} | ${best.shown} | ` +
            `${(best.open / 1000).toFixed(2)} s | ${(best.sort / 1000).toFixed(2)} s | ` +
            `${(best.arena / 1000).toFixed(2)} s | ${(best.heap / 1048576).toFixed(0)} MB |`);
if (best.note) {
  console.log(`\n${best.note}`);
}
