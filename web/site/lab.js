// A lab page: the world of one experiment to change (lights and the robot's start dragged
// in the arena, the seed, the duration, the world's text), each change run at once in a
// Web Worker and shown on the run page's own page, made from the run's files by the
// runner's code. Also window.pucksimLab.run, for a look from outside.
(function () {
  'use strict';

  const experiments = window.pucksimLabExperiments;
  const {Lab, showRunPage, maxDuration, inPageTerms, markStale, clearStale, progressText,
         drawnText} = window.pucksimLabRuns;
  const controller = document.body.dataset.controller;
  const shipped = experiments.find((e) => e.controller === controller);

  // ---- the automation hook --------------------------------------------------------

  const hookLab = new Lab();
  window.pucksimLab = {
    // Resolves to {files: {"trace.txt", the log, "track.csv", "devices.csv"}, wallMs, status,
    // stderr}.
    async run({controller: name, seed, duration, world, start: at, strict}) {
      const e = experiments.find((x) => x.controller === name);
      if (!e) {
        throw new Error(`no experiment '${name}'`);
      }
      const result = await hookLab.run({
        controller: name, seed, duration, world: world === undefined ? e.world : world,
        worldName: `${name}.wbt`, start: at, page: false, strict,
      });
      const ran = result.ran;
      return {files: ran.files, wallMs: ran.wallMs, status: ran.status, stderr: ran.stderr};
    },
    last: null,  // the times of the last run shown: runMs, pageMs, drawMs
    // Where a point of the picture (m) is in the lab's arena, in CSS pixels from its corner.
    pixelOf([a, u]) {
      const box = canvas.getBoundingClientRect();
      const [x, y] = toPixel(a, u);
      return [x * box.width / canvas.width, y * box.height / canvas.height];
    },
    get busy() { return busy; },
    get runs() { return shownRuns; },
  };

  // ---- the world's text -----------------------------------------------------------

  const number = '[-+0-9.eE]+';
  const lightPattern =
      new RegExp(`(\\bPointLight\\s*\\{[^{}]*?\\blocation\\s+)(${number}\\s+${number}\\s+${number})`, 'g');

  // The point lights' locations in the text: where their three numbers stand.
  function lightLocations(text) {
    const found = [];
    for (const m of text.matchAll(lightPattern)) {
      const start = m.index + m[1].length;
      found.push({start, end: start + m[2].length, values: m[2].trim().split(/\s+/).map(Number)});
    }
    return found;
  }

  const short = (v) => String(Number(v.toFixed(4)));

  function withLight(text, index, values) {
    const at = lightLocations(text)[index];
    return at ? text.slice(0, at.start) + values.map(short).join(' ') + text.slice(at.end) : text;
  }

  function worldSeed(text) {
    const m = /\brandomSeed\s+(-?\d+)/.exec(text);
    return m ? m[1] : '0';
  }

  // ---- the page's state and controls ----------------------------------------------

  const canvas = document.getElementById('lab-arena');
  const seedInput = document.getElementById('seed');
  const durationInput = document.getElementById('duration');
  const strictInput = document.getElementById('strict');
  const worldInput = document.getElementById('world');
  const statusLine = document.getElementById('status');
  const refusal = document.getElementById('refusal');
  const frame = document.getElementById('run-page');
  const staleNote = document.getElementById('stale');
  const lab = new Lab();
  let start = null;  // the start moved here: {across, up, angle} in the picture's axes
  let shown = null;  // the data of the run page on show
  let view = null;
  let busy = false;
  let generation = 0;  // of the last change
  let shownRuns = 0;

  // A y-up world's floor is z across, x up, and its headings start from +x (up).
  const yUp = () => shown && shown.scene.acrossLabel.startsWith('z');

  function startText() {
    if (!start) {
      return '';
    }
    return yUp() ? [start.up, start.across, start.angle - Math.PI / 2].map(short).join(',')
                 : [start.across, start.up, start.angle].map(short).join(',');
  }

  function showRefusal(stderr) {
    const lines = inPageTerms(stderr).split('\n').filter((l) => l.trim());
    let text = lines.join('\n');
    const at = /line (\d+), column (\d+)/.exec(text);
    if (at) {
      const line = worldInput.value.split('\n')[Number(at[1]) - 1];
      if (line !== undefined) {
        text += `\n\n${at[1]} | ${line}\n${' '.repeat(at[1].length + 3 + Number(at[2]) - 1)}^`;
      }
    }
    refusal.textContent = text;
    refusal.hidden = false;
    worldInput.classList.add('refused');
  }

  function clearRefusal() {
    refusal.hidden = true;
    refusal.textContent = '';
    worldInput.classList.remove('refused');
  }

  async function rerun() {
    const job = {
      controller, seed: seedInput.value, duration: durationInput.value, world: worldInput.value,
      worldName: `${controller}.wbt`, start: startText(), page: true, strict: strictInput.checked,
      worldShown: worldInput.value === shipped.world ? '' : `${controller}-lab.wbt`,
    };
    const mine = ++generation;
    if (job.duration !== '' && !(Number(job.duration) <= maxDuration)) {
      statusLine.textContent = 'refused';
      showRefusal(`a run in the lab lasts at most ${maxDuration} s of simulated time (asked: ` +
                  `${job.duration} s); ./pucksim run takes longer ones`);
      return;
    }
    busy = true;
    statusLine.className = 'running';
    statusLine.textContent = 'running';
    let result;
    try {
      result = await lab.run(job, (p) => {
        statusLine.textContent = progressText(p, job.duration || 60);
      });
    } catch (e) {
      busy = false;
      statusLine.className = '';
      statusLine.textContent = `the run failed: ${e.message}`;
      markStale(frame, staleNote, 'the last one failed');
      return;
    }
    if (result.dropped) {
      return;
    }
    statusLine.className = '';
    const ran = result.ran;
    if (ran.status !== 0) {
      busy = false;
      statusLine.textContent = `refused (status ${ran.status})`;
      showRefusal(ran.stderr);
      markStale(frame, staleNote, 'the last one was refused');
      return;
    }
    if (!result.page || result.page.status !== 0 || !result.page.html) {
      busy = false;
      statusLine.textContent = 'the run gave no page';
      showRefusal((result.page && result.page.stderr) || 'no page');
      markStale(frame, staleNote, 'the last one gave no page');
      return;
    }
    clearRefusal();
    // The world the repeat command names, to run it with ./pucksim.
    const save = document.getElementById('save');
    URL.revokeObjectURL(save.href);
    save.href = URL.createObjectURL(new Blob([job.world], {type: 'text/plain'}));
    // The run page loads its data itself (unpacking a long run's); it is drawn once it
    // says so. The lab's arena takes the scene and track from the same data, by the
    // page's own reader.
    const drawn = await showRunPage(frame, result.page.html);
    if (!drawn) {
      return;  // another run's page has come meanwhile
    }
    clearStale(frame, staleNote);
    shown = drawn.data;
    if (!dragging) {
      view = null;
    }
    drawArena();
    window.pucksimLab.last = {runMs: ran.wallMs, pageMs: result.page.ms, drawMs: drawn.drawMs};
    shownRuns++;
    if (mine === generation) {
      busy = false;  // until its page is drawn, the last run is still under way
    }
    statusLine.textContent = `run ${ran.wallMs.toFixed(0)} ms, page data ${result.page.ms.toFixed(0)} ms, ` +
                             `drawn ${drawn.drawMs.toFixed(0)} ms` +
                             (result.page.stop ? ` - ${result.page.stop}` : '') + drawnText(ran.seed);
  }

  // Changes come faster than runs while typing: the text is run once it rests.
  let typing = 0;
  worldInput.addEventListener('input', () => {
    clearTimeout(typing);
    typing = setTimeout(rerun, 250);
  });
  seedInput.addEventListener('change', rerun);
  durationInput.addEventListener('change', rerun);
  strictInput.addEventListener('change', rerun);
  document.getElementById('reset').addEventListener('click', () => {
    worldInput.value = shipped.world;
    seedInput.value = worldSeed(shipped.world);
    start = null;
    rerun();
  });

  // ---- the arena to change --------------------------------------------------------

  function makeView() {
    let low = [Infinity, Infinity];
    let high = [-Infinity, -Infinity];
    const add = (p) => {
      low = [Math.min(low[0], p[0]), Math.min(low[1], p[1])];
      high = [Math.max(high[0], p[0]), Math.max(high[1], p[1])];
    };
    shown.scene.walls.concat(shown.scene.blocks).forEach((o) => o.forEach(add));
    shown.scene.lights.forEach(add);
    shown.track.across.forEach((a, i) => add([a, shown.track.up[i]]));
    if (!Number.isFinite(low[0])) {
      low = [-0.5, -0.5];
      high = [0.5, 0.5];
    }
    const span = Math.max(high[0] - low[0], high[1] - low[1]) + 0.16;
    return {scale: (canvas.width - 20) / span, centre: [(low[0] + high[0]) / 2, (low[1] + high[1]) / 2]};
  }

  const toPixel = (a, u) => [canvas.width / 2 + (a - view.centre[0]) * view.scale,
                             canvas.height / 2 - (u - view.centre[1]) * view.scale];
  const toPicture = (x, y) => [view.centre[0] + (x - canvas.width / 2) / view.scale,
                               view.centre[1] - (y - canvas.height / 2) / view.scale];

  function startPose() {
    if (start) {
      return start;
    }
    return {across: shown.track.across[0], up: shown.track.up[0], angle: shown.track.angle[0]};
  }

  const handleReach = () => 2.4 * shown.scene.robotRadius * view.scale;

  function drawArena() {
    const ctx = canvas.getContext('2d');
    ctx.clearRect(0, 0, canvas.width, canvas.height);
    if (!shown) {
      return;
    }
    view = view || makeView();
    const path = (points, close) => {
      ctx.beginPath();
      points.forEach((p, i) => {
        const [x, y] = toPixel(p[0], p[1]);
        i === 0 ? ctx.moveTo(x, y) : ctx.lineTo(x, y);
      });
      if (close) {
        ctx.closePath();
      }
    };
    ctx.lineWidth = 2;
    ctx.strokeStyle = '#555';
    shown.scene.walls.forEach((o) => { path(o, true); ctx.stroke(); });
    ctx.fillStyle = '#b08050';
    shown.scene.blocks.forEach((o) => { path(o, true); ctx.fill(); });
    ctx.strokeStyle = '#0072bd';
    ctx.lineWidth = 1.5;
    path(shown.track.across.map((a, i) => [a, shown.track.up[i]]), false);
    ctx.stroke();
    shown.scene.lights.forEach((l) => {
      const [x, y] = toPixel(l[0], l[1]);
      ctx.beginPath();
      ctx.arc(x, y, 9, 0, 2 * Math.PI);
      ctx.fillStyle = '#ffd400';
      ctx.fill();
      ctx.strokeStyle = '#a08000';
      ctx.stroke();
    });
    const s = startPose();
    const [x, y] = toPixel(s.across, s.up);
    const r = shown.scene.robotRadius * view.scale;
    ctx.beginPath();
    ctx.arc(x, y, r, 0, 2 * Math.PI);
    ctx.fillStyle = 'rgba(0, 160, 0, 0.25)';
    ctx.fill();
    ctx.strokeStyle = '#008000';
    ctx.lineWidth = 2;
    ctx.stroke();
    const tip = [x + handleReach() * Math.cos(s.angle), y - handleReach() * Math.sin(s.angle)];
    ctx.beginPath();
    ctx.moveTo(x, y);
    ctx.lineTo(tip[0], tip[1]);
    ctx.stroke();
    ctx.beginPath();
    ctx.arc(tip[0], tip[1], 5, 0, 2 * Math.PI);
    ctx.fillStyle = '#008000';
    ctx.fill();
  }

  let dragging = null;
  let scheduled = false;

  function pointer(event) {
    const box = canvas.getBoundingClientRect();
    return [(event.clientX - box.left) * canvas.width / box.width,
            (event.clientY - box.top) * canvas.height / box.height];
  }

  function grab(x, y) {
    const s = startPose();
    const [sx, sy] = toPixel(s.across, s.up);
    const tip = [sx + handleReach() * Math.cos(s.angle), sy - handleReach() * Math.sin(s.angle)];
    if (Math.hypot(x - tip[0], y - tip[1]) < 9) {
      return {kind: 'turn'};
    }
    const i = shown.scene.lights.findIndex((l) => {
      const [lx, ly] = toPixel(l[0], l[1]);
      return Math.hypot(x - lx, y - ly) < 12;
    });
    if (i >= 0) {
      return {kind: 'light', index: i};
    }
    if (Math.hypot(x - sx, y - sy) < shown.scene.robotRadius * view.scale + 4) {
      return {kind: 'move'};
    }
    return null;
  }

  // The dragged thing to where the pointer is, in the text or the start.
  function follow(x, y) {
    const [a, u] = toPicture(x, y);
    if (dragging.kind === 'light') {
      const at = lightLocations(worldInput.value)[dragging.index];
      if (!at) {
        return;
      }
      const v = at.values.slice();
      if (yUp()) {
        v[0] = u;
        v[2] = a;
      } else {
        v[0] = a;
        v[1] = u;
      }
      worldInput.value = withLight(worldInput.value, dragging.index, v);
      shown.scene.lights[dragging.index] = [a, u];
    } else if (dragging.kind === 'move') {
      start = {...startPose(), across: a, up: u};
    } else {
      const s = startPose();
      const [sx, sy] = toPixel(s.across, s.up);
      start = {...s, angle: Math.atan2(sy - y, x - sx)};
    }
    drawArena();
    if (!scheduled) {
      scheduled = true;
      requestAnimationFrame(() => {
        scheduled = false;
        rerun();
      });
    }
  }

  canvas.addEventListener('pointerdown', (event) => {
    if (!shown) {
      return;
    }
    const [x, y] = pointer(event);
    dragging = grab(x, y);
    if (dragging) {
      canvas.setPointerCapture(event.pointerId);
      event.preventDefault();
    }
  });
  canvas.addEventListener('pointermove', (event) => {
    const [x, y] = pointer(event);
    if (dragging) {
      last = [x, y];
      follow(x, y);
    } else if (shown && view) {
      canvas.style.cursor = grab(x, y) ? 'grab' : 'default';
    }
  });
  // A pointer let go elsewhere than it last moved to puts the dragged thing there.
  let last = null;
  const release = (event) => {
    if (dragging && event.type === 'pointerup') {
      const [x, y] = pointer(event);
      if (!last || last[0] !== x || last[1] !== y) {
        follow(x, y);
      }
    }
    dragging = null;
    last = null;
  };
  canvas.addEventListener('pointerup', release);
  canvas.addEventListener('pointercancel', release);

  worldInput.value = shipped.world;
  seedInput.value = worldSeed(shipped.world);
  document.getElementById('duration-bound').textContent = `at most ${maxDuration} s`;
  durationInput.max = String(maxDuration);
  rerun();
})();
