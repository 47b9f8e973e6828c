1;
% How the runner hands a figure that figures.m recorded and figure_layout.m laid out to
% gnuplot: one gnuplot process per picture, its commands written to a script of its own.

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
  pucksim_draw_contents(a, L, L.key.titles, number);
end

% The fills, texts and lines of axes A laid out by L, the lines titled TITLES in the key.
function pucksim_draw_contents(a, L, titles, number)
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
    [x, y] = pucksim_fewer_points(line, L);
    pucksim_send('%s << EOD\n%sEOD\n', block, sprintf('%.9g %.9g\n', [x y]'));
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

% The points of LINE that draw the same picture in the box of layout L, far fewer for a
% long line: through growing x, in each pixel column its first, lowest, highest and last
% point (the line's envelope over the columns, and how it enters and leaves each);
% otherwise without the points that stay in the half pixel of the one before.
function [x, y] = pucksim_fewer_points(line, L)
  x = line.x(:);
  y = line.y(:);
  if numel(x) <= 4 * (L.box(3) - L.box(1)) || ~strcmp(line.marker, 'none')
    return;
  end
  [px, py] = pucksim_to_pixels(L, x, y);
  finite = isfinite(px) & isfinite(py);
  if all(finite) && all(diff(x) >= 0)
    keep = pucksim_envelope(floor(px), y);
  else
    cells = round(2 * [px, py]);
    keep = [true; any(cells(2:end, :) ~= cells(1:end - 1, :), 2) | ~finite(2:end) | ...
            ~finite(1:end - 1)];
    keep(end) = true;
  end
  x = x(keep);
  y = y(keep);
end

% Of points in pixel columns COLUMN (not decreasing) with values Y, those first, last,
% lowest and highest in their column.
function keep = pucksim_envelope(column, y)
  starts = [true; diff(column) ~= 0];
  group = cumsum(starts);
  [~, order] = sortrows([group, y]);
  sortedStarts = [true; diff(group(order)) ~= 0];
  keep = starts | [starts(2:end); true];
  keep(order(sortedStarts | [sortedStarts(2:end); true])) = true;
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
