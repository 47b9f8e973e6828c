/*
 * Builds a sweep's result as one HTML page that needs no other file: an arena picture, histograms
 * and a sortable run table, with the chart library's script and style copied inline. sweep_page
 * gathers the CSV text, the commands, the measures and each world's outline into one JSON object
 * and embeds it as data. In the browser the embedded script parses that object, turns the CSV back
 * into run records and draws everything from them. The JSON keys, element ids and CSV column names
 * are thus a contract between the strings built in C++ and the script, and a name changed on one
 * side must change on the other.
 */
#include "sweep_page.hpp"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "child_process.hpp"
#include "installed_files.hpp"
#include "scene.hpp"
#include "measures.hpp"

namespace runner {
namespace {

namespace fs = std::filesystem;

// Both library files are looked up here, so the script and the style come from the same installed
// copy.
fs::path chart_library_dir() {
    return data_dir() / "uplot";
}

// Returns the whole file unchanged, for pasting into the page. When the file cannot be opened the
// exception passes through sweep_page, so the caller gets no page at all instead of one without
// charts.
std::string read_library_file(const std::string& name) {
    const fs::path path = chart_library_dir() / name;
    // Binary mode keeps the bytes as they are on disk, with no newline translation on platforms
    // that do it.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw RunnerError("the chart library is not installed: no '" + path.string() +
                          "' (./pucksim setup installs it)");
    }
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Returns the text as a JSON string with its surrounding quotes, so callers add none: the three
// characters a"b come back as "a\"b", and empty text as "". Bytes from 0x80 up are copied through,
// so UTF-8 text stays UTF-8, which is the charset the page declares.
std::string json_string(const std::string& text) {
    std::string out = "\"";
    // The byte must be unsigned. Where char is signed, bytes from 0x80 up would be negative, pass
    // the c < 0x20 test below and be escaped as control characters, which would break every
    // accented letter.
    for (const unsigned char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '<':
                // JSON.parse turns the escape back into the character, so the script still shows
                // the original text.
                out += "\\u003c";  // no "</script>" inside the page's data
                break;
            default:
                if (c < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    out += escaped;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

// Six significant digits without trailing zeros: 0.5 stays 0.5 and 1.23456789 becomes 1.23457.
// That is enough for drawing, and only the world shapes use it; the measures reach the page inside
// the CSV text with the digits they have there. The value must be finite, since JSON has no way to
// write infinity or NaN.
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

// Across comes first and up second, because the script reads a point as p[0] for x and p[1] for y.
// It flips the y axis itself when drawing, so up stays positive here.
std::string picture_point(const Point& p) {
    return "[" + number(p.across) + "," + number(p.up) + "]";
}

// Two points (0,0) and (1,0) give [[0,0],[1,0]], and no points give []. The first point need not
// be repeated at the end, as the script draws the outline as an SVG polygon, which closes itself.
std::string outline(const std::vector<Point>& points) {
    std::string text = "[";
    for (const auto& p : points) {
        // The text starts as the single character "[", so a size above 1 means a point is already
        // written and a comma is due.
        text += (text.size() > 1 ? "," : "") + picture_point(p);
    }
    return text + "]";
}

// The world seen from above as the run's page and arena picture see it.
std::string world_json(const PlannedWorld& world, const std::string& controller) {
    const auto& w = world.description;
    // The robot is chosen before the scene is built because scene_of takes its position. The
    // second argument is left empty, so the choice rests on the world and the controller alone.
    const auto& self = pucksim::choose_robot(w, std::nullopt, controller);
    const Scene scene = scene_of(w, &self.translation);
    std::string shapes;
    // Puts a comma before each shape but the first, which is the one that finds the list still
    // empty. A world without shapes ends up with an empty array, which is still valid JSON.
    auto add = [&](const std::string& shape) { shapes += (shapes.empty() ? "" : ",") + shape; };
    // The order of these loops is the drawing order: the script adds SVG elements as they come in
    // the array and later ones cover earlier ones. The wall outlines go first, under the kind
    // "floor" that the style sheet fills as the ground, so that boxes, robots and lights stay
    // visible on top. The starting poses are drawn after all of them.
    for (const auto& wall : scene.walls) {
        add("{\"kind\":\"floor\",\"points\":" + outline(wall) + "}");
    }
    for (const auto& block : scene.blocks) {
        add("{\"kind\":\"box\",\"points\":" + outline(block) + "}");
    }
    // Each robot carries its radius in the units of the picture, so the circle has the right size
    // against the boxes. The scene holds one radius for all its robots. A light is sent without
    // one, because the script draws it at a fixed 0.025.
    for (const auto& robot : scene.robots) {
        add("{\"kind\":\"robot\",\"at\":" + picture_point(robot.at) +
            ",\"r\":" + number(scene.robotRadius) + "}");
    }
    for (const auto& light : scene.lights) {
        add("{\"kind\":\"light\",\"at\":" + picture_point(light) + "}");
    }
    // The "shown" text ties a world to its runs: the script keeps the runs whose CSV world cell
    // equals it exactly, so it must be the text the CSV holds. The frame name decides how a start
    // is placed: the script compares it with "ENU" and treats any other name as a y-up world.
    return "{\"shown\":" + json_string(world.shown) + ",\"frame\":\"" +
           std::string(pucksim::frame_name(w.frame)) + "\",\"shapes\":[" + shapes + "]}";
}

// The page's own logic: the arena, the histograms, the table.
constexpr const char* pageScript = R"JS(
"use strict";
const S = JSON.parse(document.getElementById("sweep-data").textContent);

function parseCsv(text) {
  const rows = [];
  let row = [], field = "", quoted = false;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (quoted) {
      if (c === '"' && text[i + 1] === '"') { field += '"'; i++; }
      else if (c === '"') quoted = false;
      else field += c;
    } else if (c === '"') quoted = true;
    else if (c === ",") { row.push(field); field = ""; }
    else if (c === "\n") { row.push(field); rows.push(row); row = []; field = ""; }
    else field += c;
  }
  if (field !== "" || row.length) { row.push(field); rows.push(row); }
  return rows;
}

const table = parseCsv(S.csv);
const columns = table[0];
const textColumns = new Set(["world", "status"]);
const runs = table.slice(1).map((cells, i) => {
  const run = { command: S.commands[i], text: {} };
  columns.forEach((name, k) => {
    const cell = cells[k];
    run.text[name] = cell;
    run[name] = textColumns.has(name) ? cell : (cell === "" ? null : Number(cell));
  });
  return run;
});

// Where a start is on the picture, and which way it faces: ENU x across, y up; the y-up
// worlds (NUE, EUN) z across, x up.
function picture(run, frame) {
  const h = run.start_heading_rad;
  return frame === "ENU"
    ? { x: run.start_x_m, y: run.start_y_m, dx: Math.cos(h), dy: Math.sin(h) }
    : { x: run.start_z_m, y: run.start_x_m, dx: -Math.sin(h), dy: Math.cos(h) };
}

const palette = [[68, 1, 84], [59, 82, 139], [33, 145, 140], [94, 201, 98], [253, 231, 37]];
function colour(t) {
  if (!(t >= 0)) return "#999";
  const x = Math.min(t, 1) * (palette.length - 1), k = Math.min(Math.floor(x), palette.length - 2);
  const f = x - k, a = palette[k], b = palette[k + 1];
  return `rgb(${a.map((v, i) => Math.round(v + (b[i] - v) * f)).join(",")})`;
}

const measureSelect = document.getElementById("measure");
const worldSelect = document.getElementById("world");
S.measures.forEach(m => measureSelect.add(new Option(m + " — " + S.meanings[m], m)));
S.worlds.forEach((w, i) => worldSelect.add(new Option(w.shown + " (" + w.frame + ")", i)));
if (S.worlds.length < 2) worldSelect.parentElement.style.display = "none";

let selectedRun = null;
const svgNs = "http://www.w3.org/2000/svg";
function el(name, attributes, parent) {
  const node = document.createElementNS(svgNs, name);
  for (const [k, v] of Object.entries(attributes)) node.setAttribute(k, v);
  if (parent) parent.appendChild(node);
  return node;
}

function drawArena() {
  const world = S.worlds[Number(worldSelect.value) || 0];
  const measure = measureSelect.value;
  const svg = document.getElementById("arena");
  svg.replaceChildren();
  const mine = runs.filter(r => r.world === world.shown);
  const points = [];
  world.shapes.forEach(s => s.points ? points.push(...s.points) : points.push(s.at));
  mine.forEach(r => { const p = picture(r, world.frame); points.push([p.x, p.y]); });
  const xs = points.map(p => p[0]), ys = points.map(p => p[1]);
  const pad = 0.08;
  const x0 = Math.min(...xs) - pad, x1 = Math.max(...xs) + pad;
  const y0 = Math.min(...ys) - pad, y1 = Math.max(...ys) + pad;
  svg.setAttribute("viewBox", `${x0} ${-y1} ${x1 - x0} ${y1 - y0}`);
  const g = el("g", { transform: "scale(1,-1)" }, svg);
  const stroke = (x1 - x0) / 400;
  for (const s of world.shapes) {
    if (s.kind === "floor" || s.kind === "box") {
      el("polygon", { points: s.points.map(p => p.join(",")).join(" "),
                      class: s.kind, "stroke-width": stroke * 2 }, g);
    } else if (s.kind === "robot") {
      el("circle", { cx: s.at[0], cy: s.at[1], r: s.r, class: "robot" }, g);
    } else {
      el("circle", { cx: s.at[0], cy: s.at[1], r: 0.025, class: "light" }, g);
    }
  }
  // One mark per start: the mean of the measure over its seeds.
  const starts = new Map();
  for (const r of mine) {
    const key = [r.start_x_m, r.start_y_m, r.start_z_m, r.start_heading_rad].join();
    if (!starts.has(key)) starts.set(key, []);
    starts.get(key).push(r);
  }
  const values = mine.map(r => r[measure]).filter(v => v !== null && isFinite(v));
  const low = Math.min(...values), high = Math.max(...values);
  document.getElementById("legend-low").textContent = values.length ? low.toPrecision(4) : "";
  document.getElementById("legend-high").textContent = values.length ? high.toPrecision(4) : "";
  const size = Math.max((x1 - x0) / 90, 0.006);
  for (const group of starts.values()) {
    const ok = group.filter(r => r.status === "ok" && r[measure] !== null);
    const mean = ok.reduce((sum, r) => sum + r[measure], 0) / ok.length;
    const p = picture(group[0], world.frame);
    const fill = ok.length ? colour(high > low ? (mean - low) / (high - low) : 0.5) : "#d00";
    const mark = el("g", { class: "start" + (group.includes(selectedRun) ? " selected" : "") }, g);
    el("line", { x1: p.x, y1: p.y, x2: p.x + p.dx * size * 2.2, y2: p.y + p.dy * size * 2.2,
                 stroke: fill, "stroke-width": size / 2.5 }, mark);
    el("circle", { cx: p.x, cy: p.y, r: size, fill }, mark);
    const title = el("title", {}, mark);
    title.textContent = group.map(r => `run ${r.run}, seed ${r.seed}: ${measure} = ${r[measure]}` +
                                       (r.status === "ok" ? "" : ` (${r.status})`)).join("\n");
    mark.addEventListener("click", () => showRun(group[0]));
  }
}

// A histogram of each measure, through the chart library.
function histograms() {
  const holder = document.getElementById("histograms");
  for (const m of S.measures) {
    const values = runs.filter(r => r.status === "ok").map(r => r[m])
                       .filter(v => v !== null && isFinite(v));
    const box = document.createElement("div");
    box.className = "histogram";
    holder.appendChild(box);
    if (!values.length) {
      box.innerHTML = `<h3>${m}</h3><p class="none">no values</p>`;
      continue;
    }
    const low = Math.min(...values), high = Math.max(...values);
    if (low === high) {
      box.innerHTML = `<h3>${m}</h3><p class="none">every run: ${low}</p>`;
      continue;
    }
    const bins = Math.max(1, Math.min(30, Math.ceil(Math.sqrt(values.length))));
    const width = high > low ? (high - low) / bins : 1;
    const counts = new Array(bins).fill(0);
    values.forEach(v => counts[Math.min(bins - 1, Math.floor((v - low) / width))]++);
    const centres = counts.map((_, i) => low + (i + 0.5) * width);
    new uPlot({
      title: m, width: 360, height: 200,
      scales: { x: { time: false, range: [low - width / 2, low + (bins + 0.5) * width] },
                y: { range: (u, min, max) => [0, Math.max(1, max) * 1.05] } },
      axes: [{ size: 30 }, { size: 40 }],
      legend: { show: true },
      series: [{ label: m, value: (u, v) => v === null ? "" : v.toPrecision(4) },
               { label: "runs", fill: "rgba(59,82,139,0.6)", stroke: "rgb(59,82,139)",
                 paths: uPlot.paths.bars({ size: [0.95, Infinity] }), points: { show: false } }],
    }, [centres, counts], box);
  }
}

let sortColumn = "run", sortDown = false, page = 0;
const pageSize = 100;
const shownColumns = columns.concat(["command"]);

function sortedRuns() {
  return runs.slice().sort((a, b) => {
    const x = a[sortColumn], y = b[sortColumn];
    if (x === y) return a.run - b.run;
    if (x === null) return 1;
    if (y === null) return -1;
    const order = x < y ? -1 : 1;
    return sortDown ? -order : order;
  });
}

function drawTable() {
  const head = document.querySelector("#runs thead");
  head.replaceChildren();
  const tr = head.insertRow();
  for (const name of shownColumns) {
    const th = document.createElement("th");
    th.textContent = name + (name === sortColumn ? (sortDown ? " ▼" : " ▲") : "");
    th.title = S.meanings[name] || "";
    if (name !== "command") th.addEventListener("click", () => {
      sortDown = name === sortColumn ? !sortDown : false;
      sortColumn = name;
      page = 0;
      drawTable();
    });
    tr.appendChild(th);
  }
  const body = document.querySelector("#runs tbody");
  body.replaceChildren();
  const all = sortedRuns();
  const pages = Math.max(1, Math.ceil(all.length / pageSize));
  page = Math.min(page, pages - 1);
  for (const run of all.slice(page * pageSize, (page + 1) * pageSize)) {
    const row = body.insertRow();
    if (run === selectedRun) row.className = "selected";
    row.id = "run-" + run.run;
    for (const name of shownColumns) {
      const cell = row.insertCell();
      const value = run[name];
      if (name === "command") {
        const code = document.createElement("code");
        code.textContent = value;
        cell.appendChild(code);
      } else {
        cell.textContent = run.text[name];
      }
    }
    row.addEventListener("click", () => showRun(run, false));
  }
  document.getElementById("page-of").textContent =
    `rows ${all.length ? page * pageSize + 1 : 0}–${Math.min(all.length, (page + 1) * pageSize)} of ${all.length}`;
}

function showRun(run, scroll = true) {
  selectedRun = run;
  const world = S.worlds.findIndex(w => w.shown === run.world);
  if (world >= 0) worldSelect.value = world;
  const index = sortedRuns().indexOf(run);
  page = Math.floor(index / pageSize);
  drawArena();
  drawTable();
  document.getElementById("selected").textContent = run.command;
  if (scroll) document.getElementById("run-" + run.run).scrollIntoView({ block: "center" });
}

document.getElementById("previous").addEventListener("click", () => { page = Math.max(0, page - 1); drawTable(); });
document.getElementById("next").addEventListener("click", () => { page++; drawTable(); });
measureSelect.addEventListener("change", drawArena);
worldSelect.addEventListener("change", drawArena);
// A link may name the measure and the run to show: sweep.html#measure=NAME&run=N.
const asked = new URLSearchParams(location.hash.slice(1));
if (S.measures.includes(asked.get("measure"))) measureSelect.value = asked.get("measure");
drawArena();
histograms();
drawTable();
const askedRun = runs[Number(asked.get("run"))];
if (asked.has("run") && askedRun) showRun(askedRun, false);
window.sweepPage = { runs, showRun, drawArena };
)JS";

// Bare stroke widths in the arena rules are metres, not pixels, because the script sets the
// drawing's viewBox in world units: 0.004 is 4 mm. The gradient of .scale repeats the five colours
// of the script's palette at even steps, so the two must change together or the legend would no
// longer match the marks. The selected class is set by the script on the mark and row of the
// chosen run.
constexpr const char* pageStyle = R"CSS(
body { font: 14px/1.4 system-ui, sans-serif; margin: 16px 24px; color: #222; }
h1 { font-size: 20px; margin: 0 0 4px; }
h2 { font-size: 16px; margin: 20px 0 8px; }
code, .command { font: 12px ui-monospace, monospace; }
.command { background: #f4f4f4; padding: 6px 8px; display: block; white-space: pre-wrap; }
.top { display: flex; gap: 24px; flex-wrap: wrap; align-items: flex-start; }
.top > div:last-child { flex: 1; min-width: 380px; }
#arena { width: 520px; height: 520px; border: 1px solid #ccc; background: #fafafa; }
.floor { fill: #eee8dc; stroke: #555; }
.box { fill: #b08850; stroke: #6b4f2a; }
.robot { fill: #bbb; }
.light { fill: #ffd21f; stroke: #c90; stroke-width: 0.004; }
.start { cursor: pointer; }
.start.selected circle { stroke: #d00; stroke-width: 0.006; }
.legend { display: flex; align-items: center; gap: 6px; margin: 6px 0; }
.scale { width: 200px; height: 12px; background: linear-gradient(to right, rgb(68,1,84), rgb(59,82,139), rgb(33,145,140), rgb(94,201,98), rgb(253,231,37)); }
#histograms { display: flex; flex-wrap: wrap; gap: 12px; }
.histogram h3 { font-size: 13px; margin: 0; }
.none { color: #888; }
table { border-collapse: collapse; font-size: 12px; }
th { background: #eee; cursor: pointer; position: sticky; top: 0; text-align: right; padding: 3px 6px; white-space: nowrap; }
td { text-align: right; padding: 2px 6px; border-bottom: 1px solid #eee; white-space: nowrap; }
tr.selected td { background: #fde7e7; }
tbody tr:hover td { background: #f0f4ff; }
.pager { margin: 6px 0; display: flex; gap: 8px; align-items: center; }
)CSS";

}  // namespace

// This build of the library defines the global uPlot, which the page's own script uses while it
// loads, so it has to stand before pageScript. The file is read again at each call.
std::string chart_library_script() {
    return read_library_file("uPlot.iife.min.js");
}

// Placed before pageStyle in the page, so that where both set the same property with equal weight,
// the page's own rule wins.
std::string chart_library_style() {
    return read_library_file("uPlot.min.css");
}

// The CSV must begin with a header row, and the script finds its columns by name: run, seed,
// world, status, the start_ columns and one per measure. The commands must be in the order of the
// CSV's data rows, since nothing else links the two. The page comes back as text and is not
// written to disk here.
std::string sweep_page(const SweepPlan& plan, const std::string& sweepCommand,
                       const std::string& csv, const std::vector<std::string>& commands) {
    // These names are used to look up values in the parsed CSV rows, so each must also be a CSV
    // column.
    const auto measures = measures_of(plan.experiment());
    // The JSON is put together as text: free text goes through json_string, and the keys are the
    // names the script reads from S. The CSV travels as one string, line breaks escaped, and the
    // browser splits it into rows again.
    std::string data = "{\"controller\":" + json_string(plan.request().controller) +
                       ",\"command\":" + json_string(sweepCommand) +
                       ",\"csv\":" + json_string(csv) + ",\"measures\":[";
    // These become the tooltips of the table's headings. They are ready-made JSON that skips
    // json_string, so a quote or backslash added to a meaning has to be escaped by hand. "command"
    // is listed although it is no CSV column, because the script adds that column to the table.
    std::string meanings =
        "\"run\":\"the run's number in the sweep\",\"world\":\"the world file\","
        "\"seed\":\"seed of the sensor noise\",\"start_x_m\":\"start: x\","
        "\"start_y_m\":\"start: y\",\"start_z_m\":\"start: z\","
        "\"start_heading_rad\":\"start: heading\",\"status\":\"ok, or how the run ended\","
        "\"command\":\"repeats the run with its page and charts\"";
    // One pass fills two texts: the array of names, whose order is that of the measure menu and
    // the histograms, and the object of meanings keyed by name. The second is kept apart because
    // the array is still open in data. It already has members, so every addition there begins with
    // a comma, while the array's first name must not.
    for (std::size_t i = 0; i < measures.size(); ++i) {
        data += (i == 0 ? "" : ",") + json_string(measures[i].column);
        meanings += "," + json_string(measures[i].column) + ":" + json_string(measures[i].meaning);
    }
    data += "],\"meanings\":{" + meanings + "},\"commands\":[";
    // Element 0 belongs to the first row under the CSV header, element 1 to the next, as the
    // script pairs them by index.
    for (std::size_t i = 0; i < commands.size(); ++i) {
        data += (i == 0 ? "" : ",") + json_string(commands[i]);
    }
    data += "],\"worlds\":[";
    // The position in this array is the value of the world menu's entry, and the first world is
    // the one drawn when the page opens. With fewer than two worlds the script hides the menu.
    for (std::size_t i = 0; i < plan.worlds().size(); ++i) {
        data += (i == 0 ? "" : ",") + world_json(plan.worlds()[i], plan.request().controller);
    }
    data += "]}";

    const std::string title = "Sweep of " + plan.request().controller;
    // The order of the parts matters. The script looks up its elements by id and draws as soon as
    // it runs, so the markup and the data block must come before it, and the chart library too, as
    // the histograms are made at load. The data block's type keeps the browser from running it as
    // a script.
    std::ostringstream page;
    page << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         << "<title>" << title << "</title>\n<style>\n"
         << chart_library_style() << "\n"
         << pageStyle << "</style>\n</head>\n<body>\n"
         << "<h1>" << title << "</h1>\n"
         << "<p>" << plan.size() << " runs of " << plan.duration()
         << " simulated seconds each. The sweep:</p>\n<code class=\"command\" id=\"sweep-command\">"
         << "</code>\n"
         << "<div class=\"top\">\n<div>\n<h2>Starting poses, coloured by outcome</h2>\n"
         << "<label>measure <select id=\"measure\"></select></label>\n"
         << "<label> world <select id=\"world\"></select></label>\n"
         << "<div class=\"legend\"><span id=\"legend-low\"></span><span class=\"scale\"></span>"
         << "<span id=\"legend-high\"></span><span>(red: the run did not end well; a start's "
            "colour is the mean over its seeds)</span></div>\n"
         << "<svg id=\"arena\" xmlns=\"http://www.w3.org/2000/svg\"></svg>\n"
         << "<p>Click a start or a row: the command that repeats the run</p>\n"
         << "<code class=\"command\" id=\"selected\"></code>\n</div>\n"
         << "<div>\n<h2>Histograms</h2>\n<div id=\"histograms\"></div>\n</div>\n</div>\n"
         << "<h2>Runs</h2>\n<div class=\"pager\"><button id=\"previous\">previous</button>"
         << "<button id=\"next\">next</button><span id=\"page-of\"></span>"
         << "<span>(click a heading to sort)</span></div>\n"
         << "<table id=\"runs\"><thead></thead><tbody></tbody></table>\n"
         << "<script type=\"application/json\" id=\"sweep-data\">" << data << "</script>\n"
         << "<script>\n"
         << chart_library_script() << "\n</script>\n"
         << "<script>\n"
         << pageScript << "document.getElementById(\"sweep-command\").textContent = S.command;\n"
         << "</script>\n</body>\n</html>\n";
    // The sweep command is not written into the markup above. The page's last statement sets it
    // from S as plain text, so characters such as & and < in a command show as typed.
    return page.str();
}

}  // namespace runner
