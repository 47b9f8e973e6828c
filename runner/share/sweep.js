// The sweep page: the starts in the arena coloured by a measure, a histogram of every
// measure (of each controller side by side, where several ran), the runs' table, the
// command that repeats the run chosen, and the paths of the runs ticked with the command
// that compares them. The address names what is shown:
// sweep.html#measure=COLUMN&run=N&tick=N,N.
(function () {
  'use strict';

  const {parseCsv, picture, colour, el, tickStep, extent} = sweepTools;

  const S = JSON.parse(document.getElementById('sweep-data').textContent);

  const table = parseCsv(S.csv);
  const columns = table[0];
  // Seeds are whole numbers of 64 bits, beyond what a JavaScript number holds exactly:
  // kept as their text, and sorted as BigInt.
  const textColumns = new Set(['controller', 'world', 'status', 'seed']);
  // The fields --vary set, each a column of its values as the world file gives them.
  const varied = S.varied || [];
  varied.forEach((v) => textColumns.add(v.column));
  // What the user picks a value of: the controller, where several ran, and each varied
  // field.
  const controllers = S.controllers;
  const facets = (controllers.length > 1 ? [{column: 'controller', values: controllers}] : [])
                     .concat(varied);
  const runs = table.slice(1).map((cells, i) => {
    const run = {command: S.commands[i], path: S.paths[i] || null, text: {}};
    columns.forEach((name, k) => {
      const cell = cells[k];
      run.text[name] = cell;
      run[name] = textColumns.has(name) ? cell : (cell === '' ? null : Number(cell));
    });
    return run;
  });
  const ended = runs.filter((r) => r.status === 'ok');

  // The value of each facet the page shows ('*': every value); the first of each to begin
  // with, so that a start's colour is of one controller in one world as the runs had it.
  const picks = {};
  facets.forEach((v) => { picks[v.column] = v.values[0]; });
  function picked(run, except) {
    return facets.every((v) => v.column === except || picks[v.column] === '*' ||
                               run.text[v.column] === picks[v.column]);
  }
  // Whether the planned world `w` is of the values picked.
  function pickedWorld(w) {
    return (controllers.length < 2 || picks.controller === '*' ||
            w.controller === picks.controller) &&
           varied.every((v, k) => picks[v.column] === '*' || w.values[k] === picks[v.column]);
  }

  // Each measure over the runs that ended well: its range, and whether it is the same
  // (an empty cell counting as a value of its own) in every one of them.
  const scales = {};
  for (const m of S.measures) {
    const values = ended.map((r) => r[m]).filter((v) => v !== null && isFinite(v));
    const distinct = new Set(ended.map((r) => r.text[m]));
    const [low, high] = extent(values);
    scales[m] = {
      low,
      high,
      constant: distinct.size <= 1,
      every: ended.length && ended[0].text[m] !== '' ? ended[0].text[m] : 'none',
    };
  }

  // The experiment's own measure, unless every run has the same value of it: then the
  // next one, in column order, whose value changes from run to run.
  function openingMeasure() {
    const first = Math.max(0, S.measures.indexOf(S.sweepMeasure));
    for (let k = 0; k < S.measures.length; k++) {
      const m = S.measures[(first + k) % S.measures.length];
      if (!scales[m].constant) {
        return m;
      }
    }
    return S.measures[first];
  }

  const failedColour = '#d00';
  const noValueColour = '#999';

  const measureSelect = document.getElementById('measure');
  const worldSelect = document.getElementById('world');
  const arena = document.getElementById('arena');
  const tip = document.getElementById('tip');
  const tableBox = document.getElementById('table-box');
  for (const m of S.measures) {
    const option = new Option(m, m);
    option.title = S.meanings[m];
    measureSelect.add(option);
  }
  // The world files, each once: a varied field makes a world of each of its values.
  const files = S.worlds.filter((w, i) => S.worlds.findIndex((o) => o.shown === w.shown) === i);
  files.forEach((w, i) => worldSelect.add(new Option(`${w.shown} (${w.frame})`, i)));
  const pickSelects = facets.map((v, k) => {
    const label = document.createElement('label');
    label.textContent = `${v.column} `;
    const select = document.createElement('select');
    select.id = v.column === 'controller' ? 'controller' : `vary-${k - facets.length + varied.length}`;
    v.values.forEach((value) => select.add(new Option(value, value)));
    select.add(new Option(v.column === 'controller' ? 'every controller' : 'every value', '*'));
    label.appendChild(select);
    document.querySelector('.choices').appendChild(label);
    select.addEventListener('change', () => pick(v.column, select.value));
    return select;
  });
  if (varied.length) {
    document.getElementById('colour-hint').textContent =
      'A start\'s colour is the mean over its seeds (and over the values of a varied field ' +
      'shown as "every value"); red: no run of it ended well, grey: no value.';
  }
  if (files.length < 2) {
    document.getElementById('world-choice').style.display = 'none';
  }
  document.getElementById('sweep-command').textContent = S.command;

  let selectedRun = null;
  // The runs ticked, in the order ticked: their paths drawn, and compared.
  let ticked = [];
  const tickColours = ['#1f77b4', '#ff7f0e', '#2ca02c', '#9467bd', '#8c564b', '#e377c2',
                       '#17becf', '#bcbd22'];
  const everyPath = document.getElementById('every-path');

  // ---- the arena -------------------------------------------------------------------

  // The grid, its numbers and the axes' names, upright: world y is drawn at -y.
  function drawAxes(world, box, font, px) {
    const step = tickStep(px);
    const decimals = step >= 1 ? 0 : step >= 0.1 && step !== 0.25 ? 1 : 2;
    const axes = el('g', {class: 'axes', 'font-size': font}, arena);
    for (let k = Math.ceil(box.x0 / step); k * step <= box.x1; k++) {
      const x = k * step;
      el('line', {x1: x, y1: -box.y0, x2: x, y2: -box.y1, class: 'grid'}, axes);
      const label = el('text', {x, y: -box.y0 + font * 1.2, 'text-anchor': 'middle'}, axes);
      label.textContent = x.toFixed(decimals);
    }
    for (let k = Math.ceil(box.y0 / step); k * step <= box.y1; k++) {
      const y = k * step;
      el('line', {x1: box.x0, y1: -y, x2: box.x1, y2: -y, class: 'grid'}, axes);
      const label = el('text', {x: box.x0 - font * 0.4, y: -y + font * 0.35,
                                'text-anchor': 'end'}, axes);
      label.textContent = y.toFixed(decimals);
    }
    el('rect', {x: box.x0, y: -box.y1, width: box.x1 - box.x0, height: box.y1 - box.y0,
                class: 'frame'}, axes);
    const across = el('text', {x: (box.x0 + box.x1) / 2, y: -box.y0 + font * 2.5,
                               'text-anchor': 'middle'}, axes);
    across.textContent = world.acrossLabel;
    const upX = box.x0 - font * 3.6;
    const upY = -(box.y0 + box.y1) / 2;
    const up = el('text', {x: upX, y: upY, 'text-anchor': 'middle',
                           transform: `rotate(-90 ${upX} ${upY})`}, axes);
    up.textContent = world.upLabel;
  }

  // A five-pointed star with a glow about it, as the run page draws a light.
  function drawLight(g, at, px) {
    const light = el('g', {class: 'light'}, g);
    el('circle', {cx: at[0], cy: at[1], r: 44 / px, fill: 'url(#glow)'}, light);
    const points = [];
    for (let i = 0; i < 10; i++) {
      const r = (i % 2 ? 0.42 : 1) * 12 / px;
      const a = Math.PI / 2 + i * Math.PI / 5;
      points.push(`${at[0] + r * Math.cos(a)},${at[1] + r * Math.sin(a)}`);
    }
    el('polygon', {points: points.join(' '), class: 'star'}, light);
  }

  function bounds(world, mine) {
    const points = [];
    world.walls.forEach((w) => points.push(...w));
    world.blocks.forEach((b) => points.push(...b));
    points.push(...world.lights, ...world.robots);
    mine.forEach((r) => {
      const p = picture(r, world.frame);
      points.push([p.x, p.y]);
    });
    if (!points.length) {
      points.push([-0.5, -0.5], [0.5, 0.5]);
    }
    const pad = 0.05;
    const xs = points.map((p) => p[0]);
    const ys = points.map((p) => p[1]);
    const [x0, x1] = extent(xs);
    const [y0, y1] = extent(ys);
    return {x0: x0 - pad, x1: x1 + pad, y0: y0 - pad, y1: y1 + pad};
  }

  // The runs of each start of `mine`, a start being its place and heading.
  function startsOf(mine) {
    const starts = new Map();
    for (const r of mine) {
      const key = [r.start_x_m, r.start_y_m, r.start_z_m, r.start_heading_rad].join();
      if (!starts.has(key)) {
        starts.set(key, []);
      }
      starts.get(key).push(r);
    }
    return [...starts.values()];
  }

  function startColour(group, measure) {
    const ok = group.filter((r) => r.status === 'ok');
    const values = ok.map((r) => r[measure]).filter((v) => v !== null && isFinite(v));
    if (!ok.length) {
      return failedColour;
    }
    if (!values.length) {
      return noValueColour;
    }
    const {low, high} = scales[measure];
    const mean = values.reduce((sum, v) => sum + v, 0) / values.length;
    return colour(high > low ? (mean - low) / (high - low) : 0.5);
  }

  function drawArena() {
    // The file chosen, with the values of the varied fields chosen (the first value of one
    // shown as "every value").
    const file = files[Number(worldSelect.value) || 0].shown;
    const world = S.worlds.find((w) => w.shown === file && pickedWorld(w)) ||
                  S.worlds.find((w) => w.shown === file);
    const measure = measureSelect.value;
    arena.replaceChildren();
    const mine = runs.filter((r) => r.world === world.shown && picked(r));
    const box = bounds(world, mine);
    // Pixels per metre: the floor as wide as the box allows, no taller than leaves the
    // choices above and the command below in the window; the text a fixed size besides.
    const fontPx = 12;
    const maxHeight = Math.max(240, innerHeight - 260);
    const px = Math.min((arena.clientWidth - 5.8 * fontPx) / (box.x1 - box.x0),
                        (maxHeight - 4.2 * fontPx) / (box.y1 - box.y0));
    const font = fontPx / px;
    const border = arena.getBoundingClientRect().width - arena.clientWidth;
    arena.style.height = `${Math.ceil(px * (box.y1 - box.y0) + 4.2 * fontPx) + border}px`;
    arena.setAttribute('viewBox', `${box.x0 - font * 4.8} ${-box.y1 - font} ` +
                       `${box.x1 - box.x0 + font * 5.8} ${box.y1 - box.y0 + font * 4.2}`);
    const defs = el('defs', {}, arena);
    const glow = el('radialGradient', {id: 'glow'}, defs);
    el('stop', {offset: 0, 'stop-color': 'rgb(255, 210, 0)', 'stop-opacity': 0.6}, glow);
    el('stop', {offset: 1, 'stop-color': 'rgb(255, 210, 0)', 'stop-opacity': 0}, glow);
    drawAxes(world, box, font, px);
    const g = el('g', {transform: 'scale(1,-1)'}, arena);
    const outline = (points) => points.map((p) => p.join(',')).join(' ');
    world.walls.forEach((w) => el('polygon', {points: outline(w), class: 'floor'}, g));
    world.blocks.forEach((b) => el('polygon', {points: outline(b), class: 'box'}, g));
    world.robots.forEach((r) => el('circle', {cx: r.at[0], cy: r.at[1], r: world.robotRadius,
                                               class: 'robot'}, g));
    world.lights.forEach((at) => drawLight(g, at, px));
    const size = 5 / px;
    drawPaths(g, mine, world, size);
    for (const group of startsOf(mine)) {
      const p = picture(group[0], world.frame);
      const fill = startColour(group, measure);
      const chosen = group.includes(selectedRun);
      const mark = el('g', {class: 'start' + (chosen ? ' selected' : '')}, g);
      el('line', {x1: p.x, y1: p.y, x2: p.x + p.dx * size * 2.2, y2: p.y + p.dy * size * 2.2,
                  stroke: fill, 'stroke-width': 2}, mark);
      el('circle', {cx: p.x, cy: p.y, r: size, fill}, mark);
      if (chosen) {
        el('circle', {cx: p.x, cy: p.y, r: size * 1.9, class: 'ring'}, mark);
      }
      // A second click on a start goes on to its next seed.
      mark.addEventListener('click', () => {
        const at = group.indexOf(selectedRun);
        choose(group[(at + 1) % group.length]);
      });
      mark.addEventListener('mouseenter', (e) => showTip(group, world, e));
      mark.addEventListener('mousemove', (e) => placeTip(e));
      mark.addEventListener('mouseleave', () => { tip.style.display = 'none'; });
    }
  }

  // A run's path as its kept track has it, and its end pose: a dot and its heading.
  function drawPath(g, run, world, size, className, stroke) {
    const p = run.path.p;
    const points = [];
    for (let i = 0; i + 1 < p.length; i += 2) {
      points.push(`${p[i] / 1e4},${p[i + 1] / 1e4}`);
    }
    const path = el('g', {class: className}, g);
    el('polyline', {points: points.join(' '), fill: 'none', stroke}, path);
    const x = p[p.length - 2] / 1e4;
    const y = p[p.length - 1] / 1e4;
    const h = run.path.h;
    const [dx, dy] = world.frame === 'ENU' ? [Math.cos(h), Math.sin(h)] : [-Math.sin(h), Math.cos(h)];
    el('line', {x1: x, y1: y, x2: x + dx * size * 2.6, y2: y + dy * size * 2.6, stroke,
                'stroke-width': 2}, path);
    el('circle', {cx: x, cy: y, r: size * 0.9, fill: stroke, class: 'end'}, path);
  }

  // Every run's path when asked, the ticked runs' in their colours, the chosen run's last.
  function drawPaths(g, mine, world, size) {
    // Beyond some thousands the picture is a grey floor and the browser slows.
    const everyShown = mine.filter((r) => r.path && !ticked.includes(r) && r !== selectedRun);
    const mostPaths = 2000;
    if (everyPath.checked) {
      everyShown.slice(0, mostPaths)
          .forEach((r) => drawPath(g, r, world, size * 0.6, 'path every', '#8a8a8a'));
    }
    document.getElementById('every-path-note').textContent =
      everyPath.checked && everyShown.length > mostPaths
        ? `(the first ${mostPaths} of ${everyShown.length})` : '';
    ticked.forEach((r, k) => {
      if (r.path && mine.includes(r) && r !== selectedRun) {
        drawPath(g, r, world, size, 'path ticked', tickColours[k % tickColours.length]);
      }
    });
    if (selectedRun && selectedRun.path && mine.includes(selectedRun)) {
      drawPath(g, selectedRun, world, size, 'path chosen', '#d00');
    }
    const elsewhere = ticked.filter((r) => !mine.includes(r)).length;
    document.getElementById('compare-elsewhere').textContent = elsewhere === 0 ? '' :
      `(${elsewhere} of them in another world or of another value or controller than the ` +
      'arena shows: their paths are drawn when it shows theirs.)';
  }

  // ---- a start's numbers under the pointer -------------------------------------------

  function valueText(run, measure) {
    return run.text[measure] === '' ? 'none' : run.text[measure];
  }

  // A start's place and heading in the world's own coordinates, as results.csv has them.
  function startText(run, frame) {
    const [a, b] = frame === 'ENU' ? ['x', 'y'] : ['x', 'z'];
    return `start ${a} ${run.text['start_' + a + '_m']} m, ${b} ${run.text['start_' + b + '_m']}` +
           ` m, heading ${run.text.start_heading_rad} rad`;
  }

  function runText(run, measure) {
    return `run ${run.run}, seed ${run.seed}: ${measure} = ${valueText(run, measure)}` +
           (run.status === 'ok' ? '' : ` (${run.status})`);
  }

  function showTip(group, world, e) {
    const measure = measureSelect.value;
    tip.textContent = [startText(group[0], world.frame)]
                          .concat(group.map((r) => runText(r, measure))).join('\n');
    tip.style.display = 'block';
    placeTip(e);
  }

  function placeTip(e) {
    const gap = 14;
    const width = tip.offsetWidth;
    const height = tip.offsetHeight;
    const left = e.clientX + gap + width > innerWidth ? e.clientX - gap - width : e.clientX + gap;
    const top = e.clientY + gap + height > innerHeight ? e.clientY - gap - height : e.clientY + gap;
    tip.style.left = Math.max(0, left) + 'px';
    tip.style.top = Math.max(0, top) + 'px';
  }

  // ---- the scale, the histograms ---------------------------------------------------------

  function drawScale() {
    const measure = measureSelect.value;
    const s = scales[measure];
    const scale = document.getElementById('scale');
    const low = document.getElementById('scale-low');
    const high = document.getElementById('scale-high');
    document.getElementById('meaning').textContent = `${measure}: ${S.meanings[measure]}`;
    scale.classList.toggle('constant', s.constant);
    if (s.constant) {
      low.textContent = `every run: ${s.every}`;
      high.textContent = '';
      scale.style.background = s.every === 'none' ? noValueColour : colour(0.5);
      scale.style.order = -1;
    } else {
      low.textContent = isFinite(s.low) ? s.low.toPrecision(4) : '';
      high.textContent = isFinite(s.high) ? s.high.toPrecision(4) : '';
      scale.style.background = '';
      scale.style.order = '';
    }
  }

  // The runs each histogram counts, by controller: those of the values picked, every
  // controller's side by side.
  const controllerColours = ['rgb(59,82,139)', 'rgb(220,110,20)', 'rgb(40,150,70)',
                             'rgb(180,40,120)', 'rgb(110,110,110)', 'rgb(20,160,190)',
                             'rgb(150,120,20)', 'rgb(200,40,40)'];
  function histogramGroups() {
    const shown = ended.filter((r) => picked(r, 'controller'));
    return controllers.map((name) => shown.filter((r) => r.controller === name));
  }

  // A histogram of each measure whose value changes from run to run; the others in a line.
  function histograms() {
    const holder = document.getElementById('histograms');
    holder.replaceChildren();
    const groups = histogramGroups();
    const same = S.measures.filter((m) => scales[m].constant && scales[m].every !== 'none');
    const none = S.measures.filter((m) => scales[m].constant && scales[m].every === 'none');
    document.getElementById('constants').textContent =
      (same.length ? 'The same in every run: ' +
                     same.map((m) => `${m} = ${scales[m].every}`).join(', ') + '. ' : '') +
      (none.length ? 'No value in any run: ' + none.join(', ') + '.' : '');
    byController(groups);
    for (const m of S.measures.filter((name) => !scales[name].constant)) {
      const values = groups.map((g) => g.map((r) => r[m]).filter((v) => v !== null && isFinite(v)));
      const {low, high} = scales[m];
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
        vs.forEach((v) => c[Math.min(bins - 1, Math.floor((v - base) / width))]++);
        return c;
      });
      // Several controllers: each its bars side by side within a bin, at x values of its own.
      const n = controllers.length;
      const xs = [];
      const columnsOf = controllers.map(() => []);
      for (let i = 0; i < bins; i++) {
        for (let k = 0; k < n; k++) {
          xs.push(base + width * (i + (k + 0.5) / n));
          columnsOf.forEach((c, j) => c.push(j === k ? counts[k][i] : null));
        }
      }
      const series = controllers.map((name, k) => {
        const stroke = controllerColours[k % controllerColours.length];
        return {label: n > 1 ? name : 'runs', stroke,
                fill: stroke.replace('rgb', 'rgba').replace(')', ',0.6)'),
                paths: uPlot.paths.bars({size: [0.95, Infinity]}), points: {show: false}};
      });
      new uPlot({
        title: m, width: 360, height: 200,
        scales: {x: {time: false, range: [base - width / 2, base + (bins + 0.5) * width]},
                 y: {range: (u, min, max) => [0, Math.max(1, max) * 1.05]}},
        axes: [{size: 30}, {size: 40}],
        legend: {show: true},
        series: [{label: m, value: (u, v) => v === null ? '' : v.toPrecision(4)}].concat(series),
      }, [xs, ...columnsOf], box);
    }
  }

  // Where several controllers ran: each measure's mean over their runs that ended well,
  // the controllers side by side.
  function byController(groups) {
    const table = document.getElementById('by-controller');
    table.replaceChildren();
    document.getElementById('by-controller-box').hidden = controllers.length < 2;
    if (controllers.length < 2) {
      return;
    }
    const head = table.createTHead().insertRow();
    ['measure'].concat(controllers).forEach((name, k) => {
      const th = document.createElement('th');
      th.textContent = name;
      if (k > 0) {
        th.style.color = controllerColours[(k - 1) % controllerColours.length];
      }
      head.appendChild(th);
    });
    const body = table.createTBody();
    const ends = body.insertRow();
    ends.insertCell().textContent = 'runs ended well';
    groups.forEach((g, k) => {
      const all = runs.filter((r) => r.controller === controllers[k] && picked(r, 'controller'));
      ends.insertCell().textContent = `${g.length} of ${all.length}`;
    });
    for (const m of S.measures) {
      const row = body.insertRow();
      row.insertCell().textContent = m;
      row.cells[0].title = S.meanings[m];
      for (const g of groups) {
        const values = g.map((r) => r[m]).filter((v) => v !== null && isFinite(v));
        const mean = values.reduce((sum, v) => sum + v, 0) / values.length;
        row.insertCell().textContent = values.length ? mean.toPrecision(4) : 'none';
      }
    }
  }

  // ---- the table -----------------------------------------------------------------------

  let sortColumn = 'run';
  let sortDown = false;
  let page = 0;
  const pageSize = 100;
  const shownColumns = ['compare'].concat(columns, ['command']);

  function sortKey(run) {
    return sortColumn === 'seed' ? BigInt(run.seed) : run[sortColumn];
  }

  function sortedRuns() {
    return runs.filter(picked).sort((a, b) => {
      const x = sortKey(a);
      const y = sortKey(b);
      if (x === y) {
        return a.run - b.run;
      }
      if (x === null) {
        return 1;
      }
      if (y === null) {
        return -1;
      }
      const order = x < y ? -1 : 1;
      return sortDown ? -order : order;
    });
  }

  function drawHead() {
    const head = document.querySelector('#runs thead');
    head.replaceChildren();
    const tr = head.insertRow();
    for (const name of shownColumns) {
      const th = document.createElement('th');
      th.textContent = name + (name === sortColumn ? (sortDown ? ' ▼' : ' ▲') : '');
      th.title = name === 'compare' ? 'tick runs to draw their paths and compare them'
                                    : S.meanings[name] || '';
      if (name === measureSelect.value) {
        th.className = 'measure';
      }
      if (name !== 'command' && name !== 'compare') {
        th.addEventListener('click', () => {
          sortDown = name === sortColumn ? !sortDown : false;
          sortColumn = name;
          page = 0;
          drawTable();
        });
      }
      tr.appendChild(th);
    }
  }

  function drawTable() {
    drawHead();
    const body = document.querySelector('#runs tbody');
    body.replaceChildren();
    const all = sortedRuns();
    const pages = Math.max(1, Math.ceil(all.length / pageSize));
    page = Math.min(page, pages - 1);
    for (const run of all.slice(page * pageSize, (page + 1) * pageSize)) {
      const row = body.insertRow();
      if (run === selectedRun) {
        row.className = 'selected';
      }
      row.id = 'run-' + run.run;
      for (const name of shownColumns) {
        const cell = row.insertCell();
        if (name === measureSelect.value) {
          cell.className = 'measure';
        }
        if (name === 'command') {
          const code = document.createElement('code');
          code.textContent = run.command;
          cell.appendChild(code);
        } else if (name === 'compare') {
          const box = document.createElement('input');
          box.type = 'checkbox';
          box.className = 'tick';
          box.checked = ticked.includes(run);
          box.title = `tick run ${run.run}`;
          const k = ticked.indexOf(run);
          if (k >= 0) {
            box.style.accentColor = tickColours[k % tickColours.length];
          }
          box.addEventListener('click', (e) => {
            e.stopPropagation();
            tick(run, box.checked);
          });
          cell.appendChild(box);
        } else {
          cell.textContent = run.text[name];
        }
      }
      row.addEventListener('click', () => choose(run));
    }
    const first = all.length ? page * pageSize + 1 : 0;
    const last = Math.min(all.length, (page + 1) * pageSize);
    document.getElementById('page-of').textContent = `rows ${first}–${last} of ${all.length}`;
  }

  // ---- the run chosen ----------------------------------------------------------------

  function showSelected() {
    const line = document.getElementById('selected-run');
    const command = document.getElementById('selected-command');
    if (!selectedRun) {
      return;
    }
    const measure = measureSelect.value;
    const world = S.worlds.find((w) => w.shown === selectedRun.world) || S.worlds[0];
    line.textContent = `${runText(selectedRun, measure)}; ${startText(selectedRun, world.frame)}` +
                       (files.length > 1 ? `; ${selectedRun.world}` : '') +
                       (controllers.length > 1 ? `; ${selectedRun.controller}` : '') +
                       varied.map((v) => `; ${v.column} ${selectedRun.text[v.column]}`).join('') +
                       '. It repeats with its figures and page:';
    command.textContent = selectedRun.command;
  }

  function writeAddress() {
    const parts = ['measure=' + encodeURIComponent(measureSelect.value)];
    if (selectedRun) {
      parts.push('run=' + selectedRun.run);
    }
    if (ticked.length) {
      parts.push('tick=' + ticked.map((r) => r.run).join(','));
    }
    history.replaceState(null, '', '#' + parts.join('&'));
  }

  // The row of the run chosen amid the part of the table's box in sight (or amid the
  // box, where little of it is), by scrolling the box alone.
  function scrollToRow() {
    const row = document.getElementById('run-' + selectedRun.run).getBoundingClientRect();
    const box = tableBox.getBoundingClientRect();
    let top = Math.max(box.top, 0) + document.querySelector('#runs thead').offsetHeight;
    let bottom = Math.min(box.bottom, innerHeight);
    if (bottom - top < 3 * row.height) {
      top = box.top;
      bottom = box.bottom;
    }
    if (row.top < top || row.bottom > bottom) {
      tableBox.scrollTop += row.top + row.height / 2 - (top + bottom) / 2;
    }
  }

  // The arena and the command of the run chosen in sight, where they are not beside the
  // table (a narrow window): the whole side with its choices if it fits.
  function keepInSight() {
    const side = document.getElementById('side').getBoundingClientRect();
    const arenaTop = arena.getBoundingClientRect().top;
    const bottom = document.getElementById('selected').getBoundingClientRect().bottom;
    if (arenaTop >= 0 && bottom <= innerHeight) {
      return;
    }
    const top = bottom - side.top + 16 <= innerHeight ? side.top : arenaTop;
    window.scrollBy(0, top < 0 || bottom - top + 16 > innerHeight ? top - 8
                                                                  : bottom - innerHeight + 8);
  }

  // Another value of a varied field: the run chosen becomes its start's and seed's run
  // with that value, where there is one.
  function pick(column, value) {
    picks[column] = value;
    if (selectedRun && !picked(selectedRun)) {
      // Each controller runs in its own world file where none was given.
      const same = (column === 'controller' ? [] : ['world'])
                       .concat(['seed', 'start_x_m', 'start_y_m', 'start_z_m', 'start_heading_rad']);
      const others = facets.map((v) => v.column).filter((c) => c !== column);
      selectedRun = runs.find((r) => picked(r) &&
                               same.concat(others).every((c) => r.text[c] === selectedRun.text[c])) ||
                    null;
    }
    show(selectedRun);
    histograms();
    writeAddress();
  }

  function show(run) {
    selectedRun = run;
    if (run && !picked(run)) {
      facets.forEach((v, k) => {
        picks[v.column] = run.text[v.column];
        pickSelects[k].value = run.text[v.column];
      });
      histograms();
    }
    if (run) {
      const world = files.findIndex((w) => w.shown === run.world);
      if (world >= 0) {
        worldSelect.value = world;
      }
      page = Math.floor(sortedRuns().indexOf(run) / pageSize);
    } else if (!S.worlds.some((w) => w.shown === files[Number(worldSelect.value) || 0].shown &&
                                     pickedWorld(w))) {
      // A controller picked that has no run in the file on show: the first file it has.
      const first = files.findIndex((f) => S.worlds.some((w) => w.shown === f.shown &&
                                                                 pickedWorld(w)));
      worldSelect.value = Math.max(0, first);
    }
    drawScale();
    drawArena();
    drawTable();
    showSelected();
  }

  // ---- the runs ticked ----------------------------------------------------------------

  // `text` as one word for a POSIX shell.
  function shellWord(text) {
    return /^[A-Za-z0-9_@%+=:,./-]+$/.test(text) ? text : `'${text.replace(/'/g, "'\\''")}'`;
  }

  // The sweep's own directory, where the page lies, as the commands name it.
  function sweepDirectory() {
    if (location.protocol !== 'file:') {
      return 'sweep';
    }
    return decodeURIComponent(location.pathname).replace(/\/[^/]*$/, '');
  }

  // Each ticked run made again into a directory of its own beside the page, then one
  // page of them all.
  function compareCommand() {
    const dir = sweepDirectory();
    const outs = ticked.map((r) => shellWord(`${dir}/runs/${r.run}`));
    const lines = ticked.map((r, k) => `${r.command} --out ${outs[k]}`);
    lines.push(`${S.program} compare ${outs.join(' ')} --out ${shellWord(dir + '/compare')}`);
    return lines.join(' &&\n');
  }

  function showCompare() {
    const line = document.getElementById('compare-line');
    const command = document.getElementById('compare-command');
    document.getElementById('untick').hidden = ticked.length === 0;
    if (!ticked.length) {
      line.textContent = 'Tick runs in the table to draw their paths here and compare them.';
      command.textContent = '';
      return;
    }
    line.textContent = `${ticked.length} run${ticked.length === 1 ? '' : 's'} ticked ` +
                       `(${ticked.map((r) => r.run).join(', ')}); ` +
                       (ticked.length < 2 ? 'tick another to compare them.'
                                          : 'they make one page side by side with:');
    command.textContent = ticked.length < 2 ? '' : compareCommand();
  }

  function tick(run, on) {
    ticked = ticked.filter((r) => r !== run);
    if (on) {
      ticked.push(run);
    }
    showCompare();
    drawArena();
    drawTable();
    writeAddress();
  }

  // A click on a start or a row.
  function choose(run) {
    show(run);
    writeAddress();
    keepInSight();
    scrollToRow();
  }

  // What the address names; else the opening measure and no run.
  function readAddress() {
    const asked = new URLSearchParams(location.hash.slice(1));
    const measure = asked.get('measure');
    measureSelect.value = S.measures.includes(measure) ? measure : openingMeasure();
    ticked = (asked.get('tick') || '').split(',').filter((t) => t !== '')
                 .map((t) => runs.find((r) => String(r.run) === t)).filter((r) => r)
                 .filter((r, i, all) => all.indexOf(r) === i);
    showCompare();
    show(runs.find((r) => String(r.run) === asked.get('run')) || null);
    if (selectedRun) {
      scrollToRow();
    }
  }

  document.getElementById('previous').addEventListener('click', () => {
    page = Math.max(0, page - 1);
    drawTable();
  });
  document.getElementById('next').addEventListener('click', () => {
    page++;
    drawTable();
  });
  measureSelect.addEventListener('change', () => {
    show(selectedRun);
    writeAddress();
    if (selectedRun) {
      scrollToRow();
    }
  });
  everyPath.addEventListener('change', drawArena);
  document.getElementById('untick').addEventListener('click', () => {
    ticked = [];
    showCompare();
    drawArena();
    drawTable();
    writeAddress();
  });
  // A world file that the controller picked does not run in: the controller that does.
  worldSelect.addEventListener('change', () => {
    const file = files[Number(worldSelect.value) || 0].shown;
    if (controllers.length > 1 && picks.controller !== '*' &&
        !S.worlds.some((w) => w.shown === file && w.controller === picks.controller)) {
      const other = S.worlds.find((w) => w.shown === file).controller;
      document.getElementById('controller').value = other;
      pick('controller', other);
      return;
    }
    drawArena();
  });
  window.addEventListener('resize', drawArena);
  window.addEventListener('hashchange', readAddress);
  histograms();
  readAddress();
  window.sweepPage = {runs, drawArena, choose, tick, selected: () => selectedRun,
                      ticked: () => ticked.map((r) => r.run), compareCommand};
})();
