// The light over the floor as the arena's heat map: the runner's grid of what a light
// sensor facing each light gets at the sensors' height, a byte a cell on a log scale; its
// colours, its image under the arena, the toggle that shows it and its legend.
(function (pucksim) {
  'use strict';

  const shades = 254;
  const colour = pucksim.heatColour;

  // The legend's numbers: three significant digits.
  function short(v) {
    return Number(v.toPrecision(3)).toString();
  }

  class LightField {
    // data: the scene's lightField (columns, rows, low, high, least, most, codes).
    constructor(data) {
      this.data = data;
      const text = atob(data.codes);
      this.codes = Uint8Array.from(text, (c) => c.charCodeAt(0));
      this.image = this.makeImage();
    }

    // The irradiance a code stands for: 0 where no light reaches.
    value(code) {
      const d = this.data;
      return code === 0 ? 0 : d.least * Math.pow(d.most / d.least, (code - 1) / shades);
    }

    // Where on the scale a value lies, from 0 (least) to 1 (most).
    share(value) {
      const d = this.data;
      return d.most > d.least ? Math.log(value / d.least) / Math.log(d.most / d.least) : 1;
    }

    // One pixel a cell, row 0 at the top; where no light reaches, none.
    makeImage() {
      const {columns, rows} = this.data;
      const image = document.createElement('canvas');
      image.width = columns;
      image.height = rows;
      const ctx = image.getContext('2d');
      const pixels = ctx.createImageData(columns, rows);
      this.codes.forEach((code, i) => {
        const [r, g, b] = colour((code - 1) / shades);
        pixels.data.set([r, g, b, code === 0 ? 0 : 255], 4 * i);
      });
      ctx.putImageData(pixels, 0, 0);
      return image;
    }

    // The cell under a point in metres, or null off the grid.
    cellAt(across, up) {
      const {columns, rows, low, high} = this.data;
      const c = Math.floor((across - low[0]) / (high[0] - low[0]) * columns);
      const r = Math.floor((high[1] - up) / (high[1] - low[1]) * rows);
      return c >= 0 && c < columns && r >= 0 && r < rows ? r * columns + c : null;
    }

    at(across, up) {
      const cell = this.cellAt(across, up);
      return cell === null ? null : this.value(this.codes[cell]);
    }

    // The middle of the cells of the brightest shade, in metres.
    brightest() {
      const {columns, rows, low, high} = this.data;
      const top = this.codes.reduce((a, b) => Math.max(a, b), 0);
      let sum = [0, 0];
      let count = 0;
      this.codes.forEach((code, i) => {
        if (code === top) {
          sum = [sum[0] + i % columns + 0.5, sum[1] + Math.floor(i / columns) + 0.5];
          count += 1;
        }
      });
      return [low[0] + sum[0] / count * (high[0] - low[0]) / columns,
              high[1] - sum[1] / count * (high[1] - low[1]) / rows];
    }

    // Under the arena, each cell's colour blending into the next; `toPixels` maps metres
    // to the context's pixels.
    draw(ctx, toPixels) {
      const {low, high} = this.data;
      const [x0, y0] = toPixels(low[0], high[1]);
      const [x1, y1] = toPixels(high[0], low[1]);
      ctx.save();
      ctx.imageSmoothingEnabled = true;
      ctx.globalAlpha = 0.85;
      ctx.drawImage(this.image, x0, y0, x1 - x0, y1 - y0);
      ctx.restore();
    }

    // The scale as a bar from least to most, marked where the sensors' lookup begins and
    // ends (1 reads 4095, 2 reads 0) when they lie on it.
    legend(holder) {
      const d = this.data;
      const box = element('span', {id: 'field-legend'}, holder);
      element('span', {textContent: short(d.least)}, box);
      const bar = element('canvas', {width: 160, height: 14}, box);
      element('span', {textContent: short(d.most)}, box);
      const ctx = bar.getContext('2d');
      for (let x = 0; x < bar.width; x++) {
        ctx.fillStyle = `rgb(${colour(x / (bar.width - 1)).join(',')})`;
        ctx.fillRect(x, 0, 1, bar.height);
      }
      ctx.font = '9px sans-serif';
      ctx.textAlign = 'center';
      ctx.textBaseline = 'middle';
      [1, 2].filter((v) => v > d.least && v < d.most).forEach((v) => {
        const x = Math.round(this.share(v) * (bar.width - 1)) + 0.5;
        ctx.fillStyle = '#fff';
        ctx.fillRect(x - 0.5, 0, 1, bar.height);
        ctx.fillStyle = '#000';
        ctx.fillText(String(v), x + (x < bar.width / 2 ? 6 : -6), bar.height / 2);
      });
      const of = d.of ? ' of ' + d.of : '';
      element('div', {id: 'field-note', textContent:
        `Light field${of}: what a sensor facing each light gets ${d.height.toFixed(4)} m up, ` +
        'log scale, in the lights\' own unit; the sensors read 4095 at 1 and below, 0 at 2 ' +
        'and above.'}, holder);
    }
  }

  function element(tag, props, parent) {
    const e = Object.assign(document.createElement(tag), props);
    parent.appendChild(e);
    return e;
  }

  // The toggle in `holder`, its legend beside it, kept in the address as light=on;
  // onChange(on) hears of each change. Returns set(on).
  pucksim.fieldToggle = function (holder, field, onChange) {
    const label = element('label', {id: 'field-toggle', title: 'the light field (L)'}, holder);
    const box = element('input', {type: 'checkbox', id: 'light-field'}, label);
    label.appendChild(document.createTextNode(' light field'));
    field.legend(holder);
    const show = (on) => {
      box.checked = on;
      holder.classList.toggle('field-on', on);
      onChange(on);
    };
    const set = (on) => {
      pucksim.address.set('light', on ? 'on' : null);
      show(on);
    };
    box.addEventListener('change', () => set(box.checked));
    window.addEventListener('hashchange', () => show(pucksim.address.get('light') === 'on'));
    show(pucksim.address.get('light') === 'on');
    return set;
  };

  pucksim.LightField = LightField;
})(window.pucksim = window.pucksim || {});
