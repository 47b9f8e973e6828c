// The sweep page: what the user chooses (the measure coloured by, r for "reached within r",
// the filter, the controller and varied values, the run chosen and the runs ticked) and the
// views that follow it: the arena (sweep_arena.js), the tables (sweep_tables.js) and the
// histograms (sweep_histograms.js), over the data of sweep_data.js. The address names what
// is shown: sweep.html#measure=COLUMN&run=N&tick=N,N&r=R&filter=COLUMN:LOW:HIGH.
(function () {
  'use strict';

  const {colour, gradient, shellWord, shortNumber} = sweepTools;
  const $ = (id) => document.getElementById(id);
  const S = JSON.parse($('sweep-data').textContent);
  const data = new pucksim.SweepData(S);
  const {runs, facets, varied, controllers, files} = data;
  const reached = pucksim.reachedWithin;
  const defaultReach = data.r;

  const failedColour = '#d00';
  const noValueColour = '#999';
  const tickColours = ['#1f77b4', '#ff7f0e', '#2ca02c', '#9467bd', '#8c564b', '#e377c2',
                       '#17becf', '#bcbd22'];
  const tickColour = (k) => tickColours[k % tickColours.length];

  // What the user has chosen. The value of each facet shown ('*': every value), the first
  // of each to begin with, so that a start's colour is of one controller in one world as
  // the runs had it.
  const state = {picks: {}, selected: null, ticked: [], filter: null};
  facets.forEach((v) => { state.picks[v.column] = v.values[0]; });

  const measureSelect = $('measure');
  const worldSelect = $('world');
  const everyPath = $('every-path');
  const arena = new pucksim.SweepArena($('arena'), $('tip'),
                                       {choose: chooseInGroup, tip: tipText});
  const table = new pucksim.RunsTable(data, $('runs'), {choose, tick});

  // ---- the controls ----------------------------------------------------------------

  for (const m of data.measures) {
    const option = new Option(m === reached ? 'reached within r' : m, m);
    option.title = data.meanings[m];
    measureSelect.add(option);
  }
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
  $('reach-choice').hidden = !data.reachColumn;
  $('reach').value = data.r;
  for (const c of data.numeric) {
    $('filter-column').add(new Option(c === reached ? 'reached within r' : c, c));
  }
  if (varied.length) {
    $('colour-hint').textContent =
      'A start\'s colour is the mean over its seeds (and over the values of a varied field ' +
      'shown as "every value"), a path\'s (every path) its run\'s value, on this scale; red: ' +
      'no run of it ended well, grey: no value.';
  }
  if (files.length < 2) {
    $('world-choice').style.display = 'none';
  }
  $('sweep-command').textContent = S.command;
  showSample();

  // What the page holds of a sweep too large for it, and how it was chosen.
  function showSample() {
    const s = S.sample;
    if (!s || s.shown >= s.runs) {
      return;
    }
    const parts = [];
    const every = (k, what, of) => (k > 1 ? [`every ${k}th ${what} of the ${of}`] : []);
    parts.push(...every(s.everySeed, "seed", s.seeds.toLocaleString("en")),
               ...every(s.everyStart, "start", s.starts.toLocaleString("en")),
               ...every(s.everyWorld, "world", s.worlds.toLocaleString("en")));
    const note = $('sample-note');
    note.hidden = false;
    note.textContent = `This page shows ${s.shown.toLocaleString('en')} of the sweep's ` +
                       `${s.runs.toLocaleString('en')} runs, a sample: ${parts.join(', ')}, ` +
                       'counted from the first. Its colours, tables and histograms are of these ' +
                       'runs; results.csv beside it holds them all.';
  }

  // ---- what is shown ---------------------------------------------------------------

  const shown = () => runs.filter((r) => data.picked(r, state.picks) && data.passes(r, state.filter));

  // The file chosen, with the values of the varied fields chosen (the first value of one
  // shown as "every value").
  function currentWorld() {
    const file = files[Number(worldSelect.value) || 0].shown;
    return S.worlds.find((w) => w.shown === file && data.pickedWorld(w, state.picks)) ||
           S.worlds.find((w) => w.shown === file);
  }

  function scaled(m, v) {
    const {low, high} = data.scales[m];
    return colour(high > low ? (v - low) / (high - low) : 0.5);
  }

  function startColour(group) {
    const m = measureSelect.value;
    const ok = group.filter((r) => r.status === 'ok');
    if (!ok.length) {
      return failedColour;
    }
    const v = data.meanOf(ok, m);
    return v === null ? noValueColour : scaled(m, v);
  }

  function pathColour(run) {
    const v = data.value(run, measureSelect.value);
    return run.status !== 'ok' ? failedColour : v === null ? noValueColour
                                                           : scaled(measureSelect.value, v);
  }

  function drawArena() {
    const world = currentWorld();
    const mine = shown().filter((r) => r.world === world.shown);
    const left = arena.draw({world, runs: mine, startColour, pathColour, selected: state.selected,
                             ticked: state.ticked, tickColour, everyPath: everyPath.checked});
    $('every-path-note').textContent =
      left > 0 ? `(the first ${pucksim.SweepArena.mostPaths} of ` +
                 `${left + pucksim.SweepArena.mostPaths})` : '';
    const elsewhere = state.ticked.filter((r) => !mine.includes(r)).length;
    $('compare-elsewhere').textContent = elsewhere === 0 ? '' :
      `(${elsewhere} of them in another world or of another value or controller than the ` +
      'arena shows, or outside the filter: their paths are drawn when it shows theirs.)';
  }

  function drawScale() {
    const m = measureSelect.value;
    const s = data.scales[m];
    const scale = $('scale');
    $('meaning').textContent = `${m === reached ? `reached within ${data.r} m` : m}: ` +
                               data.meanings[m];
    scale.classList.toggle('constant', s.constant);
    if (s.constant) {
      $('scale-low').textContent = `every run: ${s.every}`;
      $('scale-high').textContent = '';
      scale.style.background = s.every === 'none' ? noValueColour : colour(0.5);
      scale.style.order = -1;
    } else {
      const text = (v) => (m === reached ? `${Math.round(v * 100)} % reached`
                                         : isFinite(v) ? shortNumber(v) : '');
      $('scale-low').textContent = text(s.low);
      $('scale-high').textContent = text(s.high);
      scale.style.background = gradient();
      scale.style.order = '';
    }
  }

  // The runs of each controller that the choices show but for the controller.
  function controllerGroups() {
    const all = runs.filter((r) => data.picked(r, state.picks, 'controller') &&
                                   data.passes(r, state.filter));
    return controllers.map((name) => all.filter((r) => r.controller === name));
  }

  // A group per value of the varied fields, and per controller where more than one is shown.
  function valueGroups() {
    const groups = new Map();
    const some = controllers.length > 1 && state.picks.controller === '*';
    for (const r of runs) {
      if ((controllers.length < 2 || state.picks.controller === '*' ||
           r.controller === state.picks.controller) && data.passes(r, state.filter)) {
        const label = (some ? `${r.controller}: ` : '') +
                      varied.map((v) => `${v.column} ${r.text[v.column]}`).join(', ');
        if (!groups.has(label)) {
          groups.set(label, []);
        }
        groups.get(label).push(r);
      }
    }
    return [...groups].map(([label, members]) => ({label, runs: members}));
  }

  function summaries() {
    const groups = controllerGroups();
    pucksim.sweepHistograms($('histograms'), $('constants'), data, groups);
    $('by-controller-box').hidden = controllers.length < 2;
    if (controllers.length > 1) {
      pucksim.summaries.byController($('by-controller'), data, groups,
                                     controllers.map((n, k) => pucksim.controllerColours[k % 8]));
    }
    $('by-value-box').hidden = varied.length === 0;
    if (varied.length) {
      pucksim.summaries.byValue($('by-value'), data, valueGroups());
    }
    const all = runs.filter((r) => data.picked(r, state.picks)).length;
    $('filter-count').textContent = state.filter ? `${shown().length} of ${all} runs pass` : '';
  }

  function drawTable() {
    table.draw({runs: shown(), measure: measureSelect.value, selected: state.selected,
                ticked: state.ticked, tickColour});
  }

  // ---- a start's numbers, the run chosen -------------------------------------------

  // A start's place and heading in the world's own coordinates, as results.csv has them;
  // in a world of another frame than ENU, on the floor by the compass too.
  function startText(run, frame) {
    const [a, b] = frame === 'ENU' ? ['x', 'y'] : ['x', 'z'];
    return `start ${a} ${run.text['start_' + a + '_m']} m, ${b} ${run.text['start_' + b + '_m']}` +
           ` m, heading ${run.text.start_heading_rad} rad` +
           (frame === 'ENU' ? '' : ` (on the floor: east ${run.text.start_east_m} m, north ` +
                                   `${run.text.start_north_m} m)`);
  }

  function runText(run, m) {
    return `run ${run.run}, seed ${run.seed}: ${m === reached ? `reached within ${data.r} m` : m}` +
           ` = ${data.text(run, m)}` + (run.status === 'ok' ? '' : ` (${run.status})`);
  }

  function tipText(group) {
    return [startText(group[0], currentWorld().frame)]
        .concat(group.map((r) => runText(r, measureSelect.value))).join('\n');
  }

  function showSelected() {
    const run = state.selected;
    if (!run) {
      return;
    }
    const world = S.worlds.find((w) => w.shown === run.world) || S.worlds[0];
    $('selected-run').textContent =
      `${runText(run, measureSelect.value)}; ${startText(run, world.frame)}` +
      (files.length > 1 ? `; ${run.world}` : '') +
      (controllers.length > 1 ? `; ${run.controller}` : '') +
      varied.map((v) => `; ${v.column} ${run.text[v.column]}`).join('') +
      '. It repeats with its figures and page:';
    $('selected-command').textContent = run.command;
  }

  function writeAddress() {
    const parts = ['measure=' + encodeURIComponent(measureSelect.value)];
    if (state.selected) {
      parts.push('run=' + state.selected.run);
    }
    if (state.ticked.length) {
      parts.push('tick=' + state.ticked.map((r) => r.run).join(','));
    }
    if (data.r !== defaultReach) {
      parts.push('r=' + data.r);
    }
    if (state.filter) {
      const f = state.filter;
      parts.push('filter=' + [encodeURIComponent(f.column), f.low, f.high].join(':'));
    }
    history.replaceState(null, '', '#' + parts.join('&'));
  }

  // The row of the run chosen amid the part of the table's box in sight (or amid the
  // box, where little of it is), by scrolling the box alone.
  function scrollToRow() {
    const tableBox = $('table-box');
    const element = $('run-' + state.selected.run);
    if (!element) {
      return;
    }
    const row = element.getBoundingClientRect();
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
    const side = $('side').getBoundingClientRect();
    const arenaTop = $('arena').getBoundingClientRect().top;
    const bottom = $('selected').getBoundingClientRect().bottom;
    if (arenaTop >= 0 && bottom <= innerHeight) {
      return;
    }
    const top = bottom - side.top + 16 <= innerHeight ? side.top : arenaTop;
    window.scrollBy(0, top < 0 || bottom - top + 16 > innerHeight ? top - 8
                                                                  : bottom - innerHeight + 8);
  }

  // Another value of a facet: the run chosen becomes its start's and seed's run with that
  // value, where there is one.
  function pick(column, value) {
    state.picks[column] = value;
    const was = state.selected;
    if (was && !data.picked(was, state.picks)) {
      // Each controller runs in its own world file where none was given.
      const same = (column === 'controller' ? [] : ['world'])
                       .concat(['seed', 'start_x_m', 'start_y_m', 'start_z_m', 'start_heading_rad']);
      const others = facets.map((v) => v.column).filter((c) => c !== column);
      state.selected = runs.find((r) => data.picked(r, state.picks) &&
                                        same.concat(others).every((c) => r.text[c] === was.text[c])) ||
                       null;
    }
    show(state.selected);
    writeAddress();
  }

  function show(run) {
    state.selected = run;
    if (run && !data.picked(run, state.picks)) {
      facets.forEach((v, k) => {
        state.picks[v.column] = run.text[v.column];
        pickSelects[k].value = run.text[v.column];
      });
    }
    if (run) {
      const world = files.findIndex((w) => w.shown === run.world);
      if (world >= 0) {
        worldSelect.value = world;
      }
    } else if (!S.worlds.some((w) => w.shown === files[Number(worldSelect.value) || 0].shown &&
                                     data.pickedWorld(w, state.picks))) {
      // A controller picked that has no run in the file on show: the first file it has.
      const first = files.findIndex((f) => S.worlds.some((w) => w.shown === f.shown &&
                                                                 data.pickedWorld(w, state.picks)));
      worldSelect.value = Math.max(0, first);
    }
    drawScale();
    drawArena();
    drawTable();
    if (run) {
      table.pageOf(run);
      table.drawPage();
    }
    summaries();
    showSelected();
  }

  // ---- the runs ticked ---------------------------------------------------------------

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
    const outs = state.ticked.map((r) => shellWord(`${dir}/runs/${r.run}`));
    const lines = state.ticked.map((r, k) => `${r.command} --out ${outs[k]}`);
    lines.push(`${S.program} compare ${outs.join(' ')} --out ${shellWord(dir + '/compare')}`);
    return lines.join(' &&\n');
  }

  function showCompare() {
    const {ticked} = state;
    $('untick').hidden = ticked.length === 0;
    if (!ticked.length) {
      $('compare-line').textContent = 'Tick runs in the table to draw their paths here and compare them.';
      $('compare-command').textContent = '';
      return;
    }
    $('compare-line').textContent = `${ticked.length} run${ticked.length === 1 ? '' : 's'} ticked ` +
                                    `(${ticked.map((r) => r.run).join(', ')}); ` +
                                    (ticked.length < 2 ? 'tick another to compare them.'
                                                       : 'they make one page side by side with:');
    $('compare-command').textContent = ticked.length < 2 ? '' : compareCommand();
  }

  function tick(run, on) {
    state.ticked = state.ticked.filter((r) => r !== run);
    if (on) {
      state.ticked.push(run);
    }
    showCompare();
    drawArena();
    drawTable();
    writeAddress();
  }

  // A click on a row.
  function choose(run) {
    show(run);
    writeAddress();
    keepInSight();
    scrollToRow();
  }

  // A click on a start: its first run, a second click its next seed's.
  function chooseInGroup(group) {
    const at = group.indexOf(state.selected);
    choose(group[(at + 1) % group.length]);
  }

  // ---- the address -------------------------------------------------------------------

  // The experiment's own measure, "reached within r" where it has one, unless every run
  // has the same value of it: then the next one, in column order, whose value changes.
  function openingMeasure() {
    const list = S.measures;
    if (data.reachColumn && !(data.scales[data.reachColumn] || {}).constant) {
      return reached;
    }
    const first = Math.max(0, list.indexOf(S.sweepMeasure));
    for (let k = 0; k < list.length; k++) {
      const m = list[(first + k) % list.length];
      if (!data.scales[m].constant) {
        return m;
      }
    }
    return list[first];
  }

  function readFilter(text) {
    const [column, low, high] = (text || '').split(':');
    const name = decodeURIComponent(column || '');
    return data.numeric.includes(name) && isFinite(parseFloat(low)) && isFinite(parseFloat(high))
             ? {column: name, low: Number(low), high: Number(high)} : null;
  }

  function showFilter() {
    const f = state.filter;
    $('filter-column').value = f ? f.column : '';
    $('filter-low').value = f ? f.low : '';
    $('filter-high').value = f ? f.high : '';
    $('filter-low').disabled = $('filter-high').disabled = !f;
  }

  // What the address names; else the opening measure and no run.
  function readAddress() {
    const asked = new URLSearchParams(location.hash.slice(1));
    const m = asked.get('measure');
    measureSelect.value = data.measures.includes(m) ? m : openingMeasure();
    const r = Number(asked.get('r'));
    data.r = asked.get('r') !== null && r > 0 && isFinite(r) ? r : defaultReach;
    $('reach').value = data.r;
    state.filter = readFilter(asked.get('filter'));
    showFilter();
    state.ticked = (asked.get('tick') || '').split(',').filter((t) => t !== '')
                       .map((t) => runs.find((run) => String(run.run) === t)).filter((run) => run)
                       .filter((run, i, all) => all.indexOf(run) === i);
    showCompare();
    show(runs.find((run) => String(run.run) === asked.get('run')) || null);
    if (state.selected) {
      scrollToRow();
    }
  }

  // ---- what the controls do ----------------------------------------------------------

  $('previous').addEventListener('click', () => table.turn(-1));
  $('next').addEventListener('click', () => table.turn(1));
  measureSelect.addEventListener('change', () => {
    show(state.selected);
    writeAddress();
    table.columnInSight(measureSelect.value);
    if (state.selected) {
      scrollToRow();
    }
  });
  // A number typed in is taken when it is changed or Enter is pressed in it.
  function onNumber(id, take) {
    $(id).addEventListener('change', take);
    $(id).addEventListener('keydown', (e) => {
      if (e.key === 'Enter') {
        take();
      }
    });
  }
  onNumber('reach', () => {
    const r = Number($('reach').value);
    if (r > 0 && isFinite(r) && r !== data.r) {
      data.r = r;
      show(state.selected);
      writeAddress();
    }
  });
  $('filter-column').addEventListener('change', () => {
    const column = $('filter-column').value;
    const s = data.scales[column];
    state.filter = column ? {column, low: isFinite(s.low) ? s.low : 0,
                             high: isFinite(s.high) ? s.high : 0} : null;
    showFilter();
    show(state.selected);
    writeAddress();
  });
  for (const id of ['filter-low', 'filter-high']) {
    onNumber(id, () => {
      const low = Number($('filter-low').value);
      const high = Number($('filter-high').value);
      const f = state.filter;
      if (f && isFinite(low) && isFinite(high) && (low !== f.low || high !== f.high)) {
        state.filter = {column: f.column, low, high};
        show(state.selected);
        writeAddress();
      }
    });
  }
  everyPath.addEventListener('change', drawArena);
  $('untick').addEventListener('click', () => {
    state.ticked = [];
    showCompare();
    drawArena();
    drawTable();
    writeAddress();
  });
  // A world file that the controller picked does not run in: the controller that does.
  worldSelect.addEventListener('change', () => {
    const file = files[Number(worldSelect.value) || 0].shown;
    if (controllers.length > 1 && state.picks.controller !== '*' &&
        !S.worlds.some((w) => w.shown === file && w.controller === state.picks.controller)) {
      const other = S.worlds.find((w) => w.shown === file).controller;
      $('controller').value = other;
      pick('controller', other);
      return;
    }
    drawArena();
  });
  window.addEventListener('resize', drawArena);
  window.addEventListener('hashchange', readAddress);
  readAddress();
  window.sweepPage = {runs, drawArena, choose, tick, selected: () => state.selected,
                      ticked: () => state.ticked.map((r) => r.run), compareCommand,
                      shown: () => shown().map((r) => r.run)};
})();
