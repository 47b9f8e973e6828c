// The robot's devices on the arena, as devices.csv gives them at a step: the distance
// sensors' rays to what each reading stands for, the ground sensors' spots and the LEDs;
// and their read-out. For the run page's Arena (page_arena.js).
(function (pucksim) {
  'use strict';

  // The distance a reading stands for: its table's linear interpolation undone between the
  // rows whose outputs bracket it (they run one way, down or up). Within two of its noise
  // deviations of the far row's output, or past it, nothing is in range: the far end.
  function distanceOf(table, reading) {
    const last = table[table.length - 1];
    const rising = last[1] > table[0][1];
    const band = 2 * last[2] * last[1];
    if (rising ? reading >= last[1] - band : reading <= last[1] + band) {
      return {distance: last[0], far: true};
    }
    for (let k = 1; k < table.length; k++) {
      const [d0, r0] = table[k - 1];
      const [d1, r1] = table[k];
      if (r0 !== r1 && (reading - r0) * (reading - r1) <= 0) {
        return {distance: d0 + (d1 - d0) * (reading - r0) / (r1 - r0), far: false};
      }
    }
    return {distance: table[0][0], far: false};
  }

  // An LED's value at a step: that of its last change not after it.
  function ledValue(led, step) {
    const k = pucksim.lastAtOrBefore(led.steps, step);
    return k < 0 ? 0 : led.values[k];
  }

  // Lit: an RGB LED in the colour its value 0xRRGGBB gives, another in its own; null: off.
  function ledColour(led, value) {
    if (led.rgb) {
      return value > 0 ? '#' + (Math.round(value) & 0xffffff).toString(16).padStart(6, '0') : null;
    }
    return value >= 1 ? led.colour : null;
  }

  // What the devices show at a step: the rays of the distance sensors that read, with the
  // distance each reading stands for, the ground sensors' readings and the LEDs' colours.
  pucksim.devicesAt = function (devices, step) {
    const rays = [];
    const ground = [];
    devices.sensors.forEach((sensor) => {
      const reading = devices.values[sensor.name][step];
      if (reading === null || reading === undefined) {
        return;
      }
      if (sensor.kind === 'ground') {
        ground.push({sensor, reading});
      } else {
        rays.push({sensor, reading, ...distanceOf(sensor.table, reading)});
      }
    });
    const leds = devices.leds.map((led) => ({led, colour: ledColour(led, ledValue(led, step))}));
    return {rays, ground, leds};
  };

  // The devices' read-out at a step: "ps0 71.2, gs1 855.6; lit led0, led8".
  pucksim.devicesText = function (devices, step) {
    const at = pucksim.devicesAt(devices, step);
    const read = at.rays.concat(at.ground)
      .map((r) => r.sensor.name + ' ' + pucksim.number(r.reading)).join(', ');
    const lit = at.leds.filter((l) => l.colour).map((l) => l.led.name).join(', ');
    return read + (lit ? (read ? '; ' : '') + 'lit ' + lit : '');
  };

  // Under the light sensors: the ground sensors' spots on the floor, shaded white (the
  // table's first output, 1000) to dark (its last, 300), and each distance sensor's ray
  // to the distance its reading stands for, faint where nothing is in range; the
  // readings beside the rays when the robot is drawn large enough to hold them.
  pucksim.drawDevices = function (arena, ctx, across, up, angle, at) {
    const drawn = {rays: [], ground: [], leds: []};
    const scale = arena.view.scale;
    const labelled = arena.scene.robotRadius * scale >= 60;
    at.ground.forEach(({sensor, reading}) => {
      const [white, dark] = [sensor.table[0][1], sensor.table[sensor.table.length - 1][1]];
      const f = Math.max(0, Math.min(1, (reading - dark) / (white - dark)));
      const grey = Math.round(40 + 215 * f);
      const [x, y] = arena.robotPoint(across, up, angle, sensor.at);
      ctx.beginPath();
      ctx.arc(x, y, Math.min(10, Math.max(2, 0.003 * scale)), 0, 2 * Math.PI);
      ctx.fillStyle = `rgb(${grey}, ${grey}, ${grey})`;
      ctx.fill();
      ctx.lineWidth = 0.75;
      ctx.strokeStyle = '#666';
      ctx.stroke();
      drawn.ground.push({name: sensor.name, reading, at: [x, y], grey});
    });
    at.rays.forEach(({sensor, reading, distance, far}) => {
      const from = arena.robotPoint(across, up, angle, sensor.at);
      const to = arena.robotPoint(across, up, angle, [sensor.at[0] + distance * sensor.axis[0],
                                                     sensor.at[1] + distance * sensor.axis[1]]);
      const colour = far ? 'rgba(200, 0, 110, 0.25)' : '#c8006e';
      ctx.beginPath();
      ctx.moveTo(from[0], from[1]);
      ctx.lineTo(to[0], to[1]);
      ctx.lineWidth = 1.5;
      ctx.strokeStyle = colour;
      ctx.stroke();
      if (!far) {
        ctx.beginPath();
        ctx.arc(to[0], to[1], 2, 0, 2 * Math.PI);
        ctx.fillStyle = colour;
        ctx.fill();
      }
      if (labelled) {
        ctx.fillStyle = far ? 'rgba(120, 0, 70, 0.5)' : '#780046';
        ctx.font = '10px sans-serif';
        ctx.textAlign = 'center';
        ctx.textBaseline = 'middle';
        const away = Math.hypot(to[0] - from[0], to[1] - from[1]) || 1;
        ctx.fillText(pucksim.number(reading), to[0] + 12 * (to[0] - from[0]) / away,
                     to[1] + 12 * (to[1] - from[1]) / away);
      }
      drawn.rays.push({name: sensor.name, reading, distance, far, from, to});
    });
    arena.drawnDevices = drawn;
  };

  // Over the rest, the LEDs: small dots where the model has them, dark when off and in
  // their colour, with a glow, when lit.
  pucksim.drawLeds = function (arena, ctx, across, up, angle, leds) {
    const r = Math.min(4, Math.max(1.5, 0.0015 * arena.view.scale));
    leds.forEach(({led, colour}) => {
      const [x, y] = arena.robotPoint(across, up, angle, led.at);
      if (colour) {
        ctx.beginPath();
        ctx.arc(x, y, 2.2 * r, 0, 2 * Math.PI);
        ctx.fillStyle = colour + '59';
        ctx.fill();
      }
      ctx.beginPath();
      ctx.arc(x, y, r, 0, 2 * Math.PI);
      ctx.fillStyle = colour || '#3a3a3a';
      ctx.fill();
      arena.drawnDevices.leds.push({name: led.name, colour, at: [x, y]});
    });
  };
})(window.pucksim = window.pucksim || {});
