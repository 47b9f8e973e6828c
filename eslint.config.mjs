// The pages' scripts, linted by ./pucksim test: ESLint's recommended rules, each script a
// plain browser script (not a module) that shares the window's pucksim, uPlot and the
// sweep page's sweepTools with the others of its page.
import js from '@eslint/js';
import globals from 'globals';

export default [
  js.configs.recommended,
  {
    files: ['runner/share/*.js', 'web/site/*.js'],
    languageOptions: {
      ecmaVersion: 2022,
      sourceType: 'script',
      globals: {...globals.browser, pucksim: 'readonly', sweepTools: 'readonly', uPlot: 'readonly'},
    },
  },
  // Each page's shared helpers are made here for the page's other scripts.
  {
    files: ['runner/share/sweep_tools.js'],
    rules: {'no-unused-vars': ['error', {varsIgnorePattern: '^sweepTools$'}], 'no-redeclare': 'off'},
  },
  {
    files: ['web/site/worker.js'],
    languageOptions: {globals: {...globals.worker}},
  },
];
