// The sweep page's tables: the runs shown, sortable by any column and a page of them at a
// time, the sorted column kept in sight; and the summaries, each measure of every
// controller side by side, and the share reached and the medians of each varied value.
(function (pucksim) {
  'use strict';

  const {median, shortNumber} = sweepTools;
  const pageSize = 100;

  const cellText = shortNumber;

  function shareText(v) {
    return v === null ? 'none' : `${(v * 100).toFixed(1)} %`;
  }

  class RunsTable {
    // `on.choose(run)` for a row clicked, `on.tick(run, on)` for its tick.
    constructor(data, box, on) {
      this.data = data;
      this.box = box;
      this.on = on;
      this.sortColumn = 'run';
      this.sortDown = false;
      this.page = 0;
      this.shownColumns = ['compare'].concat(data.columns, ['command']);
      this.runs = [];
    }

    sortKey(run) {
      return this.sortColumn === 'seed' ? BigInt(run.seed) : this.data.value(run, this.sortColumn);
    }

    // The runs in the order of the sorted column, those without a value last; a key per
    // run taken once, so that a large sweep sorts in moments.
    sorted(runs) {
      const keyed = runs.map((run) => ({run, key: this.sortKey(run)}));
      const down = this.sortDown ? -1 : 1;
      keyed.sort((a, b) => {
        const x = a.key;
        const y = b.key;
        if (x === y) {
          return a.run.run - b.run.run;
        }
        if (x === null) {
          return 1;
        }
        if (y === null) {
          return -1;
        }
        return (x < y ? -1 : 1) * down;
      });
      return keyed.map((k) => k.run);
    }

    // `view`: the runs shown, the measure coloured by, the run chosen, the runs ticked
    // and their colours.
    draw(view) {
      this.view = view;
      this.runs = this.sorted(view.runs);
      this.drawPage();
    }

    // The page that holds `run`.
    pageOf(run) {
      const at = this.runs.indexOf(run);
      this.page = at < 0 ? this.page : Math.floor(at / pageSize);
    }

    turn(by) {
      this.page = Math.max(0, this.page + by);
      this.drawPage();
    }

    drawHead() {
      const head = this.box.querySelector('thead');
      head.replaceChildren();
      const tr = head.insertRow();
      for (const name of this.shownColumns) {
        const th = document.createElement('th');
        th.textContent = name + (name === this.sortColumn ? (this.sortDown ? ' ▼' : ' ▲') : '');
        th.title = name === 'compare' ? 'tick runs to draw their paths and compare them'
                                      : this.data.meanings[name] || '';
        th.dataset.column = name;
        if (name === this.view.measure) {
          th.className = 'measure';
        }
        if (name !== 'command' && name !== 'compare') {
          th.addEventListener('click', () => this.sortBy(name));
        }
        tr.appendChild(th);
      }
    }

    sortBy(name) {
      this.sortDown = name === this.sortColumn ? !this.sortDown : false;
      this.sortColumn = name;
      this.page = 0;
      this.draw(this.view);
      this.columnInSight(name);
    }

    // The column `name` scrolled into the table's box, where it lies beyond its sides.
    columnInSight(name) {
      const th = [...this.box.querySelectorAll('thead th')].find((t) => t.dataset.column === name);
      const scroller = this.box.parentElement;
      if (!th) {
        return;
      }
      const left = th.getBoundingClientRect().left - scroller.getBoundingClientRect().left +
                   scroller.scrollLeft;
      const right = left + th.offsetWidth;
      if (left < scroller.scrollLeft || right > scroller.scrollLeft + scroller.clientWidth) {
        scroller.scrollLeft = Math.max(0, left - (scroller.clientWidth - th.offsetWidth) / 2);
      }
    }

    drawPage() {
      const {view} = this;
      this.drawHead();
      const body = this.box.querySelector('tbody');
      body.replaceChildren();
      const all = this.runs;
      const pages = Math.max(1, Math.ceil(all.length / pageSize));
      this.page = Math.min(this.page, pages - 1);
      for (const run of all.slice(this.page * pageSize, (this.page + 1) * pageSize)) {
        const row = body.insertRow();
        if (run === view.selected) {
          row.className = 'selected';
        }
        row.id = 'run-' + run.run;
        for (const name of this.shownColumns) {
          const cell = row.insertCell();
          if (name === view.measure) {
            cell.className = 'measure';
          }
          if (name === 'command') {
            const code = document.createElement('code');
            code.textContent = run.command;
            cell.appendChild(code);
          } else if (name === 'compare') {
            cell.appendChild(this.tickBox(run));
          } else {
            cell.textContent = run.text[name];
          }
        }
        row.addEventListener('click', () => this.on.choose(run));
      }
      const first = all.length ? this.page * pageSize + 1 : 0;
      const last = Math.min(all.length, (this.page + 1) * pageSize);
      document.getElementById('page-of').textContent = `rows ${first}–${last} of ${all.length}`;
    }

    tickBox(run) {
      const {view} = this;
      const box = document.createElement('input');
      box.type = 'checkbox';
      box.className = 'tick';
      box.checked = view.ticked.includes(run);
      box.title = `tick run ${run.run}`;
      const k = view.ticked.indexOf(run);
      if (k >= 0) {
        box.style.accentColor = view.tickColour(k);
      }
      box.addEventListener('click', (e) => {
        e.stopPropagation();
        this.on.tick(run, box.checked);
      });
      return box;
    }
  }

  function headRow(table, names, colours) {
    const head = table.createTHead().insertRow();
    names.forEach((name, k) => {
      const th = document.createElement('th');
      th.textContent = name;
      if (colours && colours[k]) {
        th.style.color = colours[k];
      }
      head.appendChild(th);
    });
  }

  // Each measure's mean for every controller side by side, over its runs shown that ended
  // well; a measure in each world's own axes only where their worlds share a frame.
  function byController(table, data, groups, colours) {
    table.replaceChildren();
    headRow(table, ['measure'].concat(data.controllers), [null].concat(colours));
    const body = table.createTBody();
    const ends = body.insertRow();
    ends.insertCell().textContent = 'runs ended well';
    groups.forEach((g) => {
      ends.insertCell().textContent = `${g.filter((r) => r.status === 'ok').length} of ${g.length}`;
    });
    const all = groups.flat();
    for (const m of data.measures) {
      const row = body.insertRow();
      row.insertCell().textContent = m === pucksim.reachedWithin ? `share reached within ${data.r} m` : m;
      row.cells[0].title = data.meanings[m];
      if (data.mixesFrames(m, all)) {
        const cell = row.insertCell();
        cell.colSpan = groups.length;
        cell.className = 'none';
        cell.textContent = 'not compared: in each world\'s own axes, and their frames differ ' +
                           '(see end_east_m, end_north_m)';
        continue;
      }
      for (const g of groups) {
        row.insertCell().textContent = m === pucksim.reachedWithin ? shareText(data.meanOf(g, m))
                                                                  : cellText(data.meanOf(g, m));
      }
    }
  }

  // A row per value of the varied fields (and controller, where several ran): its runs,
  // those that ended well, the share that reached within r, and each measure's median.
  function byValue(table, data, groups) {
    table.replaceChildren();
    const measures = data.measures.filter((m) => m !== pucksim.reachedWithin);
    const reach = data.reachColumn ? [`reached within ${data.r} m`] : [];
    headRow(table, ['value', 'runs', 'ended well'].concat(reach, measures.map((m) => `median ${m}`)));
    const body = table.createTBody();
    for (const {label, runs} of groups) {
      const ok = runs.filter((r) => r.status === 'ok');
      const row = body.insertRow();
      row.insertCell().textContent = label;
      row.insertCell().textContent = runs.length;
      row.insertCell().textContent = ok.length;
      if (data.reachColumn) {
        row.insertCell().textContent = shareText(data.meanOf(ok, pucksim.reachedWithin));
      }
      for (const m of measures) {
        const cell = row.insertCell();
        cell.textContent = data.mixesFrames(m, ok) ? 'frames differ'
                                                   : cellText(median(ok.map((r) => data.value(r, m))));
      }
    }
  }

  pucksim.RunsTable = RunsTable;
  pucksim.summaries = {byController, byValue};
})(window.pucksim = window.pucksim || {});
