// The arena seen from above, for the run page and the comparison page: ticks in metres on
// both axes, the pointer's coordinates, wheel zoom and drag pan (a double-click goes back
// to the whole arena), and one or more tracks, each with its trail, the path still to
// come and its robot at the step on show.
(function (pucksim) {
  'use strict';

  // Room for the tick labels: left of and under the floor.
  const band = {left: 48, bottom: 24};

  function decimalsOf(step) {
    return Math.max(0, -Math.floor(Math.log10(step) + 1e-9));
  }

  // The box round everything the scene and the tracks hold, in metres.
  function bounds(scene, tracks) {
    const low = [Infinity, Infinity];
    const high = [-Infinity, -Infinity];
    const add = (a, u) => {
      if (Number.isFinite(a) && Number.isFinite(u)) {
        low[0] = Math.min(low[0], a);
        low[1] = Math.min(low[1], u);
        high[0] = Math.max(high[0], a);
        high[1] = Math.max(high[1], u);
      }
    };
    scene.walls.concat(scene.blocks).forEach((outline) => outline.forEach((p) => add(p[0], p[1])));
    scene.lights.forEach((p) => add(p[0], p[1]));
    scene.robots.forEach((r) => add(r.at[0], r.at[1]));
    tracks.forEach((t) => {
      for (let i = 0; i < t.across.length; i++) {
        add(t.across[i], t.up[i]);
      }
    });
    return Number.isFinite(low[0]) ? {low, high} : {low: [-0.5, -0.5], high: [0.5, 0.5]};
  }

  // The edge of a shape of colour "#rrggbb": the same, darker.
  function darker(colour) {
    const n = parseInt(colour.slice(1), 16);
    return 'rgb(' + [16, 8, 0].map((shift) => Math.round(0.6 * ((n >> shift) & 255))).join(', ') +
      ')';
  }

  class Arena {
    // tracks: [{across, up, angle, colour, label}]; options.sensors: the light sensors
    // to draw on the first track's robot, options.sensorColour(i, step): a sensor's
    // colour at a step or null for a plain one; options.devices: the devices to draw on
    // it, from devices.csv (null: none); options.camera: the camera's frames, whose field
    // of view is drawn on it (page_camera.js; null: none); options.pointer: where the pointer's
    // coordinates are written; options.names: the world's names of the two axes;
    // options.fieldHolder: where the light field's toggle and legend go, when the scene
    // has one.
    constructor(canvas, scene, tracks, options) {
      this.canvas = canvas;
      this.scene = scene;
      this.tracks = tracks;
      this.options = options;
      this.steps = tracks.map(() => 0);
      this.box = bounds(scene, tracks);
      this.field = scene.lightField && options.fieldHolder
        ? new pucksim.LightField(scene.lightField) : null;
      this.fieldShown = false;
      // The painted floors' pictures (a PNG each), drawn once decoded.
      this.floors = (scene.floors || []).map((data) => {
        const floor = {data, image: new Image(), ready: false};
        floor.image.onload = () => {
          floor.ready = true;
          this.changed();
        };
        floor.image.src = data.png;
        return floor;
      });
      this.listen();
      this.resize();
      if (this.field) {
        this.setField = pucksim.fieldToggle(options.fieldHolder, this.field,
                                            (on) => this.showField(on));
      }
    }

    // The keys of the arena's own, for the list of keys: L the light field.
    keys() {
      return this.field ? [{key: 'l', label: 'L', what: 'the light field on or off',
                            act: () => this.setField(!this.fieldShown)}] : [];
    }

    showField(on) {
      this.fieldShown = on;
      this.changed();
    }

    // The canvas at its size on the page, in device pixels; the view fitted anew, unless
    // the user zoomed or panned it, which is kept about its centre.
    resize() {
      const ratio = window.devicePixelRatio || 1;
      const width = Math.max(100, this.canvas.clientWidth);
      const height = Math.max(100, this.canvas.clientHeight);
      this.canvas.width = Math.round(width * ratio);
      this.canvas.height = Math.round(height * ratio);
      this.ratio = ratio;
      this.size = [width, height];
      if (this.moved) {
        this.changed();
      } else {
        this.home();
      }
    }

    // The whole arena in view.
    home() {
      this.moved = false;
      const {low, high} = this.box;
      const margin = 0.05;
      const inner = this.inner();
      const scale = Math.min(inner.width / (high[0] - low[0] + 2 * margin),
                             inner.height / (high[1] - low[1] + 2 * margin));
      this.view = {centre: [(low[0] + high[0]) / 2, (low[1] + high[1]) / 2], scale};
      this.changed();
    }

    // Where the floor is drawn: the canvas less the bands of the tick labels (CSS pixels).
    inner() {
      return {left: band.left, top: 0, width: this.size[0] - band.left,
              height: this.size[1] - band.bottom};
    }

    // A point in metres as CSS pixels of the canvas, and back.
    toPixels(across, up) {
      const inner = this.inner();
      return [inner.left + inner.width / 2 + (across - this.view.centre[0]) * this.view.scale,
              inner.top + inner.height / 2 - (up - this.view.centre[1]) * this.view.scale];
    }

    toMetres(x, y) {
      const inner = this.inner();
      return [this.view.centre[0] + (x - inner.left - inner.width / 2) / this.view.scale,
              this.view.centre[1] - (y - inner.top - inner.height / 2) / this.view.scale];
    }

    // The view changed: what depends on it is made again before the next drawing.
    changed() {
      this.backdrop = null;
      this.kept = null;
      this.draw();
    }

    zoom(factor, x, y) {
      this.moved = true;
      const before = this.toMetres(x, y);
      this.view.scale = Math.min(1e5, Math.max(5, this.view.scale * factor));
      const after = this.toMetres(x, y);
      this.view.centre = [this.view.centre[0] + before[0] - after[0],
                          this.view.centre[1] + before[1] - after[1]];
      this.changed();
    }

    pan(dx, dy) {
      this.moved = true;
      this.view.centre = [this.view.centre[0] - dx / this.view.scale,
                          this.view.centre[1] + dy / this.view.scale];
      this.changed();
    }

    listen() {
      const c = this.canvas;
      const local = (e) => {
        const r = c.getBoundingClientRect();
        return [e.clientX - r.left, e.clientY - r.top];
      };
      c.addEventListener('wheel', (e) => {
        e.preventDefault();
        const [x, y] = local(e);
        this.zoom(Math.pow(1.2, -e.deltaY / 100), x, y);
      }, {passive: false});
      let dragged = null;
      c.addEventListener('mousedown', (e) => { dragged = local(e); e.preventDefault(); });
      window.addEventListener('mouseup', () => { dragged = null; });
      c.addEventListener('mousemove', (e) => {
        const at = local(e);
        if (dragged) {
          this.pan(at[0] - dragged[0], at[1] - dragged[1]);
          dragged = at;
        }
        this.showPointer(at);
      });
      c.addEventListener('mouseleave', () => this.showPointer(null));
      c.addEventListener('dblclick', () => this.home());
    }

    // The pointer's coordinates in the world's names, "x 0.123 m, y -0.456 m".
    showPointer(at) {
      const out = this.options.pointer;
      if (!out) {
        return;
      }
      if (!at || at[0] < band.left || at[1] > this.size[1] - band.bottom) {
        out.textContent = 'pointer: off the floor';
        return;
      }
      const [across, up] = this.toMetres(at[0], at[1]);
      const light = this.fieldShown ? this.field.at(across, up) : null;
      out.textContent = 'pointer ' + this.options.names.map(([name, axis]) =>
        name + ' ' + (axis === 'across' ? across : up).toFixed(3) + ' m').join(', ') +
        (light === null ? '' : ', light ' + pucksim.number(Number(light.toPrecision(3))));
    }

    // Shows track i at its step `steps[i]`.
    setSteps(steps) {
      this.steps = steps;
      this.draw();
    }

    draw() {
      const ctx = this.canvas.getContext('2d');
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      if (!this.backdrop) {
        this.backdrop = this.drawBackdrop();
      }
      ctx.drawImage(this.backdrop, 0, 0);
      ctx.setTransform(this.ratio, 0, 0, this.ratio, 0, 0);
      this.clipToFloor(ctx);
      this.tracks.forEach((t, i) => this.drawTrail(ctx, t, i));
      this.tracks.forEach((t, i) => this.drawRobotOf(ctx, t, i));
      ctx.restore();
    }

    clipToFloor(ctx) {
      const inner = this.inner();
      ctx.save();
      ctx.beginPath();
      ctx.rect(inner.left, inner.top, inner.width, inner.height);
      ctx.clip();
    }

    // What does not move with the step: the grid and ticks, walls, boxes, lights, other
    // robots and each track's whole path, faint; drawn once per view.
    drawBackdrop() {
      const b = document.createElement('canvas');
      b.width = this.canvas.width;
      b.height = this.canvas.height;
      const ctx = b.getContext('2d');
      ctx.setTransform(this.ratio, 0, 0, this.ratio, 0, 0);
      ctx.fillStyle = '#ffffff';
      ctx.fillRect(0, 0, this.size[0], this.size[1]);
      this.clipToFloor(ctx);
      if (this.fieldShown) {
        this.field.draw(ctx, (a, u) => this.toPixels(a, u));
      }
      this.drawGrid(ctx);
      this.drawScene(ctx);
      this.tracks.forEach((t, i) => {
        this.pathThrough(ctx, t, i, this.tracks[i].across.length - 1);
        ctx.lineWidth = 1;
        ctx.strokeStyle = this.faint(t.colour);
        ctx.stroke();
      });
      ctx.restore();
      this.drawTicks(ctx);
      return b;
    }

    faint(colour) {
      return colour.length === 7 ? colour + '40' : colour;
    }

    // The tick steps across and up: labels at least 70 px apart.
    ticks() {
      const step = pucksim.tickStep(70 / this.view.scale);
      const [left, top] = this.toMetres(band.left, 0);
      const [right, bottom] = this.toMetres(this.size[0], this.size[1] - band.bottom);
      const range = (lo, hi) => {
        const values = [];
        for (let k = Math.ceil(lo / step - 1e-9); k * step <= hi + 1e-9 * step; k++) {
          values.push(k * step);
        }
        return values;
      };
      return {step, across: range(left, right), up: range(bottom, top)};
    }

    drawGrid(ctx) {
      const t = this.ticks();
      ctx.lineWidth = 1;
      ctx.strokeStyle = '#e6e6e6';
      ctx.beginPath();
      t.across.forEach((v) => {
        const [x] = this.toPixels(v, 0);
        ctx.moveTo(Math.round(x) + 0.5, 0);
        ctx.lineTo(Math.round(x) + 0.5, this.size[1]);
      });
      t.up.forEach((v) => {
        const [, y] = this.toPixels(0, v);
        ctx.moveTo(0, Math.round(y) + 0.5);
        ctx.lineTo(this.size[0], Math.round(y) + 0.5);
      });
      ctx.stroke();
    }

    // Tick labels in metres under and left of the floor, and the axes' names.
    drawTicks(ctx) {
      const t = this.ticks();
      const decimals = decimalsOf(t.step);
      const inner = this.inner();
      ctx.fillStyle = '#444';
      ctx.font = '11px sans-serif';
      ctx.textBaseline = 'top';
      ctx.textAlign = 'center';
      t.across.forEach((v) => {
        ctx.fillText(v.toFixed(decimals), this.toPixels(v, 0)[0], inner.height + 4);
      });
      ctx.textAlign = 'right';
      ctx.textBaseline = 'middle';
      t.up.forEach((v) => ctx.fillText(v.toFixed(decimals), band.left - 6, this.toPixels(0, v)[1]));
      ctx.strokeStyle = '#999';
      ctx.strokeRect(inner.left + 0.5, 0.5, inner.width - 1, inner.height);
      ctx.textAlign = 'left';
      ctx.textBaseline = 'bottom';
      ctx.fillText(this.scene.upLabel + ' ↑', 2, 12);
      ctx.fillText(this.scene.acrossLabel + ' →', 2, this.size[1] - 1);
    }

    outline(ctx, points) {
      ctx.beginPath();
      points.forEach((p, i) => {
        const [x, y] = this.toPixels(p[0], p[1]);
        if (i === 0) {
          ctx.moveTo(x, y);
        } else {
          ctx.lineTo(x, y);
        }
      });
    }

    drawScene(ctx) {
      ctx.lineJoin = 'round';
      // The floors' looks would dull the light field's colours: a tint, and over it the
      // pictures of the floors the world paints.
      if (!this.fieldShown) {
        this.scene.walls.forEach((wall) => {
          this.outline(ctx, wall);
          ctx.fillStyle = 'rgba(236, 228, 208, 0.35)';
          ctx.fill();
        });
        this.drawFloors(ctx);
      }
      this.scene.walls.forEach((wall) => {
        this.outline(ctx, wall);
        ctx.lineWidth = 4;
        ctx.strokeStyle = '#333';
        ctx.stroke();
      });
      (this.scene.paintedWalls || []).forEach((wall) => {
        this.outline(ctx, wall.outline);
        ctx.fillStyle = wall.colour;
        ctx.fill();
        ctx.lineWidth = 1;
        ctx.strokeStyle = '#333';
        ctx.stroke();
      });
      const colours = this.scene.blockColours || [];
      this.scene.blocks.forEach((block, i) => {
        this.outline(ctx, block);
        ctx.fillStyle = colours[i] || '#b88a4d';
        ctx.fill();
        ctx.lineWidth = 1;
        ctx.strokeStyle = darker(colours[i] || '#b88a4d');
        ctx.stroke();
      });
      this.scene.lights.forEach((p) => this.drawLight(ctx, p));
      this.scene.robots.forEach((r) => {
        this.drawBody(ctx, r.at[0], r.at[1], r.angle, '#777', '#ddd');
        const [x, y] = this.toPixels(r.at[0], r.at[1]);
        ctx.fillStyle = '#555';
        ctx.font = '12px sans-serif';
        ctx.textAlign = 'left';
        ctx.textBaseline = 'alphabetic';
        ctx.fillText(r.name, x + 14, y + 18);
      });
    }

    // Each picture's pixels as they are, not blurred: the colour a sensor over one reads.
    drawFloors(ctx) {
      this.floors.filter((f) => f.ready).forEach(({data, image}) => {
        const [left, top] = this.toPixels(data.low[0], data.high[1]);
        const [right, bottom] = this.toPixels(data.high[0], data.low[1]);
        ctx.save();
        ctx.imageSmoothingEnabled = false;
        ctx.drawImage(image, left, top, right - left, bottom - top);
        ctx.restore();
      });
    }

    drawLight(ctx, p) {
      const [x, y] = this.toPixels(p[0], p[1]);
      const glow = ctx.createRadialGradient(x, y, 0, x, y, 40);
      glow.addColorStop(0, 'rgba(255, 210, 0, 0.55)');
      glow.addColorStop(1, 'rgba(255, 210, 0, 0)');
      ctx.fillStyle = glow;
      ctx.fillRect(x - 40, y - 40, 80, 80);
      ctx.fillStyle = '#e6b800';
      ctx.font = '26px sans-serif';
      ctx.textAlign = 'center';
      ctx.textBaseline = 'middle';
      ctx.fillText('★', x, y);
    }

    // The points of track i worth drawing at this view: each at least half a pixel from
    // the one before, so an hour at rest costs no more than a minute of it.
    keptPoints(t, i) {
      this.kept = this.kept || [];
      if (!this.kept[i]) {
        const kept = [];
        let last = null;
        for (let k = 0; k < t.across.length; k++) {
          const p = this.toPixels(t.across[k], t.up[k]);
          if (!last || Math.abs(p[0] - last[0]) + Math.abs(p[1] - last[1]) >= 0.5) {
            kept.push(k);
            last = p;
          }
        }
        this.kept[i] = Int32Array.from(kept);
      }
      return this.kept[i];
    }

    // The path of track i from its start to step `to`.
    pathThrough(ctx, t, i, to) {
      const kept = this.keptPoints(t, i);
      ctx.beginPath();
      let first = true;
      for (let n = 0; n < kept.length && kept[n] <= to; n++) {
        const [x, y] = this.toPixels(t.across[kept[n]], t.up[kept[n]]);
        if (first) {
          ctx.moveTo(x, y);
          first = false;
        } else {
          ctx.lineTo(x, y);
        }
      }
      if (to >= 0 && to < t.across.length) {
        const [x, y] = this.toPixels(t.across[to], t.up[to]);
        ctx[first ? 'moveTo' : 'lineTo'](x, y);
      }
    }

    drawTrail(ctx, t, i) {
      if (t.across.length === 0) {
        return;
      }
      this.pathThrough(ctx, t, i, this.steps[i]);
      ctx.lineWidth = 2;
      ctx.strokeStyle = t.colour;
      ctx.stroke();
    }

    drawRobotOf(ctx, t, i) {
      const s = this.steps[i];
      if (t.across.length === 0) {
        return;
      }
      if (this.tracks.length === 1) {
        this.drawBody(ctx, t.across[0], t.up[0], t.angle[0], 'rgba(0, 150, 0, 0.5)',
                      'rgba(0, 150, 0, 0.08)');
      }
      this.drawBody(ctx, t.across[s], t.up[s], t.angle[s], this.tracks.length === 1 ? '#c00000'
                    : t.colour, 'rgba(255, 255, 255, 0.85)');
      const devices = i === 0 && this.options.devices
        ? pucksim.devicesAt(this.options.devices, s) : null;
      if (devices) {
        pucksim.drawDevices(this, ctx, t.across[s], t.up[s], t.angle[s], devices);
      }
      if (i === 0 && this.options.camera) {
        pucksim.drawCameraField(this, ctx, t.across[s], t.up[s], t.angle[s], this.options.camera, s);
      }
      if (i === 0 && this.options.sensors) {
        this.drawSensors(ctx, t.across[s], t.up[s], t.angle[s], s);
      }
      if (devices) {
        pucksim.drawLeds(this, ctx, t.across[s], t.up[s], t.angle[s], devices.leds);
      }
    }

    // A point of the robot's frame (x forward, y left) in CSS pixels, the robot at
    // (across, up) turned by `angle` in the picture.
    robotPoint(across, up, angle, v) {
      const c = Math.cos(angle);
      const s = Math.sin(angle);
      return this.toPixels(across + v[0] * c - v[1] * s, up + v[0] * s + v[1] * c);
    }

    drawBody(ctx, across, up, angle, colour, fill) {
      const [x, y] = this.toPixels(across, up);
      const r = this.scene.robotRadius * this.view.scale;
      ctx.beginPath();
      ctx.arc(x, y, r, 0, 2 * Math.PI);
      ctx.fillStyle = fill;
      ctx.fill();
      ctx.lineWidth = 2;
      ctx.strokeStyle = colour;
      ctx.stroke();
      ctx.beginPath();
      ctx.moveTo(x, y);
      ctx.lineTo(x + 1.5 * r * Math.cos(angle), y - 1.5 * r * Math.sin(angle));
      ctx.stroke();
    }

    // Each light sensor a short ray along its axis from where it sits on the body: in the
    // robot's frame x forward, y to its left, turned by the robot's angle in the picture.
    drawSensors(ctx, across, up, angle, step) {
      const c = Math.cos(angle);
      const s = Math.sin(angle);
      const turn = (v) => [v[0] * c - v[1] * s, v[0] * s + v[1] * c];
      this.options.sensors.forEach((sensor, i) => {
        const at = turn(sensor.at);
        const axis = turn(sensor.axis);
        const from = [across + at[0], up + at[1]];
        const ray = 0.03;
        const [x0, y0] = this.toPixels(from[0], from[1]);
        const [x1, y1] = this.toPixels(from[0] + ray * axis[0], from[1] + ray * axis[1]);
        const colour = this.options.sensorColour(i, step);
        ctx.beginPath();
        ctx.moveTo(x0, y0);
        ctx.lineTo(x1, y1);
        ctx.lineWidth = colour ? 3 : 1;
        ctx.strokeStyle = colour || '#888';
        ctx.stroke();
      });
    }

    // For a look from outside: the view, and where a point in metres is drawn.
    state() {
      return {centre: this.view.centre.slice(), scale: this.view.scale, size: this.size.slice(),
              field: this.fieldShown, devices: this.drawnDevices || null,
              floorsDrawn: this.floors.filter((f) => f.ready).length};
    }
  }

  pucksim.Arena = Arena;
})(window.pucksim = window.pucksim || {});
