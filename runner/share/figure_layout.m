1;
% How the runner lays out a figure that figures.m recorded, in pixels of the picture: the
% units its labels add, the tick steps that keep an axis's labels apart, the room for
% titles, tick labels and captions around each plot, and where each key goes.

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
