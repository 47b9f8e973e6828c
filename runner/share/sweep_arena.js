// The sweep page's arena: a world seen from above with the starts of the runs shown, each
// an arrow along its heading coloured as the page asks, the paths of the runs asked for,
// and the walls, boxes and lights over them, so that no start hides the light.
(function (pucksim) {
  'use strict';

  const {picture, el, tickStep, extent} = sweepTools;

  // The grid, its numbers and the axes' names, upright: world y is drawn at -y.
  function drawAxes(svg, world, box, font, px) {
    const step = tickStep(px);
    const decimals = step >= 1 ? 0 : step >= 0.1 && step !== 0.25 ? 1 : 2;
    const axes = el('g', {class: 'axes', 'font-size': font}, svg);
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

  function bounds(world, runs) {
    const points = [];
    world.walls.forEach((w) => points.push(...w));
    world.blocks.forEach((b) => points.push(...b));
    points.push(...world.lights, ...world.robots.map((r) => r.at));
    runs.forEach((r) => {
      const p = picture(r, world.frame);
      points.push([p.x, p.y]);
    });
    if (!points.length) {
      points.push([-0.5, -0.5], [0.5, 0.5]);
    }
    const pad = 0.05;
    const [x0, x1] = extent(points.map((p) => p[0]));
    const [y0, y1] = extent(points.map((p) => p[1]));
    return {x0: x0 - pad, x1: x1 + pad, y0: y0 - pad, y1: y1 + pad};
  }

  // The runs of each start of `runs`, a start being its place and heading.
  function startsOf(runs) {
    const starts = new Map();
    for (const r of runs) {
      const key = [r.start_x_m, r.start_y_m, r.start_z_m, r.start_heading_rad].join();
      if (!starts.has(key)) {
        starts.set(key, []);
      }
      starts.get(key).push(r);
    }
    return [...starts.values()];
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

  // Beyond some thousands the picture is a tangle and the browser slows.
  const mostPaths = 2000;

  class SweepArena {
    // `on.choose(group)` for a start clicked, `on.tip(group)` for the text under the
    // pointer over one.
    constructor(svg, tip, on) {
      this.svg = svg;
      this.tip = tip;
      this.on = on;
      this.groups = [];
      // One listener for every start, however many: each mark names its group.
      const groupOf = (e) => {
        const mark = e.target.closest && e.target.closest('.start');
        return mark ? this.groups[Number(mark.dataset.group)] : null;
      };
      svg.addEventListener('click', (e) => {
        const group = groupOf(e);
        if (group) {
          on.choose(group);
        }
      }, true);
      svg.addEventListener('mouseover', (e) => {
        const group = groupOf(e);
        if (group) {
          tip.textContent = on.tip(group);
          tip.style.display = 'block';
          this.placeTip(e);
        }
      });
      svg.addEventListener('mousemove', (e) => {
        if (tip.style.display === 'block') {
          this.placeTip(e);
        }
      });
      svg.addEventListener('mouseout', (e) => {
        if (groupOf(e) && !(e.relatedTarget && groupOf({target: e.relatedTarget}))) {
          tip.style.display = 'none';
        }
      });
    }

    placeTip(e) {
      const gap = 14;
      const {tip} = this;
      const left = e.clientX + gap + tip.offsetWidth > innerWidth ? e.clientX - gap - tip.offsetWidth
                                                                  : e.clientX + gap;
      const top = e.clientY + gap + tip.offsetHeight > innerHeight
                    ? e.clientY - gap - tip.offsetHeight : e.clientY + gap;
      tip.style.left = Math.max(0, left) + 'px';
      tip.style.top = Math.max(0, top) + 'px';
    }

    // `view`: the world, its runs shown, the colour of a start (`startColour(group)`) and
    // of a run's path (`pathColour(run)`), the run chosen, the runs ticked and their
    // colours, whether every path is drawn. Returns how many paths were left out.
    draw(view) {
      const {svg} = this;
      const {world, runs} = view;
      svg.replaceChildren();
      const box = bounds(world, runs);
      // Pixels per metre: the floor as wide as the box allows, no taller than leaves the
      // choices above and the command below in the window; the text a fixed size besides.
      const fontPx = 12;
      // Room below for the run chosen and its command, some 150 px; in a window too narrow
      // for the table beside it, for the table's first rows too.
      const above = svg.getBoundingClientRect().top - svg.parentElement.getBoundingClientRect().top;
      const below = matchMedia('(max-width: 1000px)').matches ? 400 : 150;
      const maxHeight = Math.max(240, innerHeight - above - below);
      const px = Math.min((svg.clientWidth - 5.8 * fontPx) / (box.x1 - box.x0),
                          (maxHeight - 4.2 * fontPx) / (box.y1 - box.y0));
      const font = fontPx / px;
      const border = svg.getBoundingClientRect().width - svg.clientWidth;
      svg.style.height = `${Math.ceil(px * (box.y1 - box.y0) + 4.2 * fontPx) + border}px`;
      svg.setAttribute('viewBox', `${box.x0 - font * 4.8} ${-box.y1 - font} ` +
                       `${box.x1 - box.x0 + font * 5.8} ${box.y1 - box.y0 + font * 4.2}`);
      const defs = el('defs', {}, svg);
      const glow = el('radialGradient', {id: 'glow'}, defs);
      el('stop', {offset: 0, 'stop-color': 'rgb(255, 210, 0)', 'stop-opacity': 0.6}, glow);
      el('stop', {offset: 1, 'stop-color': 'rgb(255, 210, 0)', 'stop-opacity': 0}, glow);
      drawAxes(svg, world, box, font, px);
      const g = el('g', {transform: 'scale(1,-1)'}, svg);
      const outline = (points) => points.map((p) => p.join(',')).join(' ');
      world.walls.forEach((w) => el('polygon', {points: outline(w), class: 'ground'}, g));
      const size = 5 / px;
      const left = this.drawPaths(g, view, size);
      this.groups = startsOf(runs);
      this.groups.forEach((group, k) => {
        const p = picture(group[0], world.frame);
        const fill = view.startColour(group);
        const chosen = group.includes(view.selected);
        const mark = el('g', {class: 'start' + (chosen ? ' selected' : ''), 'data-group': k}, g);
        el('line', {x1: p.x, y1: p.y, x2: p.x + p.dx * size * 2.2, y2: p.y + p.dy * size * 2.2,
                    stroke: fill, 'stroke-width': 2}, mark);
        el('circle', {cx: p.x, cy: p.y, r: size, fill}, mark);
        if (chosen) {
          el('circle', {cx: p.x, cy: p.y, r: size * 1.9, class: 'ring'}, mark);
        }
      });
      // Over the starts: what they are drawn among.
      world.walls.forEach((w) => el('polygon', {points: outline(w), class: 'floor'}, g));
      world.blocks.forEach((b) => el('polygon', {points: outline(b), class: 'box'}, g));
      world.robots.forEach((r) => el('circle', {cx: r.at[0], cy: r.at[1], r: world.robotRadius,
                                                 class: 'robot'}, g));
      world.lights.forEach((at) => drawLight(g, at, px));
      return left;
    }

    // Every run's path when asked, coloured as its start is; the ticked runs' in their
    // colours, the chosen run's last, in red.
    drawPaths(g, view, size) {
      const {runs, world, selected, ticked} = view;
      const every = runs.filter((r) => r.path && !ticked.includes(r) && r !== selected);
      if (view.everyPath) {
        every.slice(0, mostPaths)
            .forEach((r) => drawPath(g, r, world, size * 0.6, 'path every', view.pathColour(r)));
      }
      ticked.forEach((r, k) => {
        if (r.path && runs.includes(r) && r !== selected) {
          drawPath(g, r, world, size, 'path ticked', view.tickColour(k));
        }
      });
      if (selected && selected.path && runs.includes(selected)) {
        drawPath(g, selected, world, size, 'path chosen', '#d00');
      }
      return view.everyPath ? Math.max(0, every.length - mostPaths) : 0;
    }
  }

  SweepArena.mostPaths = mostPaths;
  pucksim.SweepArena = SweepArena;
})(window.pucksim = window.pucksim || {});
