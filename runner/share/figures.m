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
%
% pucksim_source runs a log with its data matrix read fast (an hour's run is 1.5 million
% numbers). In three files: this one records what is drawn; figure_layout.m lays a figure out (units
% in labels, tick steps, room for what stands around each plot, keys); figure_gnuplot.m
% hands it to gnuplot. Sourcing this one sources the other two, from beside it.

global pucksim_figures pucksim_current pucksim_gnuplot pucksim_commands pucksim_units
pucksim_figures = {};
pucksim_current = 0;
pucksim_gnuplot = struct('pipe', {}, 'script', {});
pucksim_commands = {};
if isempty(pucksim_units)
  pucksim_units = struct();
end

here = fileparts(mfilename('fullpath'));
source(fullfile(here, 'figure_layout.m'));
source(fullfile(here, 'figure_gnuplot.m'));
clear here;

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

% The lines of plot's arguments before its properties: x, y pairs or a y alone, each
% with the format that follows it; `names` are the arguments' variable names.
function added = pucksim_plotted_lines(args, names, last)
  added = {};
  k = 1;
  while k <= last
    x = args{k};
    xname = names{k};
    if k + 1 <= last && isnumeric(args{k + 1})
      y = args{k + 1};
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
    if k <= last && pucksim_is_format(args{k})
      line = pucksim_apply_format(line, args{k});
      k = k + 1;
    end
    added{end + 1} = line;
  end
end

% plot's name-value properties, applied to every line it draws.
function added = pucksim_line_properties(added, properties)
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
end

% The lines added to the axes, those without a colour taking the next of Octave's order.
function a = pucksim_add_lines(a, added)
  order = [0 0.447 0.741; 0.85 0.325 0.098; 0.929 0.694 0.125; 0.494 0.184 0.556; ...
           0.466 0.674 0.188; 0.301 0.745 0.933; 0.635 0.078 0.184];
  for i = 1:numel(added)
    if isempty(added{i}.color)
      added{i}.color = order(mod(a.colorIndex, rows(order)) + 1, :);
    end
    a.colorIndex = a.colorIndex + 1;
    a.lines{end + 1} = added{i};
  end
end

function h = plot(varargin)
  a = pucksim_get_axes();
  if ~a.hold
    a.lines = {};
    a.colorIndex = 0;
  end
  % The names of the variables plotted, where an argument is one: only plot itself can
  % ask for them.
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
  added = pucksim_plotted_lines(varargin, names, last);
  added = pucksim_line_properties(added, varargin(last + 1:end));
  a = pucksim_add_lines(a, added);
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

% Runs the log FILE in the caller's workspace as source does, but reads its data matrix
% (NAME = [ on a line of its own, then rows of numbers, then ];) with sscanf, where
% Octave's parser would take seconds over the matrix of an hour's run. A log of any other
% form is sourced.
function pucksim_source(file)
  text = fileread(file);
  [name, opening, first, last] = pucksim_find_matrix(text);
  M = [];
  if ~isempty(name)
    M = pucksim_read_matrix(text(first:last));
  end
  if isempty(M)
    evalin('caller', ['source(', pucksim_quote_octave(file), ');']);
    return;
  end
  evalin('caller', text(1:opening - 1));
  assignin('caller', name, M);
  evalin('caller', text(last + 1:end));
end

function q = pucksim_quote_octave(text)
  q = ['''', strrep(text, '''', ''''''), ''''];
end

% The data matrix of a log's text: its name, where its opening line begins, where its
% rows begin and where its closing line "];" ends.
function [name, opening, first, last] = pucksim_find_matrix(text)
  name = '';
  first = 0;
  last = 0;
  [token, opening, opened] = regexp(text, '^[ \t]*(\w+)[ \t]*=[ \t]*\[[ \t]*\r?\n', ...
                                    'tokens', 'start', 'end', 'once', 'lineanchors');
  if isempty(token)
    return;
  end
  closing = strfind(text(opened:end), [char(10), '];']);
  if isempty(closing)
    return;
  end
  name = token{1};
  first = opened + 1;
  last = opened + closing(1) + 1;
end

% The rows of numbers of TEXT (up to its closing "];"), each line one, as a matrix; []
% when they are not plain rows of one length.
function M = pucksim_read_matrix(text)
  M = [];
  text = text(1:end - 2);
  ends = find(text == char(10));
  if isempty(ends)
    return;
  end
  text(text == ',') = ' ';
  columns = numel(sscanf(text(1:ends(1)), '%f'));
  % sscanf reads each number to the double nearest to it, as the parser does (textscan,
  % though faster, may land a unit of the last place off).
  [values, count] = sscanf(text, '%f');
  if columns == 0 || count ~= columns * numel(ends)
    return;
  end
  M = reshape(values, columns, [])';
end
