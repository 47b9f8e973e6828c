// The run page: the arena with the robot on its track, the time controls, the log's
// charts with a mark at the step on show, an x-y chart of two columns of the user's
// choice, and the trace line of that step.
//
// Step k (0 = the start) is track point k; the log's row k (from 1) was written in
// step k, so the charts' mark sits on row k, and on the last row once the log ends.
// Each step has one time (run.time.values[k]): the clock's, and the x of the row it
// wrote on every chart against time. Without a track the steps are the log's rows.
(async function () {
  'use strict';

  const run = await pucksim.load();
  const track = run.track;
  const lastStep = run.time.values.length - 1;
  const hasArena = !run.noArena;
  const palette = ['#0072bd', '#d95319', '#edb120', '#7e2f8e', '#77ac30', '#4dbeee', '#a2142f'];
  // The colours of a log's format letters, where its plot command gives one.
  const letters = {r: '#e00000', g: '#008000', b: '#0000e0', c: '#00b0b0', m: '#b000b0',
                   y: '#c0a000', k: '#000000', w: '#999999'};
  const colourOf = (s, i) => letters[s.colour] || palette[i % palette.length];
  const number = pucksim.number;
  const $ = (id) => document.getElementById(id);
  const charts = [];
  // The charts against time follow each other's zoom, pan and pointer.
  const timeLink = pucksim.linkedCharts();
  let arena = null;
  let cameraPanel = null;
  let transport = null;
  let step = 0;

  function rowOf(s) {
    return Math.min(s, run.rows) - 1;
  }

  // ---- the arena and the robot's pose ---------------------------------------------

  // A sensor the controller reads, coloured by the light it gets at the step, dark to
  // bright yellow over the run's range of its column, as the light field is: a raw
  // reading is high in the dark (4095), a network input high in the light.
  function sensorColours() {
    const ranges = run.sensors.map((s) => {
      const values = s.column ? run.columns[s.column] : null;
      return values ? pucksim.padded(pucksim.extent(values)) : null;
    });
    return (i, s) => {
      const range = ranges[i];
      const row = rowOf(s);
      if (!range || row < 0) {
        return null;
      }
      const f = (run.columns[run.sensors[i].column][row] - range[0]) / (range[1] - range[0]);
      return `rgb(${pucksim.heatColour(run.sensorsDarkHigh ? 1 - f : f).join(', ')})`;
    };
  }

  let sensorColour = null;

  function makeArena() {
    const canvas = $('arena');
    sensorColour = sensorColours();
    arena = new pucksim.Arena(canvas, run.scene, [{across: track.across, up: track.up,
                                                   angle: track.angle, colour: '#0050c8'}],
                              {sensors: run.sensors, sensorColour, devices: run.devices,
                               camera: run.camera,
                               fieldHolder: $('field'), pointer: $('pointer'),
                               names: run.pose.axes});
    window.addEventListener('resize', () => arena.resize());
    if (run.camera) {
      cameraPanel = new pucksim.CameraPanel(canvas, run.camera);
    }
    const read = run.sensors.filter((s) => s.column);
    $('sensor-note').textContent = (read.length === 0 ? ''
      : 'Light sensors: ' + read.map((s) => s.name + ' by ' + s.column).join(', ') + ' (' +
        run.sensorNote + '), coloured by the light they get, dark to bright yellow over the ' +
        'run; the others plain.') +
      (run.devices ? (read.length === 0 ? '' : ' ') + run.devices.note : '');
  }

  // The robot's pose at the step, as the track has it: metres and degrees.
  function poseText(s) {
    const at = {across: track.across[s], up: track.up[s]};
    const heading = run.pose.angleSign * (track.angle[s] - run.pose.angleOffset) * 180 / Math.PI;
    const read = run.sensors.filter((x) => x.column).map((x) => {
      const row = rowOf(s);
      return row < 0 ? '' : ', ' + x.name + ' ' + x.column + ' ' + number(run.columns[x.column][row]);
    }).join('');
    const devices = run.devices ? pucksim.devicesText(run.devices, s) : '';
    return 'robot ' + run.pose.axes.map(([name, axis]) => name + ' ' + at[axis].toFixed(3) + ' m')
      .join(', ') + ', heading ' + heading.toFixed(2) + '°' + read +
      (devices ? '; ' + devices : '');
  }

  // ---- the charts ------------------------------------------------------------------

  function stepNumbers() {
    return Array.from({length: run.rows}, (_, i) => i + 1);
  }

  // The x of each row on a chart against time: the time of the step that wrote it.
  function rowTimes() {
    return run.time.rowsAt === 'track' ? run.time.values.slice(1, run.rows + 1) : run.columns.time;
  }

  function againstTime(plan) {
    return plan.kind === 'line' && plan.x === 'time';
  }

  // A chart of the devices' readings has a row per step (0: the start), not per log row.
  function bySteps(plan) {
    return plan.rowsAt === 'step';
  }

  // The row a chart shows at step s, or a negative one where it has none yet.
  function rowIn(plan, s) {
    return bySteps(plan) ? s : rowOf(s);
  }

  function unitOf(series) {
    const units = new Set(series.map((s) => s.unit));
    return units.size === 1 ? [...units][0] : '';
  }

  function chartWidth() {
    return Math.max(320, $('charts').clientWidth - 12);
  }

  // A chart of the log's: `labelled` when its x axis carries the group's label.
  function lineDesign(plan, labelled) {
    const xs = bySteps(plan) ? run.time.values
      : againstTime(plan) ? rowTimes() : plan.x ? run.columns[plan.x] : stepNumbers();
    const xLabel = againstTime(plan) ? run.time.label : plan.xLabel;
    return {
      title: plan.title, kind: 'line', xs, fullXLabel: xLabel, xLabel: labelled ? xLabel : '',
      xName: againstTime(plan) ? 't (s)' : xLabel, yLabel: unitOf(plan.series) || plan.yLabel,
      width: chartWidth(), height: labelled ? 166 : 150,
      series: plan.series.map((s, i) => ({
        name: s.name, label: s.label + (s.unit ? ' (' + s.unit + ')' : ''), stroke: colourOf(s, i),
        values: bySteps(plan) ? run.devices.values[s.name] : run.columns[s.name],
      })),
      link: bySteps(plan) || againstTime(plan) ? timeLink : undefined,
      onPick: (idx) => {
        const was = step;
        setStep(bySteps(plan) ? idx : idx + 1);
        return () => setStep(was);
      },
    };
  }

  function xyDesign(plan) {
    const xUnits = new Set(plan.series.map((s) => s.xUnit));
    const unit = unitOf(plan.series);
    return {
      title: plan.title, kind: 'xy', fullXLabel: plan.xLabel, xLabel: plan.xLabel,
      yLabel: plan.yLabel || unit, width: chartWidth(), height: 340,
      equal: xUnits.size === 1 && xUnits.has('m') && unit === 'm',
      series: plan.series.map((s, i) => ({
        name: s.name, label: s.label, stroke: colourOf(s, i), xName: s.x, yName: s.name,
        xs: run.columns[s.x], ys: run.columns[s.name],
      })),
    };
  }

  function addChart(parent, plan, labelled) {
    const design = plan.kind === 'line' ? lineDesign(plan, labelled) : xyDesign(plan);
    const chart = pucksim.chartBox(parent, design, plan.caption);
    chart.plan = plan;
    charts.push(chart);
    return chart;
  }

  function buildGroups() {
    const root = $('chart-groups');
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
      // One x label per group: under its last chart against the same x.
      group.charts.forEach((plan, i) => {
        const next = group.charts[i + 1];
        addChart(root, plan, !(next && next.kind === 'line' && plan.kind === 'line' &&
                               next.x === plan.x && next.xLabel === plan.xLabel));
      });
    });
    if (run.groups.length === 0) {
      const none = document.createElement('p');
      none.textContent = 'The log holds no rows to chart.';
      root.appendChild(none);
    }
  }

  // ---- the x-y chart of the user's choice, kept in the address: #xy=locX,locY --------

  const choice = {chart: null};

  function chosenColumns() {
    const kept = pucksim.address.get('xy');
    const names = kept ? kept.split(',') : [];
    return names.length === 2 && names.every((n) => n in run.columns) ? names : null;
  }

  function drawChoice() {
    const names = chosenColumns();
    const box = $('xy-chart');
    if (choice.chart) {
      charts.splice(charts.indexOf(choice.chart), 1);
      choice.chart = null;
    }
    box.textContent = '';
    if (!names) {
      return;
    }
    $('xy-x').value = names[0];
    $('xy-y').value = names[1];
    const [x, y] = names;
    const unit = (n) => run.units[n] || '';
    const plan = {kind: 'xy', title: y + ' against ' + x, xLabel: x + (unit(x) ? ' (' + unit(x) +
                  ')' : ''), yLabel: y + (unit(y) ? ' (' + unit(y) + ')' : ''),
                  series: [{name: y, x, label: x + ', ' + y, unit: unit(y), xUnit: unit(x)}]};
    choice.chart = addChart(box, plan, true);
    choice.chart.show(rowOf(step) >= 0 ? rowOf(step) : null);
  }

  function buildChoice() {
    const names = Object.keys(run.columns);
    // A run without a log (a controller of one's own) has no columns to choose from.
    if (names.length === 0) {
      $('xy-maker').hidden = true;
      return;
    }
    ['xy-x', 'xy-y'].forEach((id, k) => {
      names.forEach((n) => $(id).appendChild(Object.assign(document.createElement('option'),
                                                           {value: n, textContent: n})));
      $(id).value = names[Math.min(k, names.length - 1)] || '';
    });
    $('xy-draw').addEventListener('click', () => {
      pucksim.address.set('xy', encodeURIComponent($('xy-x').value) + ',' +
                                encodeURIComponent($('xy-y').value));
      drawChoice();
    });
    window.addEventListener('hashchange', drawChoice);
    drawChoice();
  }

  // ---- the step on show ------------------------------------------------------------

  function traceOf(s) {
    if (s === 0) {
      return '(the start: no step has run yet)';
    }
    if (run.trace.missing) {
      return '(no trace.txt beside the log)';
    }
    const line = pucksim.traceLine(run.trace, run.columns, s);
    if (line !== undefined) {
      return line;
    }
    return '(no trace line in this step: the controller prints none after it has stopped)';
  }

  function show(s) {
    step = s;
    $('trace-line').textContent = traceOf(step);
    if (hasArena) {
      arena.setSteps([step]);
      $('pose').textContent = poseText(step);
      if (cameraPanel) {
        cameraPanel.show(step);
      }
    }
    charts.forEach((c) => {
      const row = rowIn(c.plan, step);
      c.show(row >= 0 ? row : null, row >= 0 && c.design.kind === 'line' ? c.design.xs[row] : null);
    });
  }

  function setStep(s) {
    transport.go(s);
  }

  // The step shown at a time: the last whose time is not after it.
  function stepAt(seconds) {
    return Math.max(0, pucksim.lastAtOrBefore(run.time.values, seconds));
  }

  function showSummary() {
    const table = $('summary');
    run.summary.forEach(([name, value]) => {
      const row = table.insertRow();
      row.insertCell().textContent = name;
      row.insertCell().textContent = value;
    });
    const missing = run.notModelled || [];
    if (missing.length > 0) {
      const box = $('not-modelled');
      missing.forEach((text) => {
        const item = document.createElement('li');
        item.textContent = text;
        box.querySelector('ul').appendChild(item);
      });
      box.hidden = false;
    }
    const other = $('trace-other');
    if (run.trace.other.length > 0) {
      other.querySelector('pre').textContent = run.trace.other.join('\n');
    } else {
      other.hidden = true;
    }
  }

  function start() {
    $('time-note').textContent = run.time.note;
    if (hasArena) {
      makeArena();
    } else {
      $('arena-box').hidden = true;
      $('no-arena').textContent = run.noArena;
      $('no-arena').hidden = false;
    }
    transport = new pucksim.Transport($('transport'), {
      lastStep: Math.max(0, lastStep), stepSeconds: run.stepSeconds,
      timeOf: (s) => (lastStep >= 0 ? run.time.values[s] : null), onStep: show, stepAt,
      more: arena ? arena.keys() : [],
    });
    window.addEventListener('resize', () => charts.forEach((c) => c.setWidth(chartWidth())));
    showSummary();
    buildGroups();
    buildChoice();
    setStep(0);
  }

  // What each chart draws: its series' points as uPlot holds them, its scales, and the
  // step on show (the time under it, or the dot on each path).
  function drawn() {
    return charts.map((c) => {
      const u = c.plot;
      const series = c.design.kind === 'line'
        ? c.design.series.map((s, i) => ({name: s.name, x: u.data[0], y: u.data[i + 1]}))
        : c.design.series.map((s, i) => ({name: s.name, x: u.data[i + 1][0], y: u.data[i + 1][1]}));
      const row = rowIn(c.plan, step);
      return {
        title: c.design.title, kind: c.design.kind, againstTime: againstTime(c.plan),
        xLabel: c.design.fullXLabel, axisLabel: u.axes[0].label || '', caption: c.plan.caption || '',
        series, scales: {x: [u.scales.x.min, u.scales.x.max], y: [u.scales.y.min, u.scales.y.max]},
        cursor: c.design.kind === 'line' ? (row >= 0 ? c.design.xs[row] : null) : c.drawnAt,
      };
    });
  }

  start();
  // For a look from outside (the browser tests): what is on show.
  window.pucksimPage = {
    get step() { return step; },
    get charts() { return charts.length; },
    get rows() { return run.rows; },
    get frames() { return transport.frames; },
    get playing() { return transport.playing; },
    robot() {
      if (!hasArena) {
        return null;
      }
      const [x, y] = arena.toPixels(track.across[step], track.up[step]);
      const r = arena.canvas.getBoundingClientRect();
      return {across: track.across[step], up: track.up[step], angle: track.angle[step],
              x: x + r.left, y: y + r.top};
    },
    arena: () => (arena ? arena.state() : null),
    // The middle of the light field's brightest cells, in metres; null without a field.
    brightest: () => (arena && arena.field ? arena.field.brightest() : null),
    lights: () => run.scene.lights,
    // Where a point in metres is drawn on the arena's canvas (its CSS pixels).
    arenaPoint: (across, up) => arena.toPixels(across, up),
    // Each light sensor as drawn, with its colour at the steps given, 0 and 1 unless said
    // (null: plain).
    sensors: (steps = [0, 1]) => run.sensors.map((x, i) => ({
      name: x.name, column: x.column, at: x.at, axis: x.axis,
      colours: steps.map((s) => sensorColour(i, s)),
    })),
    toMetres: (x, y) => {
      const r = arena.canvas.getBoundingClientRect();
      return arena.toMetres(x - r.left, y - r.top);
    },
    chart: (i) => charts[i],
    drawn,
    setStep,
  };
  window.pucksimReadyAt = performance.now();
  document.body.removeAttribute('data-loading');
})();
