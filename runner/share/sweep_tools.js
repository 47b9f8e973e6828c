// The sweep page's helpers that hold no state of the page: the CSV reader, where a start
// stands on the picture, a measure's colour scale, the SVG helpers, a median and a shell
// word.
// The sweep page's other scripts use them.
const sweepTools = (function () {
  'use strict';

  function parseCsv(text) {
    const rows = [];
    let row = [];
    let field = '';
    let quoted = false;
    for (let i = 0; i < text.length; i++) {
      const c = text[i];
      if (quoted) {
        if (c === '"' && text[i + 1] === '"') {
          field += '"';
          i++;
        } else if (c === '"') {
          quoted = false;
        } else {
          field += c;
        }
      } else if (c === '"') {
        quoted = true;
      } else if (c === ',') {
        row.push(field);
        field = '';
      } else if (c === '\n') {
        row.push(field);
        rows.push(row);
        row = [];
        field = '';
      } else {
        field += c;
      }
    }
    if (field !== '' || row.length) {
      row.push(field);
      rows.push(row);
    }
    return rows;
  }

  // Where a start is on the picture, and which way it faces: ENU x across, y up; the
  // y-up worlds (NUE, EUN) z across, x up.
  function picture(run, frame) {
    const h = run.start_heading_rad;
    return frame === 'ENU'
      ? {x: run.start_x_m, y: run.start_y_m, dx: Math.cos(h), dy: Math.sin(h)}
      : {x: run.start_z_m, y: run.start_x_m, dx: -Math.sin(h), dy: Math.cos(h)};
  }

  // A measure's colour, t from 0 (dark blue) to 1 (yellow): a scale of its own, apart from
  // the pages' map of light (numbers.js), whose brightest end would vanish on the floor.
  const palette = [[68, 1, 84], [59, 82, 139], [33, 145, 140], [94, 201, 98], [253, 231, 37]];
  function colour(t) {
    const x = Math.min(Math.max(t, 0), 1) * (palette.length - 1);
    const k = Math.min(Math.floor(x), palette.length - 2);
    const f = x - k;
    const a = palette[k];
    const b = palette[k + 1];
    return `rgb(${a.map((v, i) => Math.round(v + (b[i] - v) * f)).join(',')})`;
  }

  // The legend's bar: the same map, left to right.
  function gradient() {
    return `linear-gradient(to right, ${[0, 0.25, 0.5, 0.75, 1].map(colour).join(', ')})`;
  }

  const svgNs = 'http://www.w3.org/2000/svg';
  function el(name, attributes, parent) {
    const node = document.createElementNS(svgNs, name);
    for (const [k, v] of Object.entries(attributes)) {
      node.setAttribute(k, v);
    }
    parent.appendChild(node);
    return node;
  }

  // Ticks some 50 px or more apart, at `px` pixels a metre.
  function tickStep(px) {
    return pucksim.tickStep(48 / px);
  }

  // The middle value (the mean of the two middle ones) of finite numbers; null for none.
  function median(values) {
    const sorted = Float64Array.from(values.filter((v) => v !== null && isFinite(v))).sort();
    const n = sorted.length;
    return n === 0 ? null : n % 2 ? sorted[(n - 1) / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
  }

  function mean(values) {
    const finite = values.filter((v) => v !== null && isFinite(v));
    return finite.length ? finite.reduce((sum, v) => sum + v, 0) / finite.length : null;
  }

  // Four significant digits, in powers of ten where that is shorter: 5.000e-6, not
  // 0.000005000.
  function shortNumber(v) {
    if (v === null || v === undefined || !isFinite(v)) {
      return 'none';
    }
    const a = Math.abs(v);
    return a !== 0 && (a < 1e-3 || a >= 1e6) ? v.toExponential(3) : v.toPrecision(4);
  }

  // `text` as one word for a POSIX shell.
  function shellWord(text) {
    return /^[A-Za-z0-9_@%+=:,./-]+$/.test(text) ? text : `'${text.replace(/'/g, "'\\''")}'`;
  }

  return {parseCsv, picture, colour, gradient, el, tickStep, extent: pucksim.extent, median,
          mean, shortNumber, shellWord};
})();
