// What every page does with a column of numbers, however long: its range, found by a
// loop, as Math.min(...values) passes every value as an argument, which a long run's
// column or a large sweep's measure is too many for.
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
})(window.pucksim = window.pucksim || {});
