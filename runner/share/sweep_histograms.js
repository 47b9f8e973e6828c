// The sweep page's histograms: one of each measure whose value changes from run to run,
// over the runs shown that ended well, each controller's bars side by side; the measures
// that do not change in a line.
(function (pucksim) {
  'use strict';

  const {extent, shortNumber} = sweepTools;

  const controllerColours = ['rgb(59,82,139)', 'rgb(220,110,20)', 'rgb(40,150,70)',
                             'rgb(180,40,120)', 'rgb(110,110,110)', 'rgb(20,160,190)',
                             'rgb(150,120,20)', 'rgb(200,40,40)'];

  // The counts' axis as wide as its longest number needs.
  function countAxisSize(u, values) {
    const longest = Math.max(1, ...(values || []).map((v) => String(v).length));
    return 14 + 7 * longest;
  }

  function histogram(holder, data, m, values) {
    const {low, high} = data.scales[m];
    const box = document.createElement('div');
    box.className = 'histogram';
    holder.appendChild(box);
    // One value besides the empty cells: a single bar about it.
    const most = extent(values.map((v) => v.length))[1];
    const bins = high > low ? Math.min(30, Math.ceil(Math.sqrt(most))) : 1;
    const width = high > low ? (high - low) / bins : 1;
    const base = high > low ? low : low - 0.5;
    const counts = values.map((vs) => {
      const c = new Array(bins).fill(0);
      vs.forEach((v) => c[Math.max(0, Math.min(bins - 1, Math.floor((v - base) / width)))]++);
      return c;
    });
    // Several controllers: each its bars side by side within a bin, at x values of its own.
    const names = data.controllers;
    const n = names.length;
    const xs = [];
    const columnsOf = names.map(() => []);
    for (let i = 0; i < bins; i++) {
      for (let k = 0; k < n; k++) {
        xs.push(base + width * (i + (k + 0.5) / n));
        columnsOf.forEach((c, j) => c.push(j === k ? counts[k][i] : null));
      }
    }
    const series = names.map((name, k) => {
      const stroke = controllerColours[k % controllerColours.length];
      return {label: n > 1 ? name : 'runs', stroke,
              fill: stroke.replace('rgb', 'rgba').replace(')', ',0.6)'),
              paths: uPlot.paths.bars({size: [0.95, Infinity]}), points: {show: false}};
    });
    new uPlot({
      title: m, width: 360, height: 200,
      scales: {x: {time: false, range: [base - width / 2, base + (bins + 0.5) * width]},
               y: {range: (u, min, max) => [0, Math.max(1, max) * 1.05]}},
      axes: [{size: 30}, {size: countAxisSize}],
      legend: {show: true},
      series: [{label: m, value: (u, v) => v === null ? '' : shortNumber(v)}].concat(series),
    }, [xs, ...columnsOf], box);
  }

  // `groups`: the runs shown of each controller, in the order of data.controllers.
  function histograms(holder, constants, data, groups) {
    holder.replaceChildren();
    const {scales} = data;
    const measures = data.measures.filter((m) => m !== pucksim.reachedWithin);
    const same = measures.filter((m) => scales[m].constant && scales[m].every !== 'none');
    const none = measures.filter((m) => scales[m].constant && scales[m].every === 'none');
    constants.textContent =
      (same.length ? 'The same in every run: ' +
                     same.map((m) => `${m} = ${scales[m].every}`).join(', ') + '. ' : '') +
      (none.length ? 'No value in any run: ' + none.join(', ') + '.' : '');
    const ended = groups.map((g) => g.filter((r) => r.status === 'ok'));
    for (const m of measures.filter((name) => !scales[name].constant)) {
      histogram(holder, data, m,
                ended.map((g) => g.map((r) => r[m]).filter((v) => v !== null && isFinite(v))));
    }
  }

  pucksim.sweepHistograms = histograms;
  pucksim.controllerColours = controllerColours;
})(window.pucksim = window.pucksim || {});
