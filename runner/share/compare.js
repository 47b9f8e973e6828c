// The comparison page: several runs in one arena, each in its colour, at one time for
// all (the slider runs over the steps of the longest run; a run that has ended stays at
// its last step); the legend says what each run was (controller, world, seed, start) and
// where it is, in its own world's axes; their measures side by side; their paths over
// each other in an x-y chart; and the columns their logs share charted against time, the
// charts zoomed and pointed at together.
(async function () {
  'use strict';

  const page = await pucksim.load();
  const runs = page.runs;
  const $ = (id) => document.getElementById(id);
  const charts = [];
  const linked = pucksim.linkedCharts();
  // The run whose steps the slider goes through: the one that lasts longest.
  const lasting = runs.reduce((best, r, i) =>
    ((r.track.t[r.track.t.length - 1] ?? -1) > (runs[best].track.t.at(-1) ?? -1) ? i : best), 0);
  const times = runs[lasting].track.t;
  let steps = runs.map(() => 0);
  const lastAtOrBefore = (values, t) => Math.max(0, pucksim.lastAtOrBefore(values, t));

  // "x 0.963 m, z -0.336 m": a run's place in its own world's axes, from the picture's.
  function placeText(r, s) {
    const at = {across: r.track.across[s], up: r.track.up[s]};
    return r.pose.axes.map(([name, axis, sign]) => name + ' ' + (sign * at[axis]).toFixed(3) + ' m')
      .join(', ');
  }

  function legend() {
    const table = $('legend');
    runs.forEach((r, i) => {
      const row = table.insertRow();
      row.id = 'run-' + i;
      const name = row.insertCell();
      const swatch = document.createElement('span');
      swatch.className = 'swatch';
      swatch.style.background = r.colour;
      name.appendChild(swatch);
      name.appendChild(Object.assign(document.createElement('span'),
                                     {className: 'run-label', textContent: r.label}));
      const what = [r.controller || 'no known controller',
                    r.world ? r.world + (r.frame ? ' (' + r.frame + ')' : '') : '',
                    r.seed === null ? '' : 'seed ' + r.seed, r.log].filter((x) => x);
      name.appendChild(Object.assign(document.createElement('div'), {
        className: 'run-what', textContent: what.join(', ') + '; ' + (r.track.t.length - 1) +
                                            ' steps'}));
      if (r.start) {
        name.appendChild(Object.assign(document.createElement('div'),
                                       {className: 'run-start', textContent: 'start ' + r.start}));
      }
      row.insertCell().className = 'run-pose';
    });
    if (page.onCompass) {
      $('frame-note').textContent = 'The worlds\' frames differ (' +
        [...new Set(runs.map((r) => r.frame).filter((f) => f))].join(', ') + '): the arena ' +
        'and the paths are drawn on the floor by the compass, east across and north up (x and ' +
        'y in an ENU world, z and x in an NUE one, x and z in an EUN one), as a sweep\'s ' +
        'floor columns are; each run\'s start and place are in its own world\'s axes.';
      $('frame-note').hidden = false;
    }
  }

  function poses() {
    runs.forEach((r, i) => {
      const s = steps[i];
      const heading = r.pose.angleSign * (r.track.angle[s] - r.pose.angleOffset) * 180 / Math.PI;
      $('run-' + i).cells[1].textContent = r.track.t.length === 0 ? ''
        : 'step ' + s + ': ' + placeText(r, s) + ', heading ' + heading.toFixed(2) + '°';
    });
  }

  // Every measure a row, every run a column, as the runs' summaries give them.
  function measuresTable() {
    const table = $('measures');
    if (page.measures.length === 0) {
      $('measures-box').hidden = true;
      return;
    }
    const head = table.createTHead().insertRow();
    head.appendChild(Object.assign(document.createElement('th'), {textContent: 'measure'}));
    runs.forEach((r) => {
      const th = Object.assign(document.createElement('th'), {textContent: r.label});
      th.style.borderBottomColor = r.colour;
      head.appendChild(th);
    });
    const body = table.createTBody();
    page.measures.forEach((m) => {
      const row = body.insertRow();
      Object.assign(row.insertCell(), {textContent: m.column, title: m.meaning});
      m.values.forEach((v) => {
        const cell = row.insertCell();
        cell.textContent = v === null ? '' : v;
        cell.className = v === null ? 'not-of-kind' : v.startsWith('none') ? 'none' : '';
      });
    });
  }

  function chartWidth() {
    return Math.max(320, $('charts').clientWidth - 12);
  }

  // The runs' paths over each other, in the arena's axes.
  function pathsChart() {
    const drawn = runs.filter((r) => r.track.t.length > 0);
    if (drawn.length === 0) {
      return;
    }
    const chart = pucksim.chartBox($('paths'), {
      title: page.onCompass ? 'The paths on the floor, by the compass' : 'The paths',
      kind: 'xy', equal: true, xLabel: page.scene.acrossLabel, fullXLabel: page.scene.acrossLabel,
      yLabel: page.scene.upLabel, width: chartWidth(), height: 340,
      series: runs.map((r) => ({name: r.label, label: r.label, stroke: r.colour,
                                xName: r.label + ' across', yName: r.label + ' up',
                                xs: r.track.across, ys: r.track.up})),
    });
    chart.plan = {paths: true};
    charts.push(chart);
  }

  // A shared column: each run's rows at their times, joined on one x for uPlot.
  function chartOf(plan, parent, labelled) {
    const pairs = plan.runs.map((i) => {
      const r = runs[i];
      const xs = [];
      const ys = [];
      r.rowTimes.forEach((t, k) => {
        if (t !== null) {
          xs.push(t);
          ys.push(r.columns[plan.column][k]);
        }
      });
      return [xs, ys];
    });
    const joined = uPlot.join(pairs);
    const unit = plan.unit ? ' (' + plan.unit + ')' : '';
    const xLabel = 'time (s) after the step that wrote the row, track.csv';
    const chart = pucksim.chartBox(parent, {
      title: plan.column + unit, kind: 'line', xs: joined[0], xName: 't (s)',
      xLabel: labelled ? xLabel : '', fullXLabel: xLabel,
      yLabel: plan.unit, width: chartWidth(), height: labelled ? 166 : 150, link: linked,
      series: plan.runs.map((i, k) => ({name: runs[i].label, label: runs[i].label,
                                        stroke: runs[i].colour, values: joined[k + 1]})),
      onPick: (idx) => {
        const was = transport.step;
        transport.go(lastAtOrBefore(times, joined[0][idx]));
        return () => transport.go(was);
      },
    });
    chart.plan = plan;
    charts.push(chart);
  }

  function buildCharts() {
    pathsChart();
    const root = $('chart-groups');
    page.charts.forEach((plan, i) => chartOf(plan, root, i === page.charts.length - 1));
    if (page.charts.length === 0) {
      root.appendChild(Object.assign(document.createElement('p'),
                                     {textContent: 'No column is in the logs of two of these runs.'}));
    }
  }

  function show(s) {
    const t = times[s] ?? 0;
    steps = runs.map((r) => Math.min(lastAtOrBefore(r.track.t, t), r.track.t.length - 1));
    arena.setSteps(steps);
    poses();
    charts.forEach((c) => {
      if (c.plan.paths) {
        c.show(steps);
        return;
      }
      const idx = lastAtOrBefore(c.design.xs, t);
      c.show(c.design.xs.length > 0 && c.design.xs[0] <= t + 1e-9 ? idx : null, t);
    });
  }

  legend();
  measuresTable();
  const arena = new pucksim.Arena($('arena'), page.scene, runs.map((r) => ({
    across: r.track.across, up: r.track.up, angle: r.track.angle, colour: r.colour,
    label: r.label})), {pointer: $('pointer'), names: page.onCompass
    ? [['east', 'across'], ['north', 'up']] : runs[0].pose.axes, fieldHolder: $('field')});
  window.addEventListener('resize', () => arena.resize());
  buildCharts();
  const transport = new pucksim.Transport($('transport'), {
    lastStep: Math.max(0, times.length - 1),
    stepSeconds: times.length > 1 ? times[1] - times[0] : 0.032,
    timeOf: (s) => times[s] ?? null, onStep: show, stepAt: (t) => lastAtOrBefore(times, t),
    more: arena.keys(),
  });
  window.addEventListener('resize', () => charts.forEach((c) => c.setWidth(chartWidth())));
  transport.go(0);

  // For a look from outside (the browser tests): what is on show.
  window.pucksimCompare = {
    runs: runs.map((r) => ({label: r.label, controller: r.controller, colour: r.colour,
                            seed: r.seed, start: r.start, world: r.world})),
    get steps() { return steps.slice(); },
    get step() { return transport.step; },
    get charts() {
      return charts.map((c) => ({column: c.plan.column || null, kind: c.design.kind,
                                 series: c.design.series.length,
                                 x: [c.plot.scales.x.min, c.plot.scales.x.max]}));
    },
    poses: () => runs.map((r, i) => $('run-' + i).cells[1].textContent),
    measures: () => page.measures.map((m) => [m.column, ...m.values]),
    chart: (i) => charts[i],
    lights: () => page.scene.lights,
    go: (s) => transport.go(s),
    arena: () => arena.state(),
  };
  window.pucksimReadyAt = performance.now();
  document.body.removeAttribute('data-loading');
})();
