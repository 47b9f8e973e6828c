// What every page does with numbers: a column's range, however long (found by a loop, as
// Math.min(...values) passes every value as an argument, which a long run's column or a
// large sweep's measure is too many for); the last at or before a value, by halves; the
// step of ticks; the colour of brightness.
(function (pucksim) {
  'use strict';

  // [least, most] of the numbers.
  pucksim.extent = function (values) {
    let low = Infinity;
    let high = -Infinity;
    for (const v of values) {
      low = v < low ? v : low;
      high = v > high ? v : high;
    }
    return [low, high];
  };

  // The index of the last of `values` (growing; nulls passed over as later) not after
  // `at`; -1 when even the first is after it. The step at a time, an LED's value at a step.
  pucksim.lastAtOrBefore = function (values, at) {
    let low = 0;
    let high = values.length - 1;
    if (high < 0 || values[0] === null || values[0] > at + 1e-9) {
      return -1;
    }
    while (low < high) {
      const mid = Math.ceil((low + high) / 2);
      if (values[mid] !== null && values[mid] <= at + 1e-9) {
        low = mid;
      } else {
        high = mid - 1;
      }
    }
    return low;
  };

  // The finest step of 1, 2 or 5 times a power of ten at least `least` long: ticks.
  pucksim.tickStep = function (least) {
    const power = Math.pow(10, Math.floor(Math.log10(least)));
    return [1, 2, 5, 10].map((m) => m * power).find((s) => s >= least * (1 - 1e-9));
  };

  // The pages' one colour map, dark where little light reaches to bright yellow at the
  // light (perceptual): f from 0 to 1 as [r, g, b].
  const stops = [[0, [20, 11, 52]], [0.25, [101, 21, 110]], [0.5, [188, 55, 84]],
                 [0.75, [249, 142, 9]], [1, [252, 255, 164]]];
  pucksim.heatColour = function (f) {
    const g = Math.max(0, Math.min(1, f));
    const k = Math.max(1, stops.findIndex(([at]) => at >= g));
    const [a, from] = stops[k - 1];
    const [b, to] = stops[k];
    const t = (g - a) / (b - a);
    return from.map((c, i) => Math.round(c + t * (to[i] - c)));
  };
})(window.pucksim = window.pucksim || {});
