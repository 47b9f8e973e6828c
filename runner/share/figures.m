1;
% The runner's drawing of plot-script logs and arena scripts, as PNG files.
%
% Sourced into the runner's Octave session before a log: the commands a log draws with
% (figure, subplot, plot, hold, grid, axis, title, xlabel, ylabel, legend, and fill,
% text, daspect and print for the arena script) are replaced by the functions below,
% which record what is drawn. pucksim_print then hands each figure to a gnuplot
% process of its own, at a figure size and in fonts chosen here, so that titles, tick labels and
% captions keep apart. Octave's own graphics objects take seconds for the same figures;
% gnuplot draws them in a tenth. Octave still runs the log itself, so what is drawn is
% what the log says.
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

% The gnuplot commands of one axes in a panel at (left, bottom) of size (width, height),
% all as fractions of the figure.
function pucksim_draw_axes(a, box, stacked, number)
  pucksim_send(['reset\nset origin %.4f,%.4f\nset size %.4f,%.4f\n', ...
                'set tics out nomirror\nset border 3\n'], box);
  if stacked
    pucksim_send('set lmargin at screen %.4f\nset rmargin at screen %.4f\n', ...
                 box(1) + 0.075 * box(3), box(1) + 0.975 * box(3));
  end
  if a.equal
    pucksim_send('set size ratio -1 %.4f,%.4f\n', box(3:4));
  elseif a.square
    pucksim_send('set size square %.4f,%.4f\n', box(3:4));
  end
  xnames = cellfun(@(l) l.xname, a.lines, 'UniformOutput', false);
  ynames = cellfun(@(l) l.yname, a.lines, 'UniformOutput', false);
  steps = ~isempty(a.lines) && all(cellfun(@(l) l.stepIndex, a.lines));
  xlabel = pucksim_with_unit(a.xlabel, xnames, steps);
  ylabel = pucksim_with_unit(a.ylabel, ynames, false);
  if ~isempty(a.title) && isempty(a.ylabel) && isempty(pucksim_shared_unit(ynames))
    ylabel = '';  % the title names them already
  end
  if ~isempty(a.title)
    pucksim_send('set title %s font ",15"\n', pucksim_quote(a.title));
  end
  if ~isempty(xlabel)
    pucksim_send('set xlabel %s offset 0,0.3\n', pucksim_quote(xlabel));
  end
  if ~isempty(ylabel)
    pucksim_send('set ylabel %s\n', pucksim_quote(ylabel));
  end
  if a.grid
    pucksim_send('set grid lc rgb "#d8d8d8" lw 1 dt 1\n');
  end
  if ~isempty(a.limits)
    pucksim_send('set xrange [%.9g:%.9g]\nset yrange [%.9g:%.9g]\n', a.limits);
  end
  % Named lines get a key, from the log's legend or else from the names plotted.
  titles = a.legend;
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
  if isempty(titles)
    pucksim_send('unset key\n');
  else
    pucksim_send('set key top right opaque box lc rgb "#b0b0b0" samplen 2\n');
  end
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
  top = 1 - 10 / size(2);
  bottomRoom = 22 * extra / size(2);
  panelHeight = (top - bottomRoom) / f.rows;
  for j = 1:numel(f.axes)
    a = f.axes{j};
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
    box = [(col - 1) / cols, bottom, 1 / cols, height];
    pucksim_draw_axes(a, box, rows > 1 && ~a.equal, j);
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
