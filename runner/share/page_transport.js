// The time controls of the run page and the comparison page: play and pause, a step back
// and on, a speed, a time to go to, the slider over every step, and the keys that do the
// same wherever the focus is (but in a text field), with a `?` overlay that lists them.
(function (pucksim) {
  'use strict';

  const speeds = [0.25, 0.5, 1, 2, 4, 8, 16, 32, 64, 128, 256];

  const keys = [
    ['Space', 'play or pause'],
    ['← →', 'one step back or on'],
    ['Shift + ← →', 'ten steps back or on'],
    ['Home End', 'the first or the last step'],
    ['?', 'this list (Esc closes it)'],
    ['on the arena', 'wheel: zoom; drag: pan; double-click: the whole arena'],
    ['on a chart', 'wheel: zoom in time; Shift + wheel or wheel on the y axis: zoom the values; ' +
                   'drag: pan; click: go to that step; double-click: the whole chart'],
  ];

  function element(tag, props, parent) {
    const e = Object.assign(document.createElement(tag), props);
    if (parent) {
      parent.appendChild(e);
    }
    return e;
  }

  class Transport {
    // options: lastStep, stepSeconds, timeOf(step) (seconds or null), onStep(step),
    // stepAt(seconds) (the step shown at a time), more: keys of the page's own, each
    // {key (lower case), label, what, act()}.
    constructor(holder, options) {
      this.options = options;
      this.step = 0;
      this.playing = false;
      this.frames = 0;
      this.build(holder);
      this.listen();
    }

    build(holder) {
      const row = element('div', {className: 'transport-row'}, holder);
      this.back = element('button', {type: 'button', id: 'step-back', textContent: '◀',
                                     title: 'one step back (←)'}, row);
      this.play = element('button', {type: 'button', id: 'play', textContent: 'Play',
                                     title: 'play or pause (Space)'}, row);
      this.on = element('button', {type: 'button', id: 'step-on', textContent: '▶',
                                   title: 'one step on (→)'}, row);
      const label = element('label', {textContent: 'speed '}, row);
      this.speed = element('select', {id: 'speed'}, label);
      speeds.forEach((s) => element('option', {value: String(s), textContent: s + ' ×',
                                               selected: s === 4}, this.speed));
      const go = element('label', {textContent: 't = '}, row);
      this.time = element('input', {id: 'go-time', type: 'text', size: 7, title:
                                    'a time in seconds: Enter goes there'}, go);
      go.appendChild(document.createTextNode(' s'));
      element('button', {type: 'button', id: 'help-button', textContent: '?',
                         title: 'the keys (?)'}, row).addEventListener('click', () => this.help());
      this.clock = element('div', {id: 'clock'}, holder);
      this.slider = element('input', {id: 'slider', type: 'range', min: '0', step: '1',
                                      value: '0', max: String(Math.max(0, this.options.lastStep))},
                            holder);
      this.slider.setAttribute('aria-label', 'time');
      this.overlay = this.helpOverlay();
    }

    helpOverlay() {
      const overlay = element('div', {id: 'help', hidden: true}, document.body);
      const box = element('div', {className: 'help-box'}, overlay);
      element('h2', {textContent: 'Keys'}, box);
      const table = element('table', {}, box);
      const more = (this.options.more || []).map((k) => [k.label, k.what]);
      keys.slice(0, -2).concat(more, keys.slice(-2)).forEach(([key, what]) => {
        const row = table.insertRow();
        row.insertCell().textContent = key;
        row.insertCell().textContent = what;
      });
      overlay.addEventListener('click', () => this.help(false));
      return overlay;
    }

    help(show = this.overlay.hidden) {
      this.overlay.hidden = !show;
    }

    listen() {
      this.play.addEventListener('click', () => this.toggle());
      this.back.addEventListener('click', () => this.go(this.step - 1));
      this.on.addEventListener('click', () => this.go(this.step + 1));
      this.slider.addEventListener('input', () => this.go(Number(this.slider.value)));
      this.time.addEventListener('keydown', (e) => {
        if (e.key === 'Enter') {
          this.goToTime(this.time.value);
        }
      });
      document.addEventListener('keydown', (e) => this.key(e));
      // A focused button would take Space as its own click on its release.
      document.addEventListener('keyup', (e) => {
        if (e.key === ' ' && !this.typing(e.target)) {
          e.preventDefault();
        }
      });
    }

    typing(target) {
      return target && (target.tagName === 'TEXTAREA' || target.isContentEditable ||
                        (target.tagName === 'INPUT' &&
                         !['range', 'checkbox', 'button'].includes(target.type)));
    }

    key(e) {
      if (this.typing(e.target) || e.ctrlKey || e.metaKey || e.altKey) {
        return;
      }
      const ten = e.shiftKey ? 10 : 1;
      const actions = {
        ' ': () => this.toggle(),
        ArrowLeft: () => this.go(this.step - ten),
        ArrowRight: () => this.go(this.step + ten),
        Home: () => this.go(0),
        End: () => this.go(this.options.lastStep),
        '?': () => this.help(),
        Escape: () => this.help(false),
      };
      (this.options.more || []).forEach((k) => {
        actions[k.key] = k.act;
        actions[k.key.toUpperCase()] = k.act;
      });
      const action = actions[e.key];
      if (action) {
        e.preventDefault();
        action();
      }
    }

    // Goes to the step shown at `text` seconds; a text that is no time in the run is said.
    goToTime(text) {
      const seconds = Number(String(text).trim());
      const last = this.options.timeOf(this.options.lastStep);
      if (String(text).trim() === '' || !Number.isFinite(seconds) || seconds < 0 ||
          (last !== null && seconds > last + 1e-9)) {
        this.time.setCustomValidity('expected seconds from 0 to ' + (last ?? 0).toFixed(3));
        this.time.reportValidity();
        return;
      }
      this.time.setCustomValidity('');
      this.go(this.options.stepAt(seconds));
    }

    // Shows step s (held within the run); a step chosen by hand pauses the playing.
    go(s, fromPlay = false) {
      if (!fromPlay) {
        this.pause();
      }
      this.step = Math.max(0, Math.min(this.options.lastStep, Math.round(s)));
      this.slider.value = String(this.step);
      const t = this.options.timeOf(this.step);
      this.clock.textContent = (t === null || t === undefined ? '' : 't = ' + t.toFixed(3) +
                                ' s, ') + 'step ' + this.step + ' of ' + this.options.lastStep;
      this.options.onStep(this.step);
    }

    toggle() {
      if (this.playing) {
        this.pause();
      } else {
        this.start();
      }
    }

    start() {
      if (this.step >= this.options.lastStep) {
        this.go(0);
      }
      this.playing = true;
      this.simulated = this.step * this.options.stepSeconds;
      this.lastFrame = null;
      this.play.textContent = 'Pause';
      requestAnimationFrame((now) => this.frame(now));
    }

    pause() {
      this.playing = false;
      this.play.textContent = 'Play';
    }

    frame(now) {
      if (!this.playing) {
        return;
      }
      if (this.lastFrame !== null) {
        this.simulated += (now - this.lastFrame) / 1000 * Number(this.speed.value);
      }
      this.lastFrame = now;
      this.frames += 1;
      const s = Math.floor(this.simulated / this.options.stepSeconds + 1e-9);
      this.go(s, true);
      if (s >= this.options.lastStep) {
        this.pause();
        return;
      }
      requestAnimationFrame((t) => this.frame(t));
    }
  }

  pucksim.Transport = Transport;
})(window.pucksim = window.pucksim || {});
