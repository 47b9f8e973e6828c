// The sweep's data as the page holds it: its runs read from the CSV, what each measure
// spans, which runs the choices show (the controller and varied values picked, the filter)
// and "reached within r". No element of the page is touched here.
(function (pucksim) {
  'use strict';

  const {parseCsv, extent, mean} = sweepTools;

  // The measure the page works out itself: whether a run came within r of a light, by the
  // rule --reach writes `reached` with (its closest approach, as the table shows it, at
  // most r).
  const reachedWithin = 'reached_within_r';

  class SweepData {
    constructor(S) {
      this.S = S;
      const table = parseCsv(S.csv);
      this.columns = table[0];
      // Seeds are whole numbers of 64 bits, beyond what a JavaScript number holds exactly:
      // kept as their text, and sorted as BigInt.
      const textColumns = new Set(['controller', 'world', 'status', 'seed']);
      this.varied = S.varied || [];
      this.varied.forEach((v) => textColumns.add(v.column));
      this.controllers = S.controllers;
      // What the user picks a value of: the controller, where several ran, and each
      // varied field.
      this.facets = (this.controllers.length > 1
                       ? [{column: 'controller', values: this.controllers}] : [])
                        .concat(this.varied);
      this.runs = table.slice(1).map((cells, i) => {
        const run = {command: S.commands[i], path: S.paths[i] || null, text: {}};
        this.columns.forEach((name, k) => {
          const cell = cells[k];
          run.text[name] = cell;
          run[name] = textColumns.has(name) ? cell : (cell === '' ? null : Number(cell));
        });
        return run;
      });
      this.reachColumn = S.reachColumn || null;
      this.measures = (this.reachColumn ? [reachedWithin] : []).concat(S.measures);
      this.meanings = Object.assign({}, S.meanings);
      this.meanings[reachedWithin] =
        `1 when it came within r of a light (its ${this.reachColumn} at most r), else 0; ` +
        'a start\'s colour is the share of its runs that did';
      // What the filter may hold against a range: every column of numbers.
      this.numeric = this.columns.filter((c) => !textColumns.has(c) && c !== 'run')
                         .concat(this.reachColumn ? [reachedWithin] : []);
      this.ownFrame = new Set(S.ownFrame || []);
      this.framesOf = new Map(S.worlds.map((w) => [JSON.stringify([w.controller, w.shown, w.values]),
                                                   w.frame]));
      // The world files, each once: a varied field makes a world of each of its values.
      this.files = S.worlds.filter((w, i) => S.worlds.findIndex((o) => o.shown === w.shown) === i);
      this.r = S.reach || 0.1;
      this.ended = this.runs.filter((r) => r.status === 'ok');
      this.scales = {};
      for (const m of this.measures.concat(this.numeric)) {
        this.scales[m] = this.scaleOf(m);
      }
    }

    // A measure's range over the runs that ended well, and whether it is the same (an
    // empty cell counting as a value of its own) in every one of them.
    scaleOf(m) {
      if (m === reachedWithin) {
        return {low: 0, high: 1, constant: false, every: 'none'};
      }
      const values = this.ended.map((r) => r[m]).filter((v) => v !== null && isFinite(v));
      const distinct = new Set(this.ended.map((r) => r.text[m]));
      const [low, high] = extent(values);
      return {low, high, constant: distinct.size <= 1,
              every: this.ended.length && this.ended[0].text[m] !== '' ? this.ended[0].text[m]
                                                                      : 'none'};
    }

    // The run's value of `m`: a number, or null for none.
    value(run, m) {
      if (m === reachedWithin) {
        const d = run[this.reachColumn];
        return d === null || d === undefined ? null : d <= this.r ? 1 : 0;
      }
      return run[m];
    }

    text(run, m) {
      if (m === reachedWithin) {
        const v = this.value(run, m);
        return v === null ? 'none' : `${v ? 'yes' : 'no'} (${this.reachColumn} ${run.text[this.reachColumn]})`;
      }
      return run.text[m] === '' ? 'none' : run.text[m];
    }

    // The frame of the world the run ran in.
    frame(run) {
      const values = this.varied.map((v) => run.text[v.column]);
      return this.framesOf.get(JSON.stringify([run.controller, run.world, values])) || 'ENU';
    }

    // Whether `m` is given in each world's own axes, and `runs` ran in worlds of more than
    // one frame: their values do not compare.
    mixesFrames(m, runs) {
      return this.ownFrame.has(m) && new Set(runs.map((r) => this.frame(r))).size > 1;
    }

    // Of the values `picks` holds ('*': every value) for each facet but `except`.
    picked(run, picks, except) {
      return this.facets.every((v) => v.column === except || picks[v.column] === '*' ||
                                      run.text[v.column] === picks[v.column]);
    }

    // Whether the planned world `w` is of the values picked.
    pickedWorld(w, picks) {
      return (this.controllers.length < 2 || picks.controller === '*' ||
              w.controller === picks.controller) &&
             this.varied.every((v, k) => picks[v.column] === '*' || w.values[k] === picks[v.column]);
    }

    // Whether the run's value of the filter's column lies in its range (none: every run).
    passes(run, filter) {
      if (!filter) {
        return true;
      }
      const v = this.value(run, filter.column);
      return v !== null && v >= filter.low && v <= filter.high;
    }

    // The mean of `m` over the runs of `group` that ended well; null where none has one.
    meanOf(group, m) {
      return mean(group.filter((r) => r.status === 'ok').map((r) => this.value(r, m)));
    }
  }

  pucksim.SweepData = SweepData;
  pucksim.reachedWithin = reachedWithin;
})(window.pucksim = window.pucksim || {});
