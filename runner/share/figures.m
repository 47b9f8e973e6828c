1;
% The runner's drawing of plot-script logs and arena scripts, as PNG files.
%
% Sourced into the runner's Octave session before a log: the commands a log draws with
% (figure, subplot, plot, hold, grid, axis, title, xlabel, ylabel, legend, and fill,
% text, daspect and print for the arena script) are replaced by the functions below,
% which record what is drawn. pucksim_print then hands each figure to a gnuplot
% process of its own, at a figure size and in fonts chosen here, and lays it out itself:
% room for titles, tick labels and captions, tick steps that keep the labels of an axis
% apart at its size in pixels, and each key in a corner that no line comes near (or beside
% the plot). Octave's own graphics objects take seconds for the same figures; gnuplot
% draws them in a tenth. Octave still runs the log itself, so what is drawn is what the
% log says.
%
% The runner sets pucksim_units (column name -> unit) to label axes that name a column.

global pucksim_figures pucksim_current pucksim_gnuplot pucksim_commands pucksim_units
pucksim_figures = {};
pucksim_current = 0;
pucksim_gnuplot = struct('pipe', {}, 'script', {});
pucksim_commands = {};
if isempty(pucksim_units)
  pucksim_units = struct();
end

function f = pucksim_new_figure(number)
  f = struct('number', number, 'axes', {{}}, 'current', 0, 'rows', 1, 'cols', 1);
end

function a = pucksim_new_axes(slot)
  a = struct('slot', slot, 'lines', {{}}, 'hold', false, 'grid', false, 'title', '', ...
             'xlabel', '', 'ylabel', '', 'legend', {{}}, 'limits', [], 'equal', false, ...
             'square', false, 'texts', {{}}, 'fills', {{}}, 'colorIndex', 0);
end

% The index of figure `number` in pucksim_figures; 0 when there is none.
function k = pucksim_find_figure(number)
  global pucksim_figures
  k = 0;
  for i = 1:numel(pucksim_figures)
    if pucksim_figures{i}.number == number
      k = i;
    end
  end
end

% The index of the current figure in pucksim_figures, made when there is none.
function k = pucksim_figure_index()
  global pucksim_figures pucksim_current
  k = pucksim_find_figure(pucksim_current);
  if k == 0
    if pucksim_current == 0
      pucksim_current = 1;
    end
    pucksim_figures{end + 1} = pucksim_new_figure(pucksim_current);
    k = numel(pucksim_figures);
  end
end

% The current axes as [figure index, axes index], made when there are none.
function [k, j] = pucksim_axes_index()
  global pucksim_figures
  k = pucksim_figure_index();
  j = pucksim_figures{k}.current;
  if j == 0
    pucksim_figures{k}.axes{1} = pucksim_new_axes([1 1 1]);
    pucksim_figures{k}.current = 1;
    j = 1;
  end
end

function a = pucksim_get_axes()
  global pucksim_figures
  [k, j] = pucksim_axes_index();
  a = pucksim_figures{k}.axes{j};
end

function pucksim_set_axes(a)
  global pucksim_figures
  [k, j] = pucksim_axes_index();
  pucksim_figures{k}.axes{j} = a;
end

function h = figure(varargin)
  global pucksim_figures pucksim_current
  if nargin > 0 && isnumeric(varargin{1})
    pucksim_current = varargin{1};
  else
    numbers = cellfun(@(f) f.number, pucksim_figures);
    pucksim_current = max([0, numbers]) + 1;
  end
  pucksim_figure_index();
  h = pucksim_current;
end

function h = subplot(rows, cols, index)
  global pucksim_figures
  if nargin == 1
    index = mod(rows, 10);
    cols = mod(floor(rows / 10), 10);
    rows = floor(rows / 100);
  end
  k = pucksim_figure_index();
  f = pucksim_figures{k};
  f.rows = max(f.rows, rows);
  f.cols = max(f.cols, cols);
  f.current = 0;
  for j = 1:numel(f.axes)
    if isequal(f.axes{j}.slot, [rows cols index])
      f.current = j;
    end
  end
  if f.current == 0
    f.axes{end + 1} = pucksim_new_axes([rows cols index]);
    f.current = numel(f.axes);
  end
  pucksim_figures{k} = f;
  h = f.current;
end

function yes = pucksim_is_format(text)
  yes = ischar(text) && ~isempty(regexp(text, '^[-:.ox+*sdv^<>ph]*[rgbcmykw]?[-:.ox+*sdv^<>ph]*$', 'once'));
end

function c = pucksim_letter_colour(letter)
  letters = 'rgbcmykw';
  colours = [1 0 0; 0 0.5 0; 0 0 1; 0 0.75 0.75; 0.75 0 0.75; 0.85 0.75 0; 0 0 0; 1 1 1];
  c = colours(letters == letter, :);
end

% A line's style from a format such as 'r', 'k-', 'b--' or 'o'.
function line = pucksim_apply_format(line, format)
  colour = regexp(format, '[rgbcmykw]', 'match', 'once');
  if ~isempty(colour)
    line.color = pucksim_letter_colour(colour);
  end
  style = regexp(format, '--|-\.|-|:', 'match', 'once');
  marker = regexp(format, '[ox+*sdv^<>ph]|\.(?!$)|(?<!-)\.$', 'match', 'once');
  if ~isempty(marker)
    line.marker = marker;
    line.style = 'none';
  end
  if ~isempty(style)
    line.style = style;
  end
end

function h = plot(varargin)
  global pucksim_units
  a = pucksim_get_axes();
  if ~a.hold
    a.lines = {};
    a.colorIndex = 0;
  end
  % The names of the variables plotted, where an argument is one.
  names = repmat({''}, 1, nargin);
  for k = 1:nargin
    try
      text = inputname(k, false);
      if isvarname(text)
        names{k} = text;
      end
    catch
    end
  end
  last = nargin;
  for k = 1:nargin
    if ischar(varargin{k}) && ~pucksim_is_format(varargin{k})
      last = k - 1;
      break;
    end
  end
  properties = varargin(last + 1:end);
  added = {};
  k = 1;
  while k <= last
    x = varargin{k};
    xname = names{k};
    if k + 1 <= last && isnumeric(varargin{k + 1})
      y = varargin{k + 1};
      yname = names{k + 1};
      k = k + 2;
    else
      y = x;
      yname = xname;
      x = 1:numel(y);
      xname = '';
      k = k + 1;
    end
    line = struct('x', x(:), 'y', y(:), 'xname', xname, 'yname', yname, 'color', [], ...
                  'style', '-', 'marker', 'none', 'width', 0.5, 'markersize', 6, ...
                  'markerfacecolor', [], 'stepIndex', isempty(xname) && isequal(x(:), (1:numel(y))'));
    if k <= last && pucksim_is_format(varargin{k})
      line = pucksim_apply_format(line, varargin{k});
      k = k + 1;
    end
    added{end + 1} = line;
  end
  for p = 1:2:numel(properties) - 1
    name = lower(properties{p});
    value = properties{p + 1};
    for i = 1:numel(added)
      switch name
        case 'color'
          added{i}.color = value;
        case 'linewidth'
          added{i}.width = value;
        case 'markersize'
          added{i}.markersize = value;
        case 'markerfacecolor'
          added{i}.markerfacecolor = value;
        case 'markeredgecolor'
          if isempty(added{i}.color)
            added{i}.color = value;
          end
        case 'linestyle'
          added{i}.style = value;
      end
    end
  end
  order = [0 0.447 0.741; 0.85 0.325 0.098; 0.929 0.694 0.125; 0.494 0.184 0.556; ...
           0.466 0.674 0.188; 0.301 0.745 0.933; 0.635 0.078 0.184];
  for i = 1:numel(added)
    if isempty(added{i}.color)
      added{i}.color = order(mod(a.colorIndex, rows(order)) + 1, :);
    end
    a.colorIndex = a.colorIndex + 1;
    a.lines{end + 1} = added{i};
  end
  pucksim_set_axes(a);
  h = numel(a.lines);
end

function hold(varargin)
  a = pucksim_get_axes();
  if nargin == 0
    a.hold = ~a.hold;
  else
    a.hold = strcmpi(varargin{end}, 'on');
  end
  pucksim_set_axes(a);
end

function grid(varargin)
  a = pucksim_get_axes();
  if nargin == 0
    a.grid = ~a.grid;
  elseif ~strcmpi(varargin{end}, 'minor')
    a.grid = strcmpi(varargin{end}, 'on');
  end
  pucksim_set_axes(a);
end

function axis(varargin)
  a = pucksim_get_axes();
  for k = 1:nargin
    value = varargin{k};
    if isnumeric(value) && numel(value) >= 4
      a.limits = value(1:4);
    elseif ischar(value)
      switch value
        case 'equal'
          a.equal = true;
        case 'square'
          a.square = true;
        case {'auto', 'normal'}
          a.limits = [];
          a.equal = false;
          a.square = false;
      end
    end
  end
  pucksim_set_axes(a);
end

function daspect(ratio)
  a = pucksim_get_axes();
  a.equal = all(ratio(1:2) == ratio(1));
  pucksim_set_axes(a);
end

function text = pucksim_text(value)
  if iscell(value)
    text = strjoin(value, "\n");
  else
    text = char(value);
  end
end

function title(text, varargin)
  a = pucksim_get_axes();
  a.title = pucksim_text(text);
  pucksim_set_axes(a);
end

function xlabel(text, varargin)
  a = pucksim_get_axes();
  a.xlabel = pucksim_text(text);
  pucksim_set_axes(a);
end

function ylabel(text, varargin)
  a = pucksim_get_axes();
  a.ylabel = pucksim_text(text);
  pucksim_set_axes(a);
end

function legend(varargin)
  a = pucksim_get_axes();
  names = {};
  for k = 1:nargin
    value = varargin{k};
    if iscell(value)
      names = [names, value(:)'];
    elseif ischar(value) && any(strcmpi(value, {'location', 'orientation'}))
      break;
    elseif ischar(value) && ~any(strcmpi(value, {'show', 'boxon', 'boxoff'}))
      names{end + 1} = value;
    end
  end
  a.legend = names;
  pucksim_set_axes(a);
end

function fill(x, y, colour, varargin)
  a = pucksim_get_axes();
  if ischar(colour)
    colour = pucksim_letter_colour(colour);
  end
  a.fills{end + 1} = struct('x', x(:), 'y', y(:), 'color', colour);
  pucksim_set_axes(a);
end

function text(x, y, words, varargin)
  a = pucksim_get_axes();
  colour = [0 0 0];
  for p = 1:2:numel(varargin) - 1
    if strcmpi(varargin{p}, 'color')
      colour = varargin{p + 1};
    end
  end
  a.texts{end + 1} = struct('x', x, 'y', y, 'text', pucksim_text(words), 'color', colour);
  pucksim_set_axes(a);
end

function close(varargin)
  global pucksim_figures pucksim_current
  pucksim_figures = {};
  pucksim_current = 0;
end

function clf(varargin)
  global pucksim_figures
  k = pucksim_figure_index();
  pucksim_figures{k}.axes = {};
  pucksim_figures{k}.current = 0;
end

function drawnow(varargin)
end

% print(FIGURE, FILE, ..., '-SW,H'): as Octave's, at the size asked for.
function print(number, file, varargin)
  size = [];
  for k = 1:numel(varargin)
    if strncmp(varargin{k}, '-S', 2)
      size = sscanf(varargin{k}(3:end), '%d,%d')';
    end
  end
  pucksim_print(number, file, size);
end

function s = pucksim_quote(text)
  s = strrep(text, '\', '\\');
  s = strrep(s, '"', '\"');
  s = strrep(s, "\n", '\n');
  s = ['"', s, '"'];
end

function s = pucksim_rgb(colour, alpha)
  if nargin < 2
    alpha = 0;
  end
  c = round(255 * min(max(colour(:)', 0), 1));
  s = sprintf('"#%02x%02x%02x%02x"', alpha, c(1), c(2), c(3));
end

function u = pucksim_unit(name)
  global pucksim_units
  u = '';
  if ~isempty(name) && isfield(pucksim_units, name)
    u = pucksim_units.(name);
  end
end

% The one unit the named values share, or ''.
function u = pucksim_shared_unit(names)
  u = '';
  for k = 1:numel(names)
    v = pucksim_unit(names{k});
    if isempty(v) || (~isempty(u) && ~strcmp(u, v))
      u = '';
      return;
    end
    u = v;
  end
end

% A label with the unit of the values it names, where the log gives none.
function label = pucksim_with_unit(label, names, stepIndex)
  names = unique(names(~cellfun(@isempty, names)));
  if isempty(names) && stepIndex && isempty(label)
    label = 'step';
    return;
  end
  unit = pucksim_shared_unit(names);
  if isempty(unit) && isempty(label) && ~isempty(names)
    label = strjoin(names, ', ');
  end
  if isempty(unit) || any(label == '(') || any(label == '=') || any(label == "\n")
    return;
  end
  if isempty(label)
    label = [strjoin(names, ', '), ' (', unit, ')'];
  else
    label = [label, ' (', unit, ')'];
  end
end

% Two lines that run within 1 % of the axes' height of each other hide one another:
% the earlier is drawn wide and pale beneath the later.
function a = pucksim_separate(a)
  for i = 1:numel(a.lines)
    for j = i + 1:numel(a.lines)
      p = a.lines{i};
      q = a.lines{j};
      if numel(p.y) < 2 || ~isequal(size(p.y), size(q.y)) || ~isequal(p.x, q.x) || ...
         ~strcmp(p.marker, 'none')
        continue;
      end
      span = max([p.y; q.y]) - min([p.y; q.y]);
      if span > 0 && max(abs(p.y - q.y)) < 0.01 * span
        a.lines{i}.width = 3;
        a.lines{i}.alpha = 110;
      end
    end
  end
end

function pt = pucksim_point_type(line)
  filled = ~isempty(line.markerfacecolor);
  switch line.marker
    case 'o'
      pt = 6 + filled;
    case '+'
      pt = 1;
    case 'x'
      pt = 2;
    case '*'
      pt = 3;
    case '.'
      pt = 7;
    case 's'
      pt = 4 + filled;
    case 'd'
      pt = 12 + filled;
    case '^'
      pt = 8 + filled;
    case 'v'
      pt = 10 + filled;
    otherwise
      pt = 3;
  end
end

% Sends gnuplot a command, as sprintf(FORMAT, ...) makes it: text of a log's only as an
% argument, never in the format.
function pucksim_send(format, varargin)
  global pucksim_commands
  pucksim_commands{end + 1} = sprintf(format, varargin{:});
end

% Sizes in pixels of what gnuplot draws in the fonts set below (FreeSans, 13 pt for text and
% 15 pt for titles, at 96 dots per inch), as measured in its pictures. gnuplot sizes a key
% and places the axis labels at `char` pixels a character, whatever the letters: no wider
% than any digit or letter but a few (m, w, W, M).
function m = pucksim_metrics()
  m = struct('char', 10, 'line', 17.5, 'titleBand', 29, 'titleLine', 20, 'yticRoom', 18, ...
             'xticBand', 32, 'pad', 6, 'edge', 8, 'keyGap', 12);
  % Up an axis a tick label takes a line, and 0.4 of a line is left between two; along
  % one, four characters. More than 15 steps on an axis are clutter, not detail.
  m.yPitch = 1.4 * m.line;
  m.xGap = 4;
  m.most = 15;
end

% The least step of 1, 2 or 5 times a power of ten that is at least AT.
function step = pucksim_step_from(at)
  e = floor(log10(at));
  for mantissa = [1 2 5 10]
    step = mantissa * 10 ^ e;
    if step >= at * (1 - 1e-9)
      return;
    end
  end
end

% The step after STEP of 1, 2, 5, 10, 20, ...
function step = pucksim_coarser(step)
  step = pucksim_step_from(1.5 * step);
end

% The ticks at every STEP of RANGE: an automatic range widens to the ticks round its data,
% one the log set stays. Their labels have the decimals STEP needs; widest and lastWide are
% the characters of the widest label and of the last.
function t = pucksim_tick_set(range, auto, step)
  if auto
    range = [floor(range(1) / step + 1e-9), ceil(range(2) / step - 1e-9)] * step;
  end
  first = ceil(range(1) / step - 1e-9) * step + 0;
  last = floor(range(2) / step + 1e-9) * step + 0;
  decimals = max(0, -floor(log10(step) + 1e-9));
  ends = {sprintf('%.*f', decimals, first), sprintf('%.*f', decimals, last)};
  t = struct('range', range, 'step', step, 'first', first, 'last', last, 'decimals', decimals, ...
             'widest', max(cellfun(@numel, ends)), 'lastWide', numel(ends{2}));
end

% The finest ticks of an axis at which its labels keep apart: up the axis (VERTICAL) a
% label's line and a gap, along it the widest label and a gap; and at most m.most steps.
% The axis is LENGTH pixels long or, given PERUNIT, as long as its range at that scale.
function t = pucksim_ticks(range, auto, length, vertical, perUnit)
  m = pucksim_metrics();
  if nargin < 5
    perUnit = max(length, 1) / diff(range);
  end
  least = m.yPitch;
  if ~vertical
    least = (1 + m.xGap) * m.char;
  end
  step = pucksim_step_from(least / perUnit);
  for tries = 1:40
    t = pucksim_tick_set(range, auto, step);
    if nargin < 5
      perUnit = max(length, 1) / diff(t.range);
    end
    need = m.yPitch;
    if ~vertical
      need = (t.widest + m.xGap) * m.char;
    end
    if perUnit * step >= need && diff(t.range) / step <= m.most * (1 + 1e-9)
      return;
    end
    step = pucksim_coarser(step);
  end
end

% The range of axis K (1 for x, 2 for y): the one the log set, or else that of what is
% drawn; AUTO when the log set none.
function [range, auto] = pucksim_data_range(a, k)
  auto = isempty(a.limits);
  if ~auto
    range = a.limits(2 * k - 1:2 * k);
    return;
  end
  fields = {'x', 'y'};
  parts = [a.lines, a.fills, a.texts];
  values = cellfun(@(p) p.(fields{k})(:), parts, 'UniformOutput', false);
  values = vertcat(values{:}, zeros(0, 1));
  values = values(isfinite(values));
  if isempty(values)
    range = [0 1];
  elseif min(values) == max(values)
    range = min(values) + [-1 1];
  else
    range = [min(values), max(values)];
  end
end

% The axis labels: the log's, with units where they name columns.
function [xlabel, ylabel] = pucksim_axis_labels(a)
  xnames = cellfun(@(l) l.xname, a.lines, 'UniformOutput', false);
  ynames = cellfun(@(l) l.yname, a.lines, 'UniformOutput', false);
  steps = ~isempty(a.lines) && all(cellfun(@(l) l.stepIndex, a.lines));
  xlabel = pucksim_with_unit(a.xlabel, xnames, steps);
  ylabel = pucksim_with_unit(a.ylabel, ynames, false);
  if ~isempty(a.title) && isempty(a.ylabel) && isempty(pucksim_shared_unit(ynames))
    ylabel = '';  % the title names them already
  end
end

% The key's entries: the log's legend, or else the names of the lines plotted.
function titles = pucksim_titles(a)
  xnames = cellfun(@(l) l.xname, a.lines, 'UniformOutput', false);
  ynames = cellfun(@(l) l.yname, a.lines, 'UniformOutput', false);
  titles = a.legend(1:min(end, numel(a.lines)));
  if isempty(titles) && numel(a.lines) > 1 && numel(unique(ynames)) == numel(a.lines) && ...
     all(~cellfun(@isempty, ynames))
    titles = ynames;
    % A path is named by both its coordinates.
    for k = 1:numel(a.lines)
      if ~isempty(xnames{k}) && ~strcmp(xnames{k}, 'time')
        titles{k} = ['(', xnames{k}, ', ', ynames{k}, ')'];
      end
    end
  end
end

% Room left of the plot box for the y tick labels, and for the y label beyond them.
function room = pucksim_left_room(y, ylabel)
  m = pucksim_metrics();
  room = m.yticRoom + y.widest * m.char + m.pad;
  if ~isempty(ylabel)
    room = room + 4 + m.line * pucksim_lines(ylabel);
  end
end

% Room right of the plot box for the half of the last x tick label that stands out.
function room = pucksim_right_room(x)
  m = pucksim_metrics();
  room = max(30, m.pad + x.lastWide * m.char / 2);
end

% Where axes A go in PANEL ([left bottom width height], pixels of the figure from its
% bottom left): the plot box [left bottom right top], the ranges and ticks, and the room
% round the box for the text gnuplot sets there. LEAST is the least room [left right] to
% leave, so that stacked axes line up and a key fits beside the box.
function L = pucksim_layout(a, panel, least)
  m = pucksim_metrics();
  [L.xlabel, L.ylabel] = pucksim_axis_labels(a);
  L.panel = panel;
  L.top = m.edge + m.line / 2;
  if ~isempty(a.title)
    L.top = m.edge + m.titleBand + m.titleLine * (pucksim_lines(a.title) - 1);
  end
  L.bottom = m.edge + m.xticBand;
  if ~isempty(L.xlabel)
    L.bottom = L.bottom + m.line * pucksim_lines(L.xlabel);
  end
  [xr, xauto] = pucksim_data_range(a, 1);
  [yr, yauto] = pucksim_data_range(a, 2);
  height = max(panel(4) - L.top - L.bottom, 1);
  if a.equal
    L = pucksim_equal_layout(L, xr, xauto, yr, yauto, least, height);
  else
    L.y = pucksim_ticks(yr, yauto, height, true);
    L.left = max(least(1), pucksim_left_room(L.y, L.ylabel));
    guess = pucksim_ticks(xr, xauto, panel(3) - L.left - 30, false);
    L.right = max(least(2), pucksim_right_room(guess));
    L.x = pucksim_ticks(xr, xauto, panel(3) - L.left - L.right, false);
    if a.square
      L = pucksim_square_layout(L, xr, xauto, yr, yauto, height);
    end
  end
  L.box = [panel(1) + L.left, panel(2) + L.bottom, ...
           panel(1) + panel(3) - L.right, panel(2) + panel(4) - L.top];
  L.key = struct('titles', {pucksim_titles(a)}, 'at', [], 'outside', false);
end

% Axes at one scale on both: each axis with the finest ticks whose labels keep apart at
% the scale that fits both ranges, as the ticks widen them, in the room; the box centred.
function L = pucksim_equal_layout(L, xr, xauto, yr, yauto, least, height)
  scale = min(L.panel(3) / diff(xr), height / diff(yr));
  for tries = 1:10
    L.x = pucksim_ticks(xr, xauto, 0, false, scale);
    L.y = pucksim_ticks(yr, yauto, 0, true, scale);
    L.left = max(least(1), pucksim_left_room(L.y, L.ylabel));
    L.right = max(least(2), pucksim_right_room(L.x));
    width = max(L.panel(3) - L.left - L.right, 1);
    fits = min(width / diff(L.x.range), height / diff(L.y.range));
    if fits >= scale * (1 - 1e-9)
      break;
    end
    scale = fits;
  end
  spare = [width - fits * diff(L.x.range), height - fits * diff(L.y.range)] / 2;
  L.left = L.left + spare(1);
  L.right = L.right + spare(1);
  L.bottom = L.bottom + spare(2);
  L.top = L.top + spare(2);
end

% A square box in the room, centred, with the ticks of its sides.
function L = pucksim_square_layout(L, xr, xauto, yr, yauto, height)
  width = max(L.panel(3) - L.left - L.right, 1);
  side = min(width, height);
  L.left = L.left + (width - side) / 2;
  L.right = L.right + (width - side) / 2;
  L.bottom = L.bottom + (height - side) / 2;
  L.top = L.top + (height - side) / 2;
  L.x = pucksim_ticks(xr, xauto, side, false);
  L.y = pucksim_ticks(yr, yauto, side, true);
end

% Points (X, Y) of axes laid out by L, in pixels of the figure.
function [px, py] = pucksim_to_pixels(L, x, y)
  b = L.box;
  px = b(1) + (x(:) - L.x.range(1)) / diff(L.x.range) * (b(3) - b(1));
  py = b(2) + (y(:) - L.y.range(1)) / diff(L.y.range) * (b(4) - b(2));
end

% Whether the line through (X, Y) (broken where a point is not finite) comes into RECT.
function yes = pucksim_path_enters(x, y, rect)
  p = [x(1:end - 1), y(1:end - 1)];
  q = [x(2:end), y(2:end)];
  near = all(isfinite([p, q]), 2) & min(p(:, 1), q(:, 1)) <= rect(3) & ...
         max(p(:, 1), q(:, 1)) >= rect(1) & min(p(:, 2), q(:, 2)) <= rect(4) & ...
         max(p(:, 2), q(:, 2)) >= rect(2);
  p = p(near, :);
  d = q(near, :) - p;
  % A segment whose bounding box meets the rectangle misses it only when all four
  % corners lie on one side of it.
  side = @(cx, cy) d(:, 1) .* (cy - p(:, 2)) - d(:, 2) .* (cx - p(:, 1));
  s = [side(rect(1), rect(2)), side(rect(3), rect(2)), side(rect(3), rect(4)), side(rect(1), rect(4))];
  yes = any(~(all(s > 0, 2) | all(s < 0, 2)));
end

% Whether anything axes A draw comes into RECT ([left bottom right top], pixels of layout L).
function yes = pucksim_enters(a, L, rect)
  m = pucksim_metrics();
  yes = false;
  for i = 1:numel(a.lines)
    line = a.lines{i};
    [x, y] = pucksim_to_pixels(L, line.x, line.y);
    if strcmp(line.marker, 'none')
      yes = pucksim_path_enters(x, y, rect + [-1 -1 1 1] * line.width);
    else
      r = line.markersize * (1 + 0.5 * any(strcmp(line.marker, {'p', 'h'})));
      yes = any(x >= rect(1) - r & x <= rect(3) + r & y >= rect(2) - r & y <= rect(4) + r);
    end
    if yes
      return;
    end
  end
  for i = 1:numel(a.fills)
    [x, y] = pucksim_to_pixels(L, a.fills{i}.x([1:end, 1]), a.fills{i}.y([1:end, 1]));
    yes = yes || pucksim_path_enters(x, y, rect);
  end
  for i = 1:numel(a.texts)
    t = a.texts{i};
    [x, y] = pucksim_to_pixels(L, t.x, t.y);
    yes = yes || (x <= rect(3) && x + numel(t.text) * m.char >= rect(1) && ...
                  y - m.line / 2 <= rect(4) && y + m.line / 2 >= rect(2));
  end
end

% The size [width height] in pixels of a key of TITLES, as gnuplot makes it: the characters
% of the longest, a sample and margins across; a line for each and margins up.
function s = pucksim_key_size(titles)
  m = pucksim_metrics();
  s = [m.char * (max(cellfun(@numel, titles)) + 5.7), m.line * (numel(titles) + 0.6)];
end

% The key of layout L (its top right corner, pixels) in the first corner inside the box
% of top right, top left, bottom right and bottom left that nothing drawn comes near;
% else, or when BESIDE, beside the box at its top (then key.outside).
function L = pucksim_place_key(a, L, beside)
  m = pucksim_metrics();
  L.key.at = [];
  L.key.outside = false;
  if isempty(L.key.titles)
    return;
  end
  s = pucksim_key_size(L.key.titles);
  inner = L.box + [1 1 -1 -1] * m.pad;
  corners = [inner(3), inner(4); inner(1) + s(1), inner(4); ...
             inner(3), inner(2) + s(2); inner(1) + s(1), inner(2) + s(2)];
  for c = 1:4
    around = [corners(c, :) - s, corners(c, :)] + [-1 -1 1 1] * 4;
    if ~beside && ~pucksim_enters(a, L, around)
      L.key.at = corners(c, :);
      return;
    end
  end
  L.key.outside = true;
  L.key.at = [L.box(3) + m.keyGap + s(1), L.box(4)];
end

% The room right of the box that a key beside it takes.
function room = pucksim_key_room(L)
  m = pucksim_metrics();
  room = 0;
  if ~isempty(L.key.titles)
    room = m.keyGap + pucksim_key_size(L.key.titles)(1) + m.pad;
  end
end

% The panel of axes A in pixels [left bottom width height] in a picture of SIZE whose
% lowest panels hold EXTRA lines of caption more, and the column of panels it lines up
% with (-J, its own, where it is not stacked).
function [panel, column] = pucksim_panel(a, size, extra, j)
  top = 1 - 10 / size(2);
  bottomRoom = 22 * extra / size(2);
  rows = a.slot(1);
  cols = a.slot(2);
  row = ceil(a.slot(3) / cols);
  col = mod(a.slot(3) - 1, cols) + 1;
  height = (top - bottomRoom) / rows;
  bottom = top - row * height;
  if row == rows
    bottom = bottom - bottomRoom;
    height = height + bottomRoom;
  end
  panel = [(col - 1) / cols, bottom, 1 / cols, height] .* size([1 2 1 2]);
  column = -j;
  if rows > 1 && ~a.equal
    column = 1000 * cols + col;
  end
end

% The layouts of AXES in their PANELS, each leaving the room LEAST(j, :) and its key
% BESIDE(j) its box or not.
function layouts = pucksim_lay_out_axes(axes, panels, least, beside)
  layouts = cell(1, numel(axes));
  for j = 1:numel(axes)
    L = pucksim_layout(axes{j}, panels{j}, least(j, :));
    layouts{j} = pucksim_place_key(axes{j}, L, beside(j));
  end
end

% The layouts of the axes of figure F in a picture of SIZE: stacked axes of a column
% leave the same room left and right, so that their boxes line up; where a key of the
% column finds no free corner, the keys of all go beside their boxes.
function layouts = pucksim_lay_out(f, size, extra)
  n = numel(f.axes);
  panels = cell(1, n);
  column = zeros(1, n);
  for j = 1:n
    [panels{j}, column(j)] = pucksim_panel(f.axes{j}, size, extra, j);
  end
  least = zeros(n, 2);
  beside = false(1, n);
  layouts = pucksim_lay_out_axes(f.axes, panels, least, beside);
  for c = unique(column)
    in = column == c;
    least(in, :) = repmat([max(cellfun(@(L) L.left, layouts(in))), ...
                           max(cellfun(@(L) L.right, layouts(in)))], sum(in), 1);
    if any(cellfun(@(L) L.key.outside, layouts(in)))
      least(in, 2) = max(least(in, 2), max(cellfun(@pucksim_key_room, layouts(in))));
      beside(in) = true;
    end
  end
  layouts = pucksim_lay_out_axes(f.axes, panels, least, beside);
end

% The ticks of axis NAME at every step, labelled with the decimals the step needs.
function pucksim_send_ticks(name, t)
  if t.first <= t.last
    pucksim_send('set %stics %.9g, %.9g, %.9g\nset format %s "%%.%df"\n', name, t.first, ...
                 t.step, t.last, name, t.decimals);
  else
    pucksim_send('unset %stics\n', name);
  end
end

% The gnuplot commands of axes A as layout L places them in a picture of SIZE pixels.
function pucksim_draw_axes(a, L, size, number)
  pucksim_send('reset\nset tics out nomirror\nset border 3\n');
  pucksim_send(['set lmargin at screen %.5f\nset rmargin at screen %.5f\n', ...
                'set bmargin at screen %.5f\nset tmargin at screen %.5f\n'], ...
               L.box([1 3 2 4]) ./ size([1 1 2 2]));
  if ~isempty(a.title)
    pucksim_send('set title %s font ",15" offset 0,-0.4\n', pucksim_quote(a.title));
  end
  if ~isempty(L.xlabel)
    pucksim_send('set xlabel %s offset 0,0.3\n', pucksim_quote(L.xlabel));
  end
  if ~isempty(L.ylabel)
    pucksim_send('set ylabel %s\n', pucksim_quote(L.ylabel));
  end
  if a.grid
    pucksim_send('set grid lc rgb "#d8d8d8" lw 1 dt 1\n');
  end
  pucksim_send('set xrange [%.9g:%.9g]\nset yrange [%.9g:%.9g]\n', L.x.range, L.y.range);
  pucksim_send_ticks('x', L.x);
  pucksim_send_ticks('y', L.y);
  if isempty(L.key.at)
    pucksim_send('unset key\n');
  else
    pucksim_send(['set key at screen %.5f,%.5f right top reverse Left opaque ', ...
                  'box lc rgb "#b0b0b0" samplen 2 width 1 height 0.6\n'], L.key.at ./ size);
  end
  pucksim_draw_contents(a, L.key.titles, number);
end

% The fills, texts and lines of axes A, the lines titled TITLES in the key.
function pucksim_draw_contents(a, titles, number)
  for k = 1:numel(a.fills)
    f = a.fills{k};
    corners = sprintf(' to %.9g,%.9g', [f.x f.y]');
    pucksim_send('set object %d polygon from %.9g,%.9g%s fc rgb %s fs solid border lc rgb %s back\n', ...
                 k, f.x(1), f.y(1), corners, pucksim_rgb(f.color), pucksim_rgb(0.6 * f.color));
  end
  for k = 1:numel(a.texts)
    t = a.texts{k};
    pucksim_send('set label %d %s at %.9g,%.9g tc rgb %s front\n', k, ...
                 pucksim_quote(t.text), t.x, t.y, pucksim_rgb(t.color));
  end
  a = pucksim_separate(a);
  parts = {};
  for k = 1:numel(a.lines)
    line = a.lines{k};
    block = sprintf('$f%d_%d', number, k);
    pucksim_send('%s << EOD\n%sEOD\n', block, sprintf('%.9g %.9g\n', [line.x line.y]'));
    if k <= numel(titles)
      key = ['title ', pucksim_quote(titles{k})];
    else
      key = 'notitle';
    end
    alpha = 0;
    if isfield(line, 'alpha') && ~isempty(line.alpha)
      alpha = line.alpha;
    end
    width = max(1.2, 1.6 * line.width);
    if strcmp(line.marker, 'p') || strcmp(line.marker, 'h')
      % A star, as Octave draws a pentagram: a character, filled.
      fillColour = line.color;
      if ~isempty(line.markerfacecolor)
        fillColour = line.markerfacecolor;
      end
      style = sprintf('with labels font "FreeSerif,%d" tc rgb %s', round(2.2 * line.markersize), ...
                      pucksim_rgb(fillColour));
      parts{end + 1} = sprintf('%s using 1:2:("★") %s %s', block, style, key);
      continue;
    end
    if ~strcmp(line.marker, 'none')
      style = sprintf('with points pt %d ps %.2f lc rgb %s', pucksim_point_type(line), ...
                      line.markersize / 6, pucksim_rgb(line.color, alpha));
    else
      dash = find(strcmp(line.style, {'-', '--', ':', '-.'}), 1);
      if isempty(dash)
        dash = 1;
      end
      style = sprintf('with lines lw %.2f dt %d lc rgb %s', width, dash, pucksim_rgb(line.color, alpha));
    end
    parts{end + 1} = [block, ' using 1:2 ', style, ' ', key];
  end
  if isempty(parts)
    parts = {'NaN notitle'};
  end
  pucksim_send('plot %s\n', strjoin(parts, ', '));
end

% Lines of a label: a caption of two lines needs room for two.
function n = pucksim_lines(text)
  n = 1 + sum(text == "\n");
end

% Writes figure NUMBER to FILE as PNG: SIZE [width height] in pixels, or [] to size it
% to its panels.
function pucksim_print(number, file, size)
  global pucksim_figures
  k = pucksim_find_figure(number);
  if k == 0
    error('pucksim:print', 'no figure %d to print', number);
  end
  f = pucksim_figures{k};
  equal = any(cellfun(@(a) a.equal || a.square, f.axes));
  rowHeight = 250;
  if f.rows == 1 && equal
    rowHeight = 860;
  elseif f.rows == 1
    rowHeight = 720;
  end
  % Extra caption lines below the lowest panels.
  extra = 0;
  for j = 1:numel(f.axes)
    a = f.axes{j};
    if ceil(a.slot(3) / a.slot(2)) == a.slot(1)
      extra = max(extra, pucksim_lines(a.xlabel) - 1);
    end
  end
  if isempty(size)
    width = 1200;
    if f.cols == 1 && equal
      width = 960;
    end
    size = [width, f.rows * rowHeight + 22 * extra + 20];
  end
  printf('drawing %s\n', file);
  fflush(stdout);
  global pucksim_commands
  pucksim_commands = {};
  pucksim_send(['set terminal pngcairo noenhanced size %d,%d font "FreeSans,13"\n', ...
                'set output %s\nset multiplot\n'], size, pucksim_quote(file));
  layouts = pucksim_lay_out(f, size, extra);
  for j = 1:numel(f.axes)
    pucksim_draw_axes(f.axes{j}, layouts{j}, size, j);
  end
  pucksim_send('unset multiplot\nset output\n');
  % A gnuplot of its own for each picture, so that they draw side by side; it reads its
  % commands from a file, which is much faster than a pipe.
  global pucksim_gnuplot
  script = [tempname(), '.gp'];
  fid = fopen(script, 'w');
  fputs(fid, [pucksim_commands{:}]);
  fclose(fid);
  pucksim_commands = {};
  pucksim_gnuplot(end + 1) = struct('pipe', popen(['gnuplot ', script, ' 2>&1'], 'r'), ...
                                    'script', script);
end

% Prints every figure recorded as sprintf(PATTERN, number), in the order of their numbers.
function files = pucksim_print_all(pattern)
  global pucksim_figures
  numbers = sort(cellfun(@(f) f.number, pucksim_figures));
  files = {};
  for n = numbers
    files{end + 1} = sprintf(pattern, n);
    pucksim_print(n, files{end}, []);
  end
end

% Waits for gnuplot to finish every PNG asked for; an error when one failed.
function pucksim_finish()
  global pucksim_gnuplot
  failed = 0;
  for g = pucksim_gnuplot
    said = fread(g.pipe, Inf, 'char=>char')';
    if pclose(g.pipe) != 0
      failed = failed + 1;
      fputs(stderr, said);
    end
    delete(g.script);
  end
  pucksim_gnuplot = struct('pipe', {}, 'script', {});
  if failed > 0
    error('pucksim:gnuplot', 'gnuplot failed to draw %d of the pictures', failed);
  end
end
