// How fast a run page opens and plays in headless Chromium: the time from navigation to
// the page being built (its charts drawn, the step shown), best of N openings, and the
// frames a second while it plays, counted by a requestAnimationFrame loop of its own over
// three seconds of playing at 64 times real time. Measures only; asserts nothing.
//
//   node bench/page_speed.mjs PAGE.html [N]
import path from 'node:path';

import {Browser} from '../tests/page/browser.mjs';

const [file, runs = '5'] = process.argv.slice(2);
const browser = new Browser();
const loads = [];
let fps = null;
for (let i = 0; i < Number(runs); i++) {
  const page = await browser.open(path.resolve(file), [1400, 1000]);
  // Built: when the page said so, else (a page that builds as it loads) its load event.
  loads.push(await page.evaluate(`window.pucksimReadyAt ??
    performance.getEntriesByType('navigation')[0].loadEventEnd`));
  if (i === 0) {
    fps = await page.evaluate(`new Promise((done) => {
      const speed = document.getElementById('speed');
      speed.value = '64';
      document.getElementById('play').click();
      let frames = 0;
      const start = performance.now();
      const count = (now) => {
        frames += 1;
        if (now - start < 3000) {
          requestAnimationFrame(count);
        } else {
          document.getElementById('play').click();
          done(frames / ((now - start) / 1000));
        }
      };
      requestAnimationFrame(count);
    })`);
  }
  await page.close();
}
await browser.close();
loads.sort((a, b) => a - b);
console.log(`${path.basename(path.dirname(path.resolve(file)))}: built after ${loads[0].toFixed(0)} ms ` +
            `(best of ${loads.length}; median ${loads[loads.length >> 1].toFixed(0)} ms), ` +
            `${fps.toFixed(1)} frames/s playing at 64x`);
