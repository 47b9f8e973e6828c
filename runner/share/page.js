// The run page: the arena with the robot on its track, a time slider, the log's charts
// with a cursor at the slider's step, and the trace line of that step.
//
// Step k (0 = the start) is track point k; the log's row k (from 1) was written in
// step k, so the charts' cursor sits on row k, and on the last row once the log ends.
// Each step has one time (run.time.values[k]): the clock's, and the x of the row it
// wrote on every chart against time. Without a track the steps are the log's rows.
(function () {
  'use strict';

  const run = JSON.parse(document.getElementById('run-data').textContent);
  const track = run.track;
  const lastStep = run.time.values.length - 1;
  const hasArena = !run.noArena;
  const palette = ['#0072bd', '#d95319', '#edb120', '#7e2f8e', '#77ac30', '#4dbeee', '#a2142f'];
  // The colours of a log's format letters, where its plot command gives one.
  const letters = {r: '#e00000', g: '#008000', b: '#0000e0', c: '#00b0b0', m: '#b000b0',
                   y: '#c0a000', k: '#000000', w: '#999999'};
  const colourOf = (s, i) => letters[s.colour] || palette[i % palette.length];
  const canvas = document.getElementById('arena');
  const slider = document.getElementById('slider');
  const playButton = document.getElementById('play');
  const speedSelect = document.getElementById('speed');
  const clock = document.getElementById('clock');
  const traceLine = document.getElementById('trace-line');
  const charts = [];
  let step = 0;

  function number(v) {
    if (v === null || v === undefined || Number.isNaN(v)) {
      return '–';
    }
    const a = Math.abs(v);
    if (a !== 0 && (a < 1e-3 || a >= 1e6)) {
      return v.toExponential(3);
    }
    return String(Number(v.toFixed(6)));
  }

  // ---- the arena -------------------------------------------------------------------

  const scene = run.scene;
  const view = (function () {
    let low = [Infinity, Infinity];
    let high = [-Infinity, -Infinity];
    const add = (p) => {
      low = [Math.min(low[0], p[0]), Math.min(low[1], p[1])];
      high = [Math.max(high[0], p[0]), Math.max(high[1], p[1])];
    };
    scene.walls.concat(scene.blocks).forEach((outline) => outline.forEach(add));
    scene.lights.forEach(add);
    scene.robots.forEach((r) => add(r.at));
    for (let i = 0; i < track.across.length; i++) {
      add([track.across[i], track.up[i]]);
    }
    if (!Number.isFinite(low[0])) {
      low = [-0.5, -0.5];
      high = [0.5, 0.5];
    }
    const margin = 0.08;
    const span = Math.max(high[0] - low[0], high[1] - low[1]) + 2 * margin;
    const scale = (canvas.width - 40) / span;
    const centre = [(low[0] + high[0]) / 2, (low[1] + high[1]) / 2];
    return {scale, centre};
  })();

  function at(across, up) {
    return [
      canvas.width / 2 + (across - view.centre[0]) * view.scale,
      canvas.height / 2 - (up - view.centre[1]) * view.scale,
    ];
  }

  function outline(ctx, points) {
    ctx.beginPath();
    points.forEach((p, i) => {
      const [x, y] = at(p[0], p[1]);
      if (i === 0) {
        ctx.moveTo(x, y);
      } else {
        ctx.lineTo(x, y);
      }
    });
  }

  function robotShape(ctx, across, up, angle, colour, fill) {
    const [x, y] = at(across, up);
    const r = scene.robotRadius * view.scale;
    ctx.beginPath();
    ctx.arc(x, y, r, 0, 2 * Math.PI);
    ctx.fillStyle = fill;
    ctx.fill();
    ctx.lineWidth = 2;
    ctx.strokeStyle = colour;
    ctx.stroke();
    ctx.beginPath();
    ctx.moveTo(x, y);
    ctx.lineTo(x + 1.5 * r * Math.cos(angle), y - 1.5 * r * Math.sin(angle));
    ctx.stroke();
  }

  // A line every 0.1 m, every metre darker.
  function drawGrid(ctx) {
    const left = view.centre[0] - canvas.width / 2 / view.scale;
    const bottom = view.centre[1] - canvas.height / 2 / view.scale;
    const span = canvas.width / view.scale;
    for (let k = Math.ceil(left * 10); k <= (left + span) * 10; k++) {
      const [x] = at(k / 10, 0);
      ctx.strokeStyle = k % 10 === 0 ? '#d0d0d0' : '#eeeeee';
      ctx.lineWidth = 1;
      ctx.beginPath();
      ctx.moveTo(x, 0);
      ctx.lineTo(x, canvas.height);
      ctx.stroke();
    }
    for (let k = Math.ceil(bottom * 10); k <= (bottom + span) * 10; k++) {
      const [, y] = at(0, k / 10);
      ctx.strokeStyle = k % 10 === 0 ? '#d0d0d0' : '#eeeeee';
      ctx.beginPath();
      ctx.moveTo(0, y);
      ctx.lineTo(canvas.width, y);
      ctx.stroke();
    }
  }

  function drawArena() {
    const ctx = canvas.getContext('2d');
    ctx.clearRect(0, 0, canvas.width, canvas.height);
    ctx.fillStyle = '#ffffff';
    ctx.fillRect(0, 0, canvas.width, canvas.height);
    ctx.lineJoin = 'round';
    drawGrid(ctx);
    scene.walls.forEach((wall) => {
      outline(ctx, wall);
      ctx.fillStyle = 'rgba(236, 228, 208, 0.35)';
      ctx.fill();
      ctx.lineWidth = 4;
      ctx.strokeStyle = '#333';
      ctx.stroke();
    });
    scene.blocks.forEach((block) => {
      outline(ctx, block);
      ctx.fillStyle = '#b88a4d';
      ctx.fill();
      ctx.lineWidth = 1;
      ctx.strokeStyle = '#6e5330';
      ctx.stroke();
    });
    scene.lights.forEach((p) => {
      const [x, y] = at(p[0], p[1]);
      const glow = ctx.createRadialGradient(x, y, 0, x, y, 40);
      glow.addColorStop(0, 'rgba(255, 210, 0, 0.55)');
      glow.addColorStop(1, 'rgba(255, 210, 0, 0)');
      ctx.fillStyle = glow;
      ctx.fillRect(x - 40, y - 40, 80, 80);
      ctx.fillStyle = '#e6b800';
      ctx.font = '26px sans-serif';
      ctx.textAlign = 'center';
      ctx.textBaseline = 'middle';
      ctx.fillText('★', x, y);
    });
    scene.robots.forEach((r) => {
      robotShape(ctx, r.at[0], r.at[1], r.angle, '#777', '#ddd');
      const [x, y] = at(r.at[0], r.at[1]);
      ctx.fillStyle = '#555';
      ctx.font = '12px sans-serif';
      ctx.textAlign = 'left';
      ctx.fillText(r.name, x + 14, y + 18);
    });
    if (lastStep < 0) {
      return;
    }
    // The path still to come, faint; the trail behind the robot, strong.
    const path = (from, to) => {
      ctx.beginPath();
      for (let i = from; i <= to; i++) {
        const [x, y] = at(track.across[i], track.up[i]);
        if (i === from) {
          ctx.moveTo(x, y);
        } else {
          ctx.lineTo(x, y);
        }
      }
    };
    path(step, lastStep);
    ctx.lineWidth = 1;
    ctx.strokeStyle = 'rgba(0, 80, 200, 0.25)';
    ctx.stroke();
    path(0, step);
    ctx.lineWidth = 2;
    ctx.strokeStyle = '#0050c8';
    ctx.stroke();
    robotShape(ctx, track.across[0], track.up[0], track.angle[0], 'rgba(0, 150, 0, 0.5)',
               'rgba(0, 150, 0, 0.08)');
    robotShape(ctx, track.across[step], track.up[step], track.angle[step], '#c00000',
               'rgba(255, 255, 255, 0.85)');
    ctx.fillStyle = '#444';
    ctx.font = '12px sans-serif';
    ctx.textAlign = 'left';
    ctx.textBaseline = 'alphabetic';
    ctx.fillText(scene.acrossLabel + ' across, ' + scene.upLabel + ' up; grid 0.1 m', 8,
                 canvas.height - 8);
  }

  // ---- the charts ------------------------------------------------------------------

  function rowOf(s) {
    return Math.min(s, run.rows) - 1;
  }

  function stepNumbers() {
    const xs = new Array(run.rows);
    for (let i = 0; i < run.rows; i++) {
      xs[i] = i + 1;
    }
    return xs;
  }

  // The x of each row on a chart against time: the time of the step that wrote it.
  function rowTimes() {
    return run.time.rowsAt === 'track' ? run.time.values.slice(1, run.rows + 1) : run.columns.time;
  }

  function againstTime(plan) {
    return plan.kind === 'line' && plan.x === 'time';
  }

  // Tick labels that stay readable for values far from 1 (an error of 5e-5 m).
  function tickValues(u, ticks) {
    return ticks.map((v) => (Math.abs(v) < 1e-12 ? '0' : number(v)));
  }

  function unitOf(series) {
    const units = new Set(series.map((s) => s.unit));
    return units.size === 1 ? [...units][0] : '';
  }

  // A path through the points in their order: an x-y chart's line (uPlot's own paths
  // assume x grows).
  function xyPath(u, seriesIndex) {
    const [xs, ys] = u.data[seriesIndex];
    const stroke = new Path2D();
    for (let i = 0; i < xs.length; i++) {
      const x = u.valToPos(xs[i], 'x', true);
      const y = u.valToPos(ys[i], 'y', true);
      if (i === 0) {
        stroke.moveTo(x, y);
      } else {
        stroke.lineTo(x, y);
      }
    }
    return {stroke, fill: null, clip: null, band: null, gaps: null, flags: 0};
  }

  // Equal metres across and up, as a path should be seen; other x-y charts fill the box.
  function xyRanges(plan, width, height) {
    let low = [Infinity, Infinity];
    let high = [-Infinity, -Infinity];
    plan.series.forEach((s) => {
      const xs = run.columns[s.x];
      const ys = run.columns[s.name];
      for (let i = 0; i < xs.length; i++) {
        low = [Math.min(low[0], xs[i]), Math.min(low[1], ys[i])];
        high = [Math.max(high[0], xs[i]), Math.max(high[1], ys[i])];
      }
    });
    const xUnits = new Set(plan.series.map((s) => s.xUnit));
    if (!(xUnits.size === 1 && xUnits.has('m') && unitOf(plan.series) === 'm')) {
      const pad = (lo, hi) => {
        const margin = (hi - lo) * 0.05 || Math.abs(hi) * 0.05 || 1;
        return [lo - margin, hi + margin];
      };
      return {x: pad(low[0], high[0]), y: pad(low[1], high[1])};
    }
    const plotW = width - 70;
    const plotH = height - 70;
    const perPixel = Math.max((high[0] - low[0]) / plotW, (high[1] - low[1]) / plotH, 1e-4) * 1.1;
    const mid = [(low[0] + high[0]) / 2, (low[1] + high[1]) / 2];
    return {
      x: [mid[0] - perPixel * plotW / 2, mid[0] + perPixel * plotW / 2],
      y: [mid[1] - perPixel * plotH / 2, mid[1] + perPixel * plotH / 2],
    };
  }

  // The cursor at the slider's step: a line across a time chart, a dot on each path at
  // the point of its own row.
  function drawCursor(u, chart) {
    const row = rowOf(step);
    chart.dots = [];
    if (row < 0) {
      return;
    }
    const ctx = u.ctx;
    ctx.save();
    ctx.strokeStyle = step > run.rows ? 'rgba(200, 0, 0, 0.35)' : '#c00000';
    ctx.fillStyle = '#c00000';
    ctx.lineWidth = 1.5;
    if (chart.plan.kind === 'line') {
      const x = u.valToPos(chart.xs[row], 'x', true);
      if (x >= u.bbox.left && x <= u.bbox.left + u.bbox.width) {
        ctx.beginPath();
        ctx.moveTo(x, u.bbox.top);
        ctx.lineTo(x, u.bbox.top + u.bbox.height);
        ctx.stroke();
      }
    } else {
      chart.plan.series.forEach((s) => {
        const dot = [run.columns[s.x][row], run.columns[s.name][row]];
        chart.dots.push(dot);
        const x = u.valToPos(dot[0], 'x', true);
        const y = u.valToPos(dot[1], 'y', true);
        ctx.beginPath();
        ctx.arc(x, y, 5, 0, 2 * Math.PI);
        ctx.fill();
      });
    }
    ctx.restore();
  }

  function showStepValues(u) {
    const row = rowOf(step);
    if (row >= 0) {
      u.setLegend({idx: row});
    }
  }

  function chartWidth() {
    return Math.max(420, document.getElementById('charts').clientWidth - 12);
  }

  function makeChart(plan, holder) {
    const chart = {plan};
    const width = chartWidth();
    const unit = unitOf(plan.series);
    const hooks = {draw: [(u) => drawCursor(u, chart)]};
    let opts;
    let data;
    if (plan.kind === 'line') {
      chart.xs = againstTime(plan) ? rowTimes() : plan.x ? run.columns[plan.x] : stepNumbers();
      const xLabel = againstTime(plan) ? run.time.label : plan.xLabel;
      data = [chart.xs].concat(plan.series.map((s) => run.columns[s.name]));
      opts = {
        width,
        height: 180,
        scales: {x: {time: false}},
        // The read-out names the clock's time as the clock does.
        series: [{label: againstTime(plan) ? 't (s)' : xLabel, value: (u, v) => number(v)}].concat(
            plan.series.map((s, i) => ({
              label: s.label + (s.unit ? ' (' + s.unit + ')' : ''),
              stroke: colourOf(s, i),
              width: 1.25,
              value: (u, v) => number(v),
            }))),
        axes: [{label: xLabel, size: 44},
               {label: unit || plan.yLabel, size: 72, values: tickValues}],
        cursor: {sync: {key: plan.x || 'step'}},
        hooks: {
          draw: hooks.draw,
          // Away from the pointer, the read-out gives the values at the slider's step.
          setCursor: [(u) => {
            if (u.cursor.idx === null || u.cursor.idx === undefined) {
              showStepValues(u);
            }
          }],
        },
      };
    } else {
      const height = 360;
      const ranges = xyRanges(plan, width, height);
      data = [null].concat(plan.series.map((s) => [run.columns[s.x], run.columns[s.name]]));
      opts = {
        mode: 2,
        width,
        height,
        scales: {x: {time: false, range: ranges.x}, y: {range: ranges.y}},
        legend: {live: false},
        series: [{}].concat(plan.series.map((s, i) => ({
          label: s.label,
          stroke: colourOf(s, i),
          width: 1.5,
          paths: xyPath,
          points: {show: false},
          facets: [{scale: 'x', auto: false}, {scale: 'y', auto: false}],
        }))),
        axes: [{label: plan.xLabel, size: 44, values: tickValues},
               {label: plan.yLabel || unit, size: 72, values: tickValues}],
        cursor: {drag: {x: true, y: true}, points: {show: false}},
        hooks,
      };
    }
    chart.plot = new uPlot(opts, data, holder);
    // A click (not a drag) on a time chart goes to the step under the pointer.
    if (plan.kind === 'line') {
      let downAt = null;
      chart.plot.over.addEventListener('mousedown', (e) => { downAt = e.clientX; });
      chart.plot.over.addEventListener('mouseup', (e) => {
        const idx = chart.plot.cursor.idx;
        if (downAt !== null && Math.abs(e.clientX - downAt) < 3 && idx !== null) {
          setStep(idx + 1);
        }
        downAt = null;
      });
    }
    return chart;
  }

  function buildCharts() {
    const root = document.getElementById('charts');
    run.groups.forEach((group) => {
      const heading = document.createElement('h2');
      heading.textContent = group.title;
      root.appendChild(heading);
      if (group.note) {
        const note = document.createElement('p');
        note.className = 'group-note';
        note.textContent = group.note;
        root.appendChild(note);
      }
      group.charts.forEach((plan) => {
        const box = document.createElement('div');
        box.className = 'chart';
        const title = document.createElement('h3');
        title.textContent = plan.title;
        box.appendChild(title);
        root.appendChild(box);
        charts.push(makeChart(plan, box));
        // As the figure has it, under its chart.
        if (plan.caption) {
          const caption = document.createElement('p');
          caption.className = 'caption';
          caption.textContent = plan.caption;
          box.appendChild(caption);
        }
      });
    });
    if (run.groups.length === 0) {
      const none = document.createElement('p');
      none.textContent = 'The log holds no rows to chart.';
      root.appendChild(none);
    }
  }

  // ---- the step on show ------------------------------------------------------------

  function traceOf(s) {
    if (s === 0) {
      return '(the start: no step has run yet)';
    }
    if (run.trace.missing) {
      return '(no trace.txt beside the log)';
    }
    const line = run.trace.steps[s - 1];
    if (line !== undefined) {
      return line;
    }
    return '(no trace line in this step: the controller prints none after it has stopped)';
  }

  function setStep(s) {
    step = Math.max(0, Math.min(lastStep, Math.round(s)));
    slider.value = String(step);
    const t = lastStep >= 0 ? run.time.values[step] : null;
    clock.textContent = (t === null ? '' : 't = ' + t.toFixed(3) + ' s, ') + 'step ' + step +
                        ' of ' + lastStep;
    traceLine.textContent = traceOf(step);
    if (hasArena) {
      drawArena();
    }
    charts.forEach((c) => {
      c.plot.redraw(false);
      if (c.plan.kind === 'line' && (c.plot.cursor.left ?? -1) < 0) {
        showStepValues(c.plot);
      }
    });
  }

  let playing = false;
  let simulated = 0;
  let lastFrame = null;

  function frame(now) {
    if (!playing) {
      return;
    }
    if (lastFrame !== null) {
      simulated += (now - lastFrame) / 1000 * Number(speedSelect.value);
    }
    lastFrame = now;
    const s = Math.floor(simulated / run.stepSeconds);
    setStep(s);
    if (s >= lastStep) {
      pause();
      return;
    }
    requestAnimationFrame(frame);
  }

  function play() {
    if (step >= lastStep) {
      setStep(0);
    }
    playing = true;
    simulated = step * run.stepSeconds;
    lastFrame = null;
    playButton.textContent = 'Pause';
    requestAnimationFrame(frame);
  }

  function pause() {
    playing = false;
    playButton.textContent = 'Play';
  }

  function showSummary() {
    const table = document.getElementById('summary');
    run.summary.forEach(([name, value]) => {
      const row = table.insertRow();
      row.insertCell().textContent = name;
      row.insertCell().textContent = value;
    });
    const other = document.getElementById('trace-other');
    if (run.trace.other.length > 0) {
      other.querySelector('pre').textContent = run.trace.other.join('\n');
    } else {
      other.hidden = true;
    }
  }

  document.getElementById('time-note').textContent = run.time.note;
  if (!hasArena) {
    canvas.style.display = 'none';
    const note = document.getElementById('no-arena');
    note.textContent = run.noArena;
    note.hidden = false;
  }
  slider.max = String(Math.max(0, lastStep));
  slider.addEventListener('input', () => {
    pause();
    setStep(Number(slider.value));
  });
  playButton.addEventListener('click', () => (playing ? pause() : play()));
  window.addEventListener('resize', () => {
    charts.forEach((c) => c.plot.setSize({width: chartWidth(), height: c.plot.height}));
  });
  showSummary();
  buildCharts();
  setStep(0);

  // What each chart draws: its series' points as uPlot holds them, its scales, and its
  // cursor at the step on show (the time under it, or the dot on each path).
  function drawn() {
    return charts.map((c) => {
      const u = c.plot;
      const series = c.plan.kind === 'line'
        ? c.plan.series.map((s, i) => ({name: s.name, x: u.data[0], y: u.data[i + 1]}))
        : c.plan.series.map((s, i) => ({name: s.name, x: u.data[i + 1][0], y: u.data[i + 1][1]}));
      const row = rowOf(step);
      return {
        title: c.plan.title,
        kind: c.plan.kind,
        againstTime: againstTime(c.plan),
        xLabel: u.axes[0].label,
        caption: c.plan.caption || '',
        series,
        scales: {x: [u.scales.x.min, u.scales.x.max], y: [u.scales.y.min, u.scales.y.max]},
        cursor: c.plan.kind === 'line' ? (row >= 0 ? u.data[0][row] : null) : c.dots,
      };
    });
  }

  // For a look from outside (the browser tests): what is on show.
  window.pucksimPage = {
    get step() { return step; },
    get charts() { return charts.length; },
    robot() {
      if (!hasArena) {
        return null;
      }
      const [x, y] = at(track.across[step], track.up[step]);
      return {across: track.across[step], up: track.up[step], angle: track.angle[step], x, y};
    },
    drawn,
    setStep,
  };
})();
