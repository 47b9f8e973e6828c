// A page's data as the runner writes it: JSON in the element #page-data and, for a long
// run, its bulk (the log's columns, the track, the times, the trace) packed apart in
// #page-bulk: gzip in base64, unpacked here by the browser's DecompressionStream. Whole
// numbers of thousandths or millionths come as their differences, which read back to the
// very values the log holds.
(function (pucksim) {
  'use strict';

  // What the address keeps of the view, as #name=value&name=value.
  pucksim.address = {
    get(name) {
      const m = location.hash.match(new RegExp('(?:^#|&)' + name + '=([^&]*)'));
      return m ? decodeURIComponent(m[1]) : null;
    },
    // Sets one name's value (null: drops it), the others kept.
    set(name, value) {
      const kept = location.hash.slice(1).split('&').filter((p) => p && !p.startsWith(name + '='));
      if (value !== null) {
        kept.push(name + '=' + value);
      }
      history.replaceState(null, '', kept.length > 0 ? '#' + kept.join('&')
                                                   : location.pathname + location.search);
    },
  };

  pucksim.number = function (v) {
    if (v === null || v === undefined || Number.isNaN(v)) {
      return '–';
    }
    const a = Math.abs(v);
    if (a !== 0 && (a < 1e-3 || a >= 1e6)) {
      return v.toExponential(3);
    }
    return String(Number(v.toFixed(6)));
  };

  async function inflate(base64) {
    const text = atob(base64.trim());
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; i++) {
      bytes[i] = text.charCodeAt(i);
    }
    const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
    return JSON.parse(await new Response(stream).text());
  }

  // {fixed: d, deltas: [...]}: the values n / 10^d, n the running sum of the deltas; with
  // nulls: [first, count, ...], those runs null.
  function unpack(value) {
    if (Array.isArray(value)) {
      return value.map(unpack);
    }
    if (value === null || typeof value !== 'object') {
      return value;
    }
    if ('fixed' in value && 'deltas' in value) {
      const scale = Math.pow(10, value.fixed);
      const out = new Array(value.deltas.length);
      let n = 0;
      for (let i = 0; i < out.length; i++) {
        n += value.deltas[i];
        out[i] = n / scale;
      }
      const nulls = value.nulls || [];
      for (let k = 0; k < nulls.length; k += 2) {
        out.fill(null, nulls[k], nulls[k] + nulls[k + 1]);
      }
      return out;
    }
    const out = {};
    Object.keys(value).forEach((k) => { out[k] = unpack(value[k]); });
    return out;
  }

  // The page's data, its bulk put back where it was taken from (JSON pointers).
  pucksim.load = async function () {
    const data = JSON.parse(document.getElementById('page-data').textContent);
    if (!data.packed) {
      return data;
    }
    const bulk = await inflate(document.getElementById('page-bulk').textContent);
    data.packed.forEach((pointer) => {
      const parts = pointer.split('/').slice(1).map((p) => p.replace(/~1/g, '/').replace(/~0/g, '~'));
      let at = data;
      parts.slice(0, -1).forEach((p) => { at = at[p]; });
      at[parts[parts.length - 1]] = unpack(bulk[pointer]);
    });
    return data;
  };

  // Step s's trace line (s from 1), or undefined. A packed trace keeps each line as its
  // template, the text between its numbers, and each number either itself or, where it
  // is a value of the log's row of that step as the log prints it, that column's value.
  pucksim.traceLine = function (trace, columns, s) {
    if (Array.isArray(trace.steps)) {
      return trace.steps[s - 1];
    }
    const p = trace.steps;
    if (s < 1 || s > p.count) {
      return undefined;
    }
    if (!p.ordinal) {
      p.ordinal = new Int32Array(p.count);
      const seen = new Array(p.templates.length).fill(0);
      for (let k = 0; k < p.count; k++) {
        p.ordinal[k] = seen[p.template[k]]++;
      }
    }
    const t = p.template[s - 1];
    const pieces = p.templates[t];
    let line = pieces[0];
    p.slots[t].forEach((slot, i) => {
      const number = slot.column !== undefined
        ? columns[slot.column][s - 1].toFixed(slot.decimals) : slot.texts[p.ordinal[s - 1]];
      line += number + pieces[i + 1];
    });
    return line;
  };
})(window.pucksim = window.pucksim || {});
