// The comparison page: several runs in one arena, each in its colour, at one time for
// all (the slider runs over the steps of the longest run; a run that has ended stays at
// its last step), and the columns their logs share charted over each other against time.
(async function () {
  'use strict';

  const page = await pucksim.load();
  const runs = page.runs;
  const $ = (id) => document.getElementById(id);
  const charts = [];
  // The run whose steps the slider goes through: the one that lasts longest.
  const lasting = runs.reduce((best, r, i) =>
    ((r.track.t[r.track.t.length - 1] ?? -1) > (runs[best].track.t.at(-1) ?? -1) ? i : best), 0);
  const times = runs[lasting].track.t;
  let steps = runs.map(() => 0);

  // The last of `values` (growing) not after `t`; 0 when none is.
  function lastAtOrBefore(values, t) {
    let low = 0;
    let high = values.length - 1;
    while (low < high) {
      const mid = Math.ceil((low + high) / 2);
      if (values[mid] !== null && values[mid] <= t + 1e-9) {
        low = mid;
      } else {
        high = mid - 1;
      }
    }
    return Math.max(0, low);
  }

  // The world's name of each of the picture's axes: "x (m)" -> "x".
  const axisNames = [[page.scene.acrossLabel.split(' ')[0], 'across'],
                     [page.scene.upLabel.split(' ')[0], 'up']];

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
      const what = [r.controller || 'no known controller', r.world, r.log].filter((x) => x);
      name.appendChild(Object.assign(document.createElement('div'), {
        className: 'run-what', textContent: what.join(', ') + '; ' + (r.track.t.length - 1) +
                                            ' steps'}));
      row.insertCell().className = 'run-pose';
    });
  }

  function poses() {
    runs.forEach((r, i) => {
      const s = steps[i];
      const at = {across: r.track.across[s], up: r.track.up[s]};
      $('run-' + i).cells[1].textContent = r.track.t.length === 0 ? '' : 'step ' + s + ': ' +
        axisNames.map(([name, axis]) => name + ' ' + at[axis].toFixed(3) + ' m').join(', ');
    });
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
    const chart = pucksim.chartBox(parent, {
      title: plan.column + unit, kind: 'line', xs: joined[0], xName: 't (s)',
      xLabel: labelled ? 'time (s) after the step that wrote the row, track.csv' : '',
      yLabel: plan.unit, width: Math.max(320, $('charts').clientWidth - 12),
      height: labelled ? 166 : 150,
      series: plan.runs.map((i, k) => ({name: runs[i].label, label: runs[i].label,
                                        stroke: runs[i].colour, values: joined[k + 1]})),
      onPick: (idx) => transport.go(lastAtOrBefore(times, joined[0][idx])),
    });
    chart.plan = plan;
    charts.push(chart);
  }

  function buildCharts() {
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
      const idx = lastAtOrBefore(c.design.xs, t);
      c.show(c.design.xs.length > 0 && c.design.xs[0] <= t + 1e-9 ? idx : null, t);
    });
  }

  legend();
  const arena = new pucksim.Arena($('arena'), page.scene, runs.map((r) => ({
    across: r.track.across, up: r.track.up, angle: r.track.angle, colour: r.colour,
    label: r.label})), {pointer: $('pointer'), names: axisNames, fieldHolder: $('field')});
  window.addEventListener('resize', () => arena.resize());
  buildCharts();
  const transport = new pucksim.Transport($('transport'), {
    lastStep: Math.max(0, times.length - 1),
    stepSeconds: times.length > 1 ? times[1] - times[0] : 0.032,
    timeOf: (s) => times[s] ?? null, onStep: show, stepAt: (t) => lastAtOrBefore(times, t),
    more: arena.keys(),
  });
  window.addEventListener('resize', () =>
    charts.forEach((c) => c.setWidth(Math.max(320, $('charts').clientWidth - 12))));
  transport.go(0);

  // For a look from outside (the browser tests): what is on show.
  window.pucksimCompare = {
    runs: runs.map((r) => ({label: r.label, controller: r.controller, colour: r.colour})),
    get steps() { return steps.slice(); },
    get charts() { return charts.map((c) => ({column: c.plan.column, series: c.design.series.length})); },
    go: (s) => transport.go(s),
    arena: () => arena.state(),
  };
  window.pucksimReadyAt = performance.now();
  document.body.removeAttribute('data-loading');
})();
