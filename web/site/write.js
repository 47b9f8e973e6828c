// The page where a Python controller is written and run: the controller's source and its
// world's text, run in a Web Worker by the interpreter and the lab's library (the same
// `controller` package as ./pucksim run's), its run page drawn beside them. Errors (a
// traceback, a refused world) are shown with their line; a run can be stopped; the
// controller and its world are saved as a project folder that ./pucksim runs as it is,
// and loaded back. Also window.pucksimLab.run, for a look from outside.
(function () {
  'use strict';

  const {Lab, showRunPage, maxDuration, inPageTerms, progressText, drawnText} = window.pucksimLabRuns;
  const python = window.pucksimLabPython;
  const experiments = window.pucksimLabExperiments;

  const $ = (id) => document.getElementById(id);
  const source = $('source');
  const worldInput = $('world');
  const gutter = $('gutter');
  const statusLine = $('status');
  const refusal = $('refusal');
  const frame = $('run-page');
  const stale = $('stale');
  const runButton = $('run');
  const stopButton = $('stop');
  const seedInput = $('seed');
  const durationInput = $('duration');
  const nameLine = $('name');

  // The project as ./pucksim lays it out: PROJECT/worlds/WORLD and
  // PROJECT/controllers/NAME/NAME.py, NAME the controller the world's robot names.
  const project = '/project';
  let worldName = 'my_controller.wbt';

  const controllerField = /(\bcontroller\s+)"([^"]*)"/;
  const controllerOf = (world) => (controllerField.exec(world) || [])[2];
  const goodName = /^[A-Za-z0-9_][A-Za-z0-9_.-]*$/;

  function worldSeed(text) {
    const m = /\brandomSeed\s+(-?\d+)/.exec(text);
    return m ? m[1] : '0';
  }

  // ---- the editor: line numbers, the line an error names ---------------------------

  let errorLine = 0;
  // The lines that ask for a device the library said the robot lacks.
  let warningLines = new Set();

  function drawGutter() {
    const lines = source.value.split('\n').length;
    source.rows = lines + 1;
    const numbers = [];
    for (let i = 1; i <= lines; ++i) {
      const kind = i === errorLine ? 'error' : warningLines.has(i) ? 'warning' : '';
      numbers.push(kind ? `<span class="${kind}">${i}</span>` : String(i));
    }
    gutter.innerHTML = numbers.join('\n');
  }

  // The caret to the start of a line of the source, in view.
  function goToLine(line) {
    const lines = source.value.split('\n');
    const at = lines.slice(0, line - 1).reduce((n, l) => n + l.length + 1, 0);
    source.focus();
    source.setSelectionRange(at, at + (lines[line - 1] || '').length);
    const editor = $('editor');
    const lineHeight = source.scrollHeight / (source.rows || 1);
    editor.scrollTop = Math.max(0, (line - 5) * lineHeight);
  }

  source.addEventListener('input', () => {
    errorLine = 0;
    warningLines = new Set();
    drawGutter();
  });

  // The library names the device a call asked for and the robot lacks, not the script's
  // line: the lines that name it are marked.
  function markMissingDevices(text) {
    warningLines = new Set();
    const lines = source.value.split('\n');
    for (const m of text.matchAll(/wb_robot_get_device\("([^"]*)"\): the robot has no device/g)) {
      lines.forEach((l, i) => {
        if (l.includes(`"${m[1]}"`) || l.includes(`'${m[1]}'`)) {
          warningLines.add(i + 1);
        }
      });
    }
  }
  source.addEventListener('keydown', (event) => {
    if (event.key === 'Tab' && !event.ctrlKey && !event.altKey) {
      event.preventDefault();
      const at = source.selectionStart;
      source.setRangeText('    ', at, source.selectionEnd, 'end');
      drawGutter();
    }
  });
  document.addEventListener('keydown', (event) => {
    if (event.key === 'Enter' && (event.ctrlKey || event.metaKey)) {
      event.preventDefault();
      run();
    }
  });

  // ---- what went wrong, in the student's terms --------------------------------------

  // The script's path in the page's files, as the project folder names it.
  const shownPath = (text, name) => text.split(`${project}/`).join(`${name}/`);

  function showProblem(text, name) {
    const scriptPath = `${project}/controllers/${name}/${name}.py`;
    // A traceback's innermost line of the script, or a syntax error's.
    let line = 0;
    for (const m of text.matchAll(/File "([^"]*)", line (\d+)/g)) {
      if (m[1] === scriptPath) {
        line = Number(m[2]);
      }
    }
    let shown = inPageTerms(shownPath(text, name)).trim();
    const worldAt = /line (\d+), column (\d+)/.exec(text);
    if (!line && worldAt) {
      const row = worldInput.value.split('\n')[Number(worldAt[1]) - 1];
      if (row !== undefined) {
        shown += `\n\n${worldAt[1]} | ${row}\n${' '.repeat(worldAt[1].length + 3 + Number(worldAt[2]) - 1)}^`;
      }
      worldInput.classList.add('refused');
    }
    refusal.textContent = shown;
    refusal.hidden = false;
    markMissingDevices(text);
    errorLine = line;
    $('editor').classList.toggle('refused', line > 0);
    drawGutter();
    if (line) {
      goToLine(line);
    }
  }

  function clearProblem() {
    refusal.hidden = true;
    refusal.textContent = '';
    errorLine = 0;
    warningLines = new Set();
    $('editor').classList.remove('refused');
    worldInput.classList.remove('refused');
    drawGutter();
  }

  const markStale = (why) => window.pucksimLabRuns.markStale(frame, stale, why);
  const clearStale = () => window.pucksimLabRuns.clearStale(frame, stale);

  // ---- runs -------------------------------------------------------------------------

  const lab = new Lab();
  let shownRuns = 0;
  let busy = false;

  // The job of a run, or a refusal in the student's words.
  function jobOf({source: text, world, seed, duration, start, strict, page, project: at, worldName: file}) {
    const name = controllerOf(world);
    if (name === undefined) {
      return {refused: 'the world\'s robot names no controller: give it one, as controller "my_controller"'};
    }
    if (!goodName.test(name)) {
      return {refused: `the robot's controller "${name}" is not a name a folder can have ` +
                       '(letters, digits, _ . and -)'};
    }
    if (duration !== undefined && duration !== '' && !(Number(duration) <= maxDuration)) {
      return {refused: `a run in the lab lasts at most ${maxDuration} s of simulated time ` +
                       `(asked: ${duration} s); ./pucksim run takes longer ones`};
    }
    return {
      language: 'python', name, source: text, world, worldName: file || worldName,
      seed: seed === '' ? undefined : seed, duration: duration === '' ? undefined : duration,
      start, strict, page, project: at || project,
      worldShown: `${name}/worlds/${file || worldName}`,
      controllerShown: `${name}/controllers/${name}/${name}.py`,
    };
  }

  function setRunning(running) {
    busy = running;
    runButton.disabled = false;
    stopButton.disabled = !running;
    statusLine.className = running ? 'running' : '';
  }

  async function run() {
    const job = jobOf({source: source.value, world: worldInput.value, seed: seedInput.value,
                       duration: durationInput.value, strict: $('strict').checked, page: true});
    if (job.refused) {
      showProblem(job.refused, '');
      markStale('this one was refused');
      statusLine.textContent = 'refused';
      return;
    }
    nameLine.textContent = `controllers/${job.name}/${job.name}.py`;
    setRunning(true);
    statusLine.textContent = lab.pythonLoads.length ? 'running' : 'loading Python, then running';
    let result;
    try {
      result = await lab.run(job, (p) => {
        statusLine.textContent = progressText(p, job.duration);
      });
    } catch (e) {
      setRunning(false);
      statusLine.textContent = `the run failed: ${e.message}`;
      markStale('this one failed');
      return;
    }
    if (result.dropped) {
      return;
    }
    if (result.stopped) {
      setRunning(false);
      statusLine.textContent = 'stopped';
      markStale('this one was stopped before its end');
      return;
    }
    const ran = result.ran;
    if (ran.status !== 0) {
      setRunning(false);
      statusLine.textContent = `the controller ended with status ${ran.status}`;
      showProblem(ran.stderr || `status ${ran.status}`, job.name);
      markStale(`this one ended with status ${ran.status}`);
      return;
    }
    if (!result.page || result.page.status !== 0 || !result.page.html) {
      setRunning(false);
      statusLine.textContent = 'the run gave no page';
      showProblem((result.page && result.page.stderr) || 'no page', job.name);
      markStale('this one gave no page');
      return;
    }
    clearProblem();
    // What the controller said on its way (a device it asked for that the robot lacks).
    if (ran.stderr.trim()) {
      refusal.textContent = inPageTerms(shownPath(ran.stderr, job.name)).trim();
      refusal.hidden = false;
      markMissingDevices(ran.stderr);
      drawGutter();
    }
    const drawn = await showRunPage(frame, result.page.html);
    if (!drawn) {
      return;
    }
    clearStale();
    shownRuns++;
    setRunning(false);
    window.pucksimLab.last = {runMs: ran.wallMs, pageMs: result.page.ms, drawMs: drawn.drawMs};
    statusLine.textContent = `run ${ran.wallMs.toFixed(0)} ms, page data ${result.page.ms.toFixed(0)} ms, ` +
                             `drawn ${drawn.drawMs.toFixed(0)} ms` +
                             (result.page.stop ? ` - ${result.page.stop}` : '') + drawnText(ran.seed);
  }

  runButton.addEventListener('click', run);
  stopButton.addEventListener('click', () => lab.stop());

  // ---- where to start, and the project folder ---------------------------------------

  function begin({source: text, world, worldName: file}) {
    source.value = text;
    worldInput.value = world;
    worldName = file;
    seedInput.value = worldSeed(world);
    clearProblem();
    nameLine.textContent = `controllers/${controllerOf(world)}/${controllerOf(world)}.py`;
  }

  const select = $('start-from');
  python.starts.forEach((s, i) => select.add(new Option(s.title, String(i))));
  select.addEventListener('change', () => {
    begin(python.starts[Number(select.value)]);
    run();
  });

  // Another experiment's world (write.html#world=NAME, from its lab page), with the
  // template as its controller.
  function fromAddress() {
    const asked = /(?:^#|&)world=([^&]+)/.exec(location.hash);
    const e = asked && experiments.find((x) => x.controller === decodeURIComponent(asked[1]));
    if (!e) {
      return python.starts[0];
    }
    return {source: python.starts[0].source, world: e.world.replace(controllerField, '$1"my_controller"'),
            worldName: 'my_controller.wbt'};
  }

  $('save').addEventListener('click', () => {
    const name = controllerOf(worldInput.value);
    if (name === undefined || !goodName.test(name)) {
      showProblem(jobOf({world: worldInput.value, source: ''}).refused, '');
      return;
    }
    const encode = (text) => new TextEncoder().encode(text);
    const zip = window.fflate.zipSync({
      [name]: {worlds: {[worldName]: encode(worldInput.value)},
               controllers: {[name]: {[`${name}.py`]: encode(source.value)}}},
    });
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([zip], {type: 'application/zip'}));
    link.download = `${name}.zip`;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 1000);
  });

  // A project folder picked (or its .zip): its world, and the script its robot names.
  async function load(files) {
    const texts = {};
    for (const file of files) {
      const at = file.webkitRelativePath || file.name;
      if (at.endsWith('.zip')) {
        const inside = window.fflate.unzipSync(new Uint8Array(await file.arrayBuffer()));
        for (const [name, bytes] of Object.entries(inside)) {
          texts[name] = new TextDecoder().decode(bytes);
        }
      } else {
        texts[at] = await file.text();
      }
    }
    const worlds = Object.keys(texts).filter((p) => /(^|\/)worlds\/[^/]+\.wbt$/.test(p)).sort();
    for (const w of worlds) {
      const name = controllerOf(texts[w]);
      const root = w.slice(0, w.lastIndexOf('worlds/'));
      const script = `${root}controllers/${name}/${name}.py`;
      if (name !== undefined && texts[script] !== undefined) {
        begin({source: texts[script], world: texts[w], worldName: w.slice(w.lastIndexOf('/') + 1)});
        run();
        return;
      }
    }
    showProblem('the folder holds no worlds/WORLD.wbt whose robot names a controller ' +
                'controllers/NAME/NAME.py beside it', '');
  }
  for (const id of ['load', 'load-zip']) {
    $(id).addEventListener('change', (event) => {
      const files = [...event.target.files];
      load(files).catch((e) => showProblem(`cannot read ${files.map((f) => f.name).join(', ')}: ` +
                                           `${e.message || e} (expected a project folder or its .zip)`, ''));
      event.target.value = '';
    });
  }

  // ---- the automation hook ----------------------------------------------------------

  window.pucksimLab = {
    // Resolves to {files: {"trace.txt", "track.csv", "devices.csv", what the controller
    // wrote}, wallMs, status, stderr}; nothing is drawn. `project` is where the run takes
    // its project to lie (the track's header names the world there).
    async run({source: text, language = 'python', world, seed, duration, start, strict,
               project: at, worldName: file}) {
      if (language !== 'python') {
        throw new Error(`the lab runs Python controllers only, not ${language} (docs/lab.md says why)`);
      }
      const job = jobOf({source: text, world, seed, duration, start, strict, page: false,
                         project: at, worldName: file || `${controllerOf(world)}.wbt`});
      if (job.refused) {
        throw new Error(job.refused);
      }
      const ran = (await hookLab.run(job)).ran;
      return {files: ran.files, wallMs: ran.wallMs, status: ran.status, stderr: ran.stderr};
    },
    last: null,
    get busy() { return busy; },
    get runs() { return shownRuns; },
    // How long each worker took to load the interpreter (ms): the first cold.
    get pythonLoads() { return lab.pythonLoads.concat(hookLab.pythonLoads); },
  };
  const hookLab = new Lab();

  $('duration-bound').textContent = `at most ${maxDuration} s`;
  durationInput.max = String(maxDuration);
  begin(fromAddress());
  lab.prepare('python').then(run);
})();
