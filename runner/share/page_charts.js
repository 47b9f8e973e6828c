// Charts for the run page and the comparison page, on uPlot: charts against time (or the
// step) and x-y charts. On either, the wheel zooms (on a time chart in time; with Shift,
// or on the y axis, its values), a drag pans, a click goes to the step under the pointer
// at once, and a double-click shows the whole chart again and leaves the step where it
// was before. Charts against time linked together follow each other's zoom and pan in
// time and the pointer. The step on show is a line or a dot over the plot, moved without
// drawing the chart anew. Each chart exports itself as PNG (with its legend and x title)
// and the rows in its view as CSV.
(function (pucksim) {
  'use strict';

  const number = (v) => pucksim.number(v);
  let links = 0;

  // A group of charts against the same time: each follows the others' time range and
  // pointer. Given to each chart's design as `link`.
  pucksim.linkedCharts = function () {
    links += 1;
    return {charts: [], busy: false, key: 'pucksim-time-' + links};
  };

  // Tick labels that stay readable for values far from 1 (an error of 5e-5 m).
  function tickValues(u, ticks) {
    return ticks.map((v) => (Math.abs(v) < 1e-12 ? '0' : number(v)));
  }

  function extent(arrays) {
    let low = Infinity;
    let high = -Infinity;
    arrays.forEach((a) => {
      for (let i = 0; i < a.length; i++) {
        const v = a[i];
        if (v !== null && v < low) {
          low = v;
        }
        if (v !== null && v > high) {
          high = v;
        }
      }
    });
    return Number.isFinite(low) ? [low, high] : [0, 1];
  }

  function padded([low, high]) {
    const margin = (high - low) * 0.05 || Math.abs(high) * 0.05 || 1;
    return [low - margin, high + margin];
  }

  // A path through the points in their order: an x-y chart's line (uPlot's own paths
  // assume x grows).
  function xyPath(u, seriesIndex) {
    const [xs, ys] = u.data[seriesIndex];
    const stroke = new Path2D();
    let last = null;
    for (let i = 0; i < xs.length; i++) {
      const x = u.valToPos(xs[i], 'x', true);
      const y = u.valToPos(ys[i], 'y', true);
      if (last === null) {
        stroke.moveTo(x, y);
        last = [x, y];
      } else if (Math.abs(x - last[0]) + Math.abs(y - last[1]) >= 0.5) {
        stroke.lineTo(x, y);
        last = [x, y];
      }
    }
    return {stroke, fill: null, clip: null, band: null, gaps: null, flags: 0};
  }

  // Equal metres across and up, as a path should be seen; other x-y charts fill the box.
  function xyRanges(series, equal, width, height) {
    const x = extent(series.map((s) => s.xs));
    const y = extent(series.map((s) => s.ys));
    if (!equal) {
      return {x: padded(x), y: padded(y)};
    }
    const plotW = width - 70;
    const plotH = height - 50;
    const perPixel = Math.max((x[1] - x[0]) / plotW, (y[1] - y[0]) / plotH, 1e-4) * 1.1;
    const mid = [(x[0] + x[1]) / 2, (y[0] + y[1]) / 2];
    return {
      x: [mid[0] - perPixel * plotW / 2, mid[0] + perPixel * plotW / 2],
      y: [mid[1] - perPixel * plotH / 2, mid[1] + perPixel * plotH / 2],
    };
  }

  function download(name, blob) {
    const a = document.createElement('a');
    a.href = URL.createObjectURL(blob);
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(a.href), 60000);
  }

  // A file name from a chart's title: "outL2, outR2" -> "outL2-outR2".
  function fileName(title) {
    return (title.replace(/[^A-Za-z0-9_.]+/g, '-').replace(/^-+|-+$/g, '') || 'chart');
  }

  class Chart {
    // design: title, kind ('line' or 'xy'), series [{label, stroke, values | xs, ys}],
    // xs (a line chart's x), xLabel, yLabel, fullXLabel (x's title where xLabel leaves it
    // to a chart below), xName (the read-out's name of x), equal, width, height, link (a
    // pucksim.linkedCharts() group), onPick(index) (returns what undoes it, or nothing).
    constructor(holder, design) {
      this.design = design;
      this.holder = holder;
      this.yZoom = null;
      if (design.link) {
        design.link.charts.push(this);
      }
      const opts = design.kind === 'line' ? this.lineOptions() : this.xyOptions();
      const data = design.kind === 'line'
        ? [design.xs].concat(design.series.map((s) => s.values))
        : [null].concat(design.series.map((s) => [s.xs, s.ys]));
      this.plot = new uPlot(opts, data, holder);
      this.marks = [];
      this.interact();
    }

    // Compact: tick labels close to the plot, the x axis named once per group.
    axes(xLabel, yLabel) {
      // Short ticks, so that the values and the x title below them do not overlap.
      return [{label: xLabel || undefined, size: 22, labelSize: 16, labelGap: 0, ticks: {size: 4},
               labelFont: 'bold 11px system-ui, sans-serif', values: tickValues, gap: 2},
              {label: yLabel, size: 58, labelSize: 16, labelGap: 0, values: tickValues}];
    }

    lineOptions() {
      const s = this.design;
      this.full = {x: extent([s.xs])};
      return {
        width: s.width,
        height: s.height,
        // Room at the top for the title and the export buttons, over the plot's edge.
        padding: [20, 10, 0, 0],
        scales: {x: {time: false}, y: {range: (u, low, high) => this.yZoom || padded([low, high])}},
        series: [{label: s.xName, value: (u, v) => number(v)}].concat(s.series.map((one) => ({
          label: one.label, stroke: one.stroke, width: 1.25, value: (u, v) => number(v),
        }))),
        axes: this.axes(s.xLabel, s.yLabel),
        cursor: {drag: {x: false, y: false, setScale: false}, bind: {dblclick: () => () => null},
                 sync: s.link ? {key: s.link.key, setSeries: false} : undefined},
        legend: {live: true},
        hooks: {setCursor: [(u) => this.pointerLeft(u)],
                setScale: [(u, key) => { this.place(); if (key === 'x') { this.follow(); } }]},
      };
    }

    xyOptions() {
      const s = this.design;
      const ranges = xyRanges(s.series, s.equal, s.width, s.height);
      this.full = ranges;
      return {
        mode: 2,
        width: s.width,
        height: s.height,
        padding: [20, 10, 0, 0],
        scales: {x: {time: false, auto: false, range: ranges.x},
                 y: {auto: false, range: ranges.y}},
        legend: {live: false},
        series: [{}].concat(s.series.map((one) => ({
          label: one.label, stroke: one.stroke, width: 1.5, paths: xyPath, points: {show: false},
          facets: [{scale: 'x', auto: false}, {scale: 'y', auto: false}],
        }))),
        axes: this.axes(s.xLabel, s.yLabel),
        cursor: {drag: {x: false, y: false, setScale: false}, points: {show: false},
                 bind: {dblclick: () => () => null}},
        hooks: {setScale: [() => this.place()]},
      };
    }

    // The linked charts take this one's time range.
    follow() {
      const link = this.design.link;
      if (!link || link.busy) {
        return;
      }
      link.busy = true;
      const {min, max} = this.plot.scales.x;
      link.charts.filter((c) => c !== this && c.plot).forEach((c) => {
        c.plot.setScale('x', {min, max});
      });
      link.busy = false;
    }

    // Away from the pointer, the read-out gives the values at the step on show.
    pointerLeft(u) {
      if ((u.cursor.idx === null || u.cursor.idx === undefined) && this.index !== undefined &&
          this.index !== null) {
        u.setLegend({idx: this.index});
      }
    }

    interact() {
      const u = this.plot;
      u.root.addEventListener('wheel', (e) => this.wheel(e), {passive: false});
      let down = null;
      u.over.addEventListener('mousedown', (e) => {
        down = {x: e.clientX, y: e.clientY, moved: false,
                xs: [u.scales.x.min, u.scales.x.max], ys: [u.scales.y.min, u.scales.y.max]};
        e.preventDefault();
      });
      window.addEventListener('mousemove', (e) => {
        if (down && (down.moved || Math.abs(e.clientX - down.x) + Math.abs(e.clientY - down.y) > 3)) {
          down.moved = true;
          this.drag(down, e);
        }
      });
      window.addEventListener('mouseup', (e) => {
        if (down && !down.moved && e.target === u.over) {
          this.click();
        }
        down = null;
      });
      u.over.addEventListener('dblclick', () => this.reset());
    }

    // A click goes to the step under the pointer at once; a double-click, whose two clicks
    // come first, undoes the first of them.
    click() {
      const idx = this.plot.cursor.idx;
      if (!this.design.onPick || idx === null || idx === undefined || this.design.kind !== 'line') {
        return;
      }
      this.previous = this.last;
      this.last = {undo: this.design.onPick(idx), at: performance.now()};
    }

    // The whole chart: all of x, and on a time chart the values' own range over it; after
    // a double-click, the step as it was before it.
    reset() {
      const [first, second] = [this.previous, this.last];
      if (first && second && first.undo && second.at - first.at <= 500) {
        first.undo();
      }
      this.previous = null;
      this.last = null;
      this.yZoom = null;
      const u = this.plot;
      u.batch(() => {
        u.setScale('x', {min: this.full.x[0], max: this.full.x[1]});
        if (this.full.y) {
          u.setScale('y', {min: this.full.y[0], max: this.full.y[1]});
        }
      });
    }

    drag(down, e) {
      const u = this.plot;
      const dx = (e.clientX - down.x) / u.bbox.width * devicePixelRatio;
      const dy = (e.clientY - down.y) / u.bbox.height * devicePixelRatio;
      const shift = (range, by) => ({min: range[0] - by * (range[1] - range[0]),
                                     max: range[1] - by * (range[1] - range[0])});
      u.batch(() => {
        u.setScale('x', shift(down.xs, dx));
        if (this.design.kind === 'xy') {
          u.setScale('y', shift(down.ys, -dy));
        }
      });
    }

    // The wheel zooms about the pointer: a time chart in time, or its values with Shift or
    // on the y axis; an x-y chart both ways.
    wheel(e) {
      const u = this.plot;
      const r = u.over.getBoundingClientRect();
      const px = e.clientX - r.left;
      const py = e.clientY - r.top;
      const onValues = this.design.kind === 'line' && (e.shiftKey || px < 0);
      if (!onValues && (px < 0 || px > r.width || py < 0 || py > r.height)) {
        return;
      }
      e.preventDefault();
      const factor = Math.pow(1.2, (e.deltaY || e.deltaX) / 100);
      const about = (key, at, min, max) => {
        const v = u.posToVal(at, key);
        return {min: v - (v - min) * factor, max: v + (max - v) * factor};
      };
      u.batch(() => {
        if (onValues || this.design.kind === 'xy') {
          const y = about('y', py, u.scales.y.min, u.scales.y.max);
          this.yZoom = this.design.kind === 'line' ? [y.min, y.max] : null;
          u.setScale('y', y);
        }
        if (!onValues) {
          u.setScale('x', about('x', px, u.scales.x.min, u.scales.x.max));
        }
      });
    }

    // The step on show: on a time chart the row `index` (x `x`), on an x-y chart each
    // series' point of that row (or, given an array, series k's of row index[k]); null:
    // none yet.
    show(index, x) {
      this.index = index;
      this.x = x;
      this.place();
      const u = this.plot;
      if (this.design.kind === 'line' && index !== null && (u.cursor.left ?? -1) < 0) {
        u.setLegend({idx: index});
      }
    }

    mark(k, className) {
      if (!this.marks[k]) {
        this.marks[k] = document.createElement('div');
        this.marks[k].className = className;
        this.plot.over.appendChild(this.marks[k]);
      }
      return this.marks[k];
    }

    place() {
      const u = this.plot;
      if (!this.marks || this.index === undefined) {
        return;
      }
      const points = this.index === null ? []
        : this.design.kind === 'line' ? [[this.x, null]]
          : this.design.series.map((s, k) => {
            const row = Array.isArray(this.index) ? this.index[k] : this.index;
            return [s.xs[row], s.ys[row]];
          });
      points.forEach(([x, y], k) => {
        const m = this.mark(k, y === null ? 'step-line' : 'step-dot');
        const left = u.valToPos(x, 'x');
        const top = y === null ? 0 : u.valToPos(y, 'y');
        const inside = left >= 0 && left <= u.over.clientWidth &&
                       (y === null || (top >= 0 && top <= u.over.clientHeight));
        m.style.display = inside && Number.isFinite(left) ? '' : 'none';
        m.style.left = left + 'px';
        m.style.top = top + 'px';
        // Several paths' dots, each in its path's colour.
        m.style.background = y !== null && points.length > 1 ? this.design.series[k].stroke : '';
      });
      this.marks.slice(points.length).forEach((m) => { m.style.display = 'none'; });
      this.drawnAt = points;
    }

    // The rows of x-y chart series or of the time chart in view, as CSV.
    csv() {
      const u = this.plot;
      const s = this.design;
      const inX = (v) => v >= u.scales.x.min && v <= u.scales.x.max;
      const inY = (v) => v >= u.scales.y.min && v <= u.scales.y.max;
      const quote = (t) => (/[",\n]/.test(t) ? '"' + t.replace(/"/g, '""') + '"' : t);
      const text = (v) => (v === null || v === undefined || Number.isNaN(v) ? '' : String(v));
      let lines;
      if (s.kind === 'line') {
        lines = [[s.xName].concat(s.series.map((one) => one.label)).map(quote).join(',')];
        s.xs.forEach((x, i) => {
          if (inX(x)) {
            lines.push([x].concat(s.series.map((one) => one.values[i])).map(text).join(','));
          }
        });
      } else {
        lines = [s.series.flatMap((one) => [one.xName, one.yName]).map(quote).join(',')];
        const rows = s.series[0].xs.length;
        for (let i = 0; i < rows; i++) {
          if (s.series.some((one) => inX(one.xs[i]) && inY(one.ys[i]))) {
            lines.push(s.series.flatMap((one) => [one.xs[i], one.ys[i]]).map(text).join(','));
          }
        }
      }
      return lines.join('\n') + '\n';
    }

    // The chart as a picture: its title over what uPlot drew, on white, and under it the x
    // axis's title (where a chart below carries it on the page) and a legend of its series.
    png() {
      const source = this.plot.ctx.canvas;
      const ratio = devicePixelRatio;
      const picture = document.createElement('canvas');
      const top = Math.round(24 * ratio);
      const line = Math.round(18 * ratio);
      const xTitle = this.plot.axes[0].label ? '' : this.design.fullXLabel || '';
      const bottom = (xTitle ? line : 0) + line + Math.round(6 * ratio);
      picture.width = source.width;
      picture.height = source.height + top + bottom;
      const ctx = picture.getContext('2d');
      ctx.fillStyle = '#fff';
      ctx.fillRect(0, 0, picture.width, picture.height);
      ctx.fillStyle = '#222';
      ctx.font = `${Math.round(14 * ratio)}px sans-serif`;
      ctx.textBaseline = 'middle';
      ctx.fillText(this.design.title, 8 * ratio, top / 2);
      ctx.drawImage(source, 0, top);
      let y = top + source.height + line / 2;
      ctx.font = `bold ${Math.round(11 * ratio)}px sans-serif`;
      if (xTitle) {
        ctx.textAlign = 'center';
        ctx.fillText(xTitle, picture.width / 2, y);
        ctx.textAlign = 'left';
        y += line;
      }
      ctx.font = `${Math.round(12 * ratio)}px sans-serif`;
      let x = 8 * ratio;
      this.design.series.forEach((s) => {
        ctx.fillStyle = s.stroke;
        ctx.fillRect(x, y - ratio, 16 * ratio, 3 * ratio);
        x += 20 * ratio;
        ctx.fillStyle = '#222';
        ctx.fillText(s.label, x, y);
        x += ctx.measureText(s.label).width + 14 * ratio;
      });
      return picture;
    }

    exportPng() {
      this.png().toBlob((blob) => download(fileName(this.design.title) + '.png', blob), 'image/png');
    }

    exportCsv() {
      download(fileName(this.design.title) + '.csv', new Blob([this.csv()], {type: 'text/csv'}));
    }

    setWidth(width) {
      this.plot.setSize({width, height: this.plot.height});
      this.place();
    }
  }

  // A chart's box: its title with the export buttons, the chart, its caption.
  pucksim.chartBox = function (parent, design, caption) {
    const box = document.createElement('div');
    box.className = 'chart';
    const head = document.createElement('div');
    head.className = 'chart-head';
    const title = document.createElement('h3');
    title.textContent = design.title;
    head.appendChild(title);
    box.appendChild(head);
    parent.appendChild(box);
    const chart = new Chart(box, design);
    [['PNG', 'the chart as a picture', () => chart.exportPng()],
     ['CSV', 'the rows in view, as CSV', () => chart.exportCsv()]].forEach(([name, what, act]) => {
      const b = document.createElement('button');
      Object.assign(b, {type: 'button', className: 'export', textContent: name, title: what});
      b.addEventListener('click', act);
      head.appendChild(b);
    });
    if (caption) {
      const p = document.createElement('p');
      p.className = 'caption';
      p.textContent = caption;
      box.appendChild(p);
    }
    return chart;
  };

  pucksim.padded = padded;
})(window.pucksim = window.pucksim || {});
