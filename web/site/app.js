// The page's side of the panel: the controls, the busy bracket, the dialogs
// and the picture on the canvas. Every command runs in the panel model
// (vormwaas.wasm), the same steps the windows and the headless replay run.
'use strict';

// The picture's size and the controls as the panel opens: the windows'
// own, from the module (setUpWidgets).
let Width = 0;
let Height = 0;
let StartControls = null;

const $ = (id) => document.getElementById(id);
const buttons = new Map([...document.querySelectorAll('button[data-button]')].map((b) => [Number(b.dataset.button), b]));
const canvas = $('picture');
const context = canvas.getContext('2d');

let module = null;
let panel = null;
let busy = false;
let commands = 0;
const pendingPresses = [];  // presses that arrive while a command runs
let readAt = null;  // the pixel whose density the readout shows
let replaying = null;  // the replay under way: {cancelled, done, finished, outcome}

// --- the controls ----------------------------------------------------------

function readControls() {
  return {
    fuzziness: Number($('fuzziness').value),
    kind: Number(document.querySelector('input[name="kind"]:checked').value),
    angle: Number($('angle').value),
    pixelSize: Number($('pixel-size').getAttribute('aria-valuenow')),
    pixels: Number($('pixels').getAttribute('aria-valuenow')),
  };
}

function showControls(c) {
  $('fuzziness').value = c.fuzziness;
  document.querySelector(`input[name="kind"][value="${c.kind}"]`).checked = true;
  $('angle').value = c.angle;
  setSpin($('pixel-size'), c.pixelSize);
  setSpin($('pixels'), c.pixels);
  showSliderValues();
}

function showSliderValues() {
  $('fuzziness-value').value = $('fuzziness').value;
  $('angle-value').value = $('angle').value;
  showKernelWidth();
}

// What the fuzziness slider means in pixels, for the shown tab's commands:
// the module scales the position as the commands do.
function showKernelWidth() {
  if (!module) return;
  const slider = $('fuzziness');
  const skewed = !$('sheet-4').hidden;
  const width = `σ = ${Number(module.kernelWidth(Number(slider.value), skewed).toFixed(2))} px`;
  $('fuzziness-width').textContent = width;
  slider.setAttribute('aria-valuetext', `${slider.value}, ${width}${skewed ? ' for the skewed Gaussian' : ''}`);
}

// A spin edit takes only its arrows: each step adds its increment, clamped.
function setSpin(spin, value) {
  const min = Number(spin.getAttribute('aria-valuemin'));
  const max = Number(spin.getAttribute('aria-valuemax'));
  const v = Math.min(max, Math.max(min, value));
  spin.setAttribute('aria-valuenow', String(v));
  spin.textContent = String(v);
}

function stepSpin(spin, direction) {
  setSpin(spin, Number(spin.getAttribute('aria-valuenow')) + direction * Number(spin.dataset.step));
}

for (const spin of document.querySelectorAll('[role="spinbutton"]')) {
  spin.addEventListener('keydown', (e) => {
    if (e.key === 'ArrowUp' || e.key === 'ArrowDown') {
      stepSpin(spin, e.key === 'ArrowUp' ? 1 : -1);
      e.preventDefault();
    }
  });
  for (const arrow of spin.parentElement.querySelectorAll('button[data-spin]')) {
    arrow.addEventListener('click', () => {
      stepSpin(spin, Number(arrow.dataset.spin));
      spin.focus();
    });
  }
}

// A page moves the sliders as far as the windows' do: 1 for "Amount of
// Fuzzyness :", 10 for "Angle in Degrees :".
for (const id of ['fuzziness', 'angle']) {
  const slider = $(id);
  slider.addEventListener('input', showSliderValues);
  slider.addEventListener('keydown', (e) => {
    if (e.key !== 'PageUp' && e.key !== 'PageDown') return;
    slider.value = Number(slider.value) + (e.key === 'PageUp' ? 1 : -1) * Number(slider.dataset.page);
    showSliderValues();
    e.preventDefault();
  });
}

// --- the tabs ----------------------------------------------------------------

const tabs = [...document.querySelectorAll('[role="tab"]')];

function selectTab(tab, focus) {
  for (const t of tabs) {
    const selected = t === tab;
    t.setAttribute('aria-selected', String(selected));
    t.tabIndex = selected ? 0 : -1;
    $(t.getAttribute('aria-controls')).hidden = !selected;
  }
  showKernelWidth();
  if (focus) tab.focus();
}

for (const tab of tabs) {
  tab.addEventListener('click', () => selectTab(tab, false));
  tab.addEventListener('keydown', (e) => {
    const i = tabs.indexOf(tab);
    const next = {ArrowRight: i + 1, ArrowLeft: i - 1 + tabs.length, Home: 0, End: tabs.length - 1}[e.key];
    if (next === undefined) return;
    selectTab(tabs[next % tabs.length], true);
    e.preventDefault();
  });
}

// --- the picture ---------------------------------------------------------------

function draw() {
  const rgba = new Uint8ClampedArray(panel.pixels());  // a copy: the view dies with the next call
  context.putImageData(new ImageData(rgba, Width, Height), 0, 0);
}

// Whole screen pixels per picture pixel, so the picture stays sharp at any
// zoom and on high-density screens; no larger than the window shows whole
// with its readout, so the whole picture can be in view at once.
function sizePicture() {
  const ratio = window.devicePixelRatio || 1;
  const windows = document.querySelector('.windows');
  let room = windows.clientWidth - document.querySelector('.side').offsetWidth - 24;
  if (room < Width) room = windows.clientWidth - 8;  // the panel goes under the picture
  // The readout and the press hint come between the picture and the keys' hint.
  const below = $('picture-keys').getBoundingClientRect().top - canvas.getBoundingClientRect().bottom;
  room = Math.min(room, ((window.innerHeight - below) * Width) / Height);
  room = Math.max(Width, Math.min(room, 3 * Width));
  const screenPixels = Math.max(1, Math.floor((room / Width) * ratio));
  canvas.style.width = `${(Width * screenPixels) / ratio}px`;
  canvas.style.height = `${(Height * screenPixels) / ratio}px`;
  windowCross.place();
}

// The picture pixel under a mouse event on a canvas of that many pixels.
function pixelAt(e, target = canvas, width = Width, height = Height) {
  const r = target.getBoundingClientRect();
  const x = Math.floor(((e.clientX - r.left) * width) / r.width);
  const y = Math.floor(((e.clientY - r.top) * height) / r.height);
  return {x: Math.min(width - 1, Math.max(0, x)), y: Math.min(height - 1, Math.max(0, y))};
}

// The keyboard's cross on a picture: it shows while the picture has the
// focus, the arrows move it (Shift: 10 pixels) and `keys` say what the other
// keys do at its pixel. `size()` is the picture's size in pixels.
function keyboardCross(target, cross, size, moved, keys) {
  const at = {x: 0, y: 0};
  const place = () => {
    const s = target.getBoundingClientRect().width / size().width;
    cross.style.left = `${(at.x + 0.5) * s}px`;
    cross.style.top = `${(at.y + 0.5) * s}px`;
  };
  const moveTo = (x, y) => {
    Object.assign(at, {x, y});
    place();
  };
  target.addEventListener('focus', () => {
    cross.hidden = false;
    place();
  });
  target.addEventListener('blur', () => {
    cross.hidden = true;
  });
  target.addEventListener('keydown', (e) => {
    const step = e.shiftKey ? 10 : 1;
    const moves = {ArrowLeft: [-step, 0], ArrowRight: [step, 0], ArrowUp: [0, -step], ArrowDown: [0, step]};
    const {width, height} = size();
    if (moves[e.key]) {
      moveTo(Math.min(width - 1, Math.max(0, at.x + moves[e.key][0])),
             Math.min(height - 1, Math.max(0, at.y + moves[e.key][1])));
      moved(at.x, at.y);
    } else if (keys[e.key]) {
      keys[e.key](at.x, at.y);
    } else {
      return;
    }
    e.preventDefault();
  });
  return {at, place, moveTo};
}

// A press while a command runs waits for its end, where a replay of the
// session puts it.
function press(button, x, y) {
  if (!panel) return;
  if (busy) pendingPresses.push([button, x, y]);
  else takePress(button, x, y);
}

function takePress(button, x, y) {
  if (panel.press(button, x, y)) {
    showAvailability();
    draw();
    sessionChanged();
  }
  showUnderCursor(x, y);
  showPressHint();
}

// After "Using Mouse to Define": how many presses the picture still waits for.
function showPressHint() {
  const wanted = panel ? panel.pressesWanted() : 0;
  const hint = $('press-hint');
  hint.textContent = ['', 'Press the second point on the picture.', 'Press the first point on the picture.'][wanted];
}

const windowCross = keyboardCross(canvas, $('key-cursor'), () => ({width: Width, height: Height}),
  (x, y) => showUnderCursor(x, y), {Enter: (x, y) => press(0, x, y), ' ': (x, y) => press(0, x, y)});

canvas.addEventListener('mousedown', (e) => {
  e.preventDefault();  // no middle-button scrolling, no text selection
  canvas.focus({preventScroll: true});
  const {x, y} = pixelAt(e);
  windowCross.moveTo(x, y);  // the keyboard goes on from the last press
  press(e.button, x, y);
});
canvas.addEventListener('contextmenu', (e) => e.preventDefault());
canvas.addEventListener('auxclick', (e) => e.preventDefault());
canvas.addEventListener('mousemove', (e) => {
  const {x, y} = pixelAt(e);
  showUnderCursor(x, y);
});


function showUnderCursor(x, y) {
  const at = panel && panel.at(x, y);
  if (!at) return;
  readAt = {x, y};
  $('under-cursor').textContent = at.measured
    ? `(${x}, ${y}): density ${at.density}, gray level ${at.level}`
    : `(${x}, ${y}): gray level ${at.level}, density (255 - level) / 255 = ${at.density}`;
}

// --- availability, the busy bracket and the commands -----------------------------

function showAvailability() {
  for (const [n, b] of buttons) b.disabled = busy || !panel.buttonEnabled(n);
}

function beginBusy() {
  busy = true;
  document.body.dataset.state = 'busy';
  $('panel').setAttribute('aria-busy', 'true');
  showAvailability();
}

function endBusy() {
  busy = false;
  showAvailability();
  $('panel').removeAttribute('aria-busy');
  document.body.dataset.state = 'idle';
  document.body.dataset.commands = String(++commands);
}

// Lets the browser show the busy state before the command takes the thread.
function nextPaint() {
  return new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
}

async function command(n) {
  if (busy || !panel.buttonEnabled(n)) return;
  const controls = readControls();
  beginBusy();
  await nextPaint();
  const error = panel.run(n, controls);
  pictureChanged();
  endBusy();
  sessionChanged();
  for (const file of panel.takeSaved()) download(file.name, file.bytes, 'image/bmp');
  if (panel.pressesWanted() > 0) {
    // Where the panel sits under the picture, the picture and the hint that
    // asks for the presses may be out of view.
    for (const wanted of [canvas, $('press-hint')]) wanted.scrollIntoView({block: 'nearest', inline: 'nearest'});
  }
  if (error) showError(error);
}

// After a command or a replay: the new picture, the presses that waited for
// it, and the readout and hint for the new state.
function pictureChanged() {
  draw();
  for (const p of pendingPresses.splice(0)) takePress(...p);
  if (readAt) showUnderCursor(readAt.x, readAt.y);
  showPressHint();
}

for (const [n, b] of buttons) b.addEventListener('click', () => command(n));

// --- errors ---------------------------------------------------------------------

function logMessage(text) {
  const item = document.createElement('li');
  item.textContent = text;
  $('messages').append(item);
}

function showError(text) {
  logMessage(text);
  $('error-text').textContent = text;
  const dialog = $('error-dialog');
  const back = document.activeElement;
  dialog.addEventListener('close', () => back && back.focus && back.focus(), {once: true});
  dialog.showModal();
}

// --- files ------------------------------------------------------------------------

function blobUrl(bytes, type) {
  return URL.createObjectURL(new Blob([bytes], {type}));
}

function download(name, bytes, type) {
  const a = document.createElement('a');
  a.href = blobUrl(bytes, type);
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 10000);
}

$('download-npy').addEventListener('click', () => {
  download('vaagbld.npy', panel.shownNpy(), 'application/octet-stream');
});

// --- the session: its script, its link, and replays ----------------------------------

// The link carries the commands only; comments stay behind.
function scriptLines(script) {
  return script.split('\n').filter((l) => l.trim() !== '' && !l.startsWith('#')).join('\n');
}

function sessionLink() {
  const url = new URL(window.location.href);
  url.hash = `script=${encodeURIComponent(scriptLines(panel.script()))}`;
  return url.href;
}

function sessionChanged() {
  $('script').value = panel.script();
  $('session-link').href = sessionLink();
}

async function copyText(text, what, status = 'session-status') {
  try {
    await navigator.clipboard.writeText(text);
    $(status).textContent = `${what} copied.`;
  } catch {
    showError(`${what} could not be copied: the browser refused the clipboard.`);
  }
}

$('copy-script').addEventListener('click', () => copyText(panel.script(), 'The script'));
$('copy-link').addEventListener('click', () => copyText(sessionLink(), 'The link'));
$('download-script').addEventListener('click', () => {
  download('session.txt', new TextEncoder().encode(panel.script()), 'text/plain');
});

function newPanel() {
  if (panel) panel.delete();
  panel = new module.Panel(new Date().toISOString().replace('T', ' ').replace(/\.\d+Z$/, ' UTC'));
}

// A replay starts from the panel as it opens: the same bytes as
// vormwaas-render --script with --keep-going, and the same messages. It runs
// a few lines at a time, letting the browser in between, so that the page
// shows how far it got and "Cancel" can stop it between two lines; what ran
// stays as it is, recorded and drawn. Resolves to what it did.
const SliceMs = 16;

// Runs `step` until it says it is done (false) or `run` is cancelled,
// letting the browser in every SliceMs; `between` shows how far it got.
async function inSlices(run, step, between) {
  await nextPaint();
  let sliceStart = performance.now();
  while (!run.cancelled && step()) {
    if (performance.now() - sliceStart > SliceMs) {
      between();
      await new Promise((resolve) => setTimeout(resolve, 0));
      sliceStart = performance.now();
    }
  }
}

async function replay(script) {
  if (replaying) {
    replaying.cancelled = true;
    await replaying.done;
  }
  if (busy) return null;
  // "Cancel" goes with its bar; the focus then goes back where it was.
  const run = {cancelled: false, outcome: null, focused: document.activeElement};
  run.done = new Promise((resolve) => { run.finished = resolve; });
  replaying = run;
  beginBusy();
  $('replay-status').textContent = '';
  newPanel();
  $('messages').replaceChildren();
  $('files').replaceChildren();
  $('files-title').hidden = true;
  panel.startReplay(script, StartControls);
  const lines = panel.replayLineCount();
  const progress = $('replay-progress');
  progress.max = lines;
  showReplayProgress(lines);
  $('under-cursor').hidden = true;
  $('replay-bar').hidden = false;
  const failures = [];
  try {
    await inSlices(run, () => {
      if (panel.replayedLines() >= lines) return false;
      for (const message of panel.replayLine()) {
        failures.push(message);
        logMessage(message);
      }
      return true;
    }, () => {
      draw();
      showControls(panel.controls());
      showReplayProgress(lines);
    });
  } finally {
    endReplay(run, lines, failures);
  }
  return run.outcome;
}

// Whatever stopped the replay, the page is usable again and says what ran.
function endReplay(run, lines, failures) {
  const done = panel.replayedLines();
  showControls(panel.controls());
  const files = panel.takeSaved();
  $('files-title').hidden = files.length === 0;
  for (const file of files) {
    const item = document.createElement('li');
    const a = document.createElement('a');
    a.href = blobUrl(file.bytes, 'application/octet-stream');
    a.download = file.name;
    a.textContent = `${file.name} (${file.bytes.length} bytes)`;
    item.append(a);
    $('files').append(item);
  }
  $('replay-bar').hidden = true;
  $('under-cursor').hidden = false;
  const failed = failures.length === 0 ? '' : `; ${failures.length} failed, listed under Messages`;
  $('replay-status').textContent = done < lines
    ? `Replay cancelled after line ${done} of ${lines}${failed}: the picture and the recorded session are those of lines 1 to ${done}.`
    : `Replayed ${lines} ${lines === 1 ? 'line' : 'lines'}${failed}.`;
  pictureChanged();
  endBusy();
  if (!document.activeElement || document.activeElement === document.body) {
    if (run.focused && run.focused.isConnected && run.focused.focus) run.focused.focus({preventScroll: true});
  }
  sessionChanged();
  replaying = null;
  run.outcome = {failures, cancelled: done < lines};
  run.finished(run.outcome);
}

function showReplayProgress(lines) {
  const done = panel.replayedLines();
  $('replay-progress').value = done;
  $('replay-count').textContent = `line ${done} of ${lines}`;
}

$('cancel-replay').addEventListener('click', () => {
  if (replaying) replaying.cancelled = true;
});

$('replay').addEventListener('click', () => replay($('replay-text').value));

// A link's text: what follows #script= or #scene=, percent-encoded. What is
// wrong with a link that is not, and where, for the page to say.
function textOfFragment(key) {
  const hash = window.location.hash;
  const start = `#${key}=`;
  if (!hash.startsWith(start)) return null;
  const encoded = hash.slice(start.length);
  try {
    return {text: decodeURIComponent(encoded)};
  } catch {
    const badEscape = /%(?![0-9A-Fa-f]{2})/.exec(encoded);
    if (badEscape) {
      return {error: `"${encoded.slice(badEscape.index, badEscape.index + 3)}" at character ${badEscape.index + 1} ` +
                     `after ${start} is not % followed by two hexadecimal digits`};
    }
    for (const escapes of encoded.matchAll(/(%[0-9A-Fa-f]{2})+/g)) {
      try {
        decodeURIComponent(escapes[0]);
      } catch {
        return {error: `the bytes ${escapes[0]} at character ${escapes.index + 1} after ${start} are not UTF-8 text`};
      }
    }
    return {error: `the text after ${start} is not percent-encoded text`};
  }
}

// Replays the link's script, or says why it cannot: in an alert at the top,
// since the link, not the user's clicks, brought the error.
async function openLink() {
  if (textOfFragment('scene') !== null || window.location.hash.startsWith(DeflatedKey)) {
    await openSceneLink();
    return;
  }
  const link = textOfFragment('script');
  if (link === null) return;
  $('alert').textContent = '';
  if (link.error) {
    $('alert').textContent = `This link cannot be replayed: ${link.error}. The page starts as the panel opens.`;
    return;
  }
  $('replay-text').value = link.text;
  const outcome = await replay(link.text);
  if (outcome && outcome.failures.length > 0) {
    const more = outcome.failures.length - 1;
    $('alert').textContent = `This link's script has errors: ${outcome.failures[0]}` +
      (more > 0 ? ` (and ${more} more, listed under Messages).` : '.');
  }
}

window.addEventListener('hashchange', openLink);

// --- the scene: many objects in one picture -------------------------------------------

// The scene as the page edits it, in the file's form (docs/SCENES.md). Sizes
// and numbers are kept as typed and written into the file's text as they
// are, or as strings when they are no JSON numbers: the core reads the text
// and names what it refuses, as the command line does after --scene.
const scene = {width: '322', height: '248', objects: []};
let sceneSize = {width: 322, height: 248};  // the scene picture's size, as the core read it
let drawing = null;  // the object whose points are being pressed: {shape, points}
let selected = -1;  // the object the fields edit, or -1: the fields are those of new objects
const newObjects = {kernel: 'cauchy', sigma: '2', weight: '1', degrees: '360'};  // the fields of new objects
let shownScene = null;  // the rendered scene on the picture (a module SceneRender)
let sceneRun = null;  // the render under way: {cancelled, done, finished}
const sceneCanvas = $('scene-picture');
const sceneContext = sceneCanvas.getContext('2d');
const SceneProgressAfterMs = 500;

// How many presses make each shape; a polyline and a polygon end with Enter.
const ShapePoints = {segment: 2, triangle: 3, arc: 2, skewed: 2, point: 1, polyline: Infinity, polygon: Infinity};

// A field's text as the file has it: a JSON number as typed, else a string
// (that the core refuses by name).
function numberText(text) {
  const trimmed = String(text).trim();
  return /^-?(0|[1-9]\d*)(\.\d+)?([eE][+-]?\d+)?$/.test(trimmed) ? trimmed : JSON.stringify(trimmed);
}

function objectText(o) {
  const fields = [`"shape": ${JSON.stringify(o.shape)}`, `"points": ${JSON.stringify(o.points)}`];
  if (o.kernel !== undefined) fields.push(`"kernel": ${JSON.stringify(o.kernel)}`);
  if (o.sigma !== undefined) fields.push(`"sigma": ${numberText(o.sigma)}`);
  if (o.fuzziness !== undefined) fields.push(`"fuzziness": ${JSON.stringify(o.fuzziness)}`);
  if (o.degrees !== undefined) fields.push(`"degrees": ${numberText(o.degrees)}`);
  if (o.weight !== undefined) fields.push(`"weight": ${numberText(o.weight)}`);
  return `{${fields.join(', ')}}`;
}

function sceneText() {
  const objects = scene.objects.map(objectText);
  const list = objects.length === 0 ? '[]' : `[\n  ${objects.join(',\n  ')}\n ]`;
  return `{"size": [${numberText(scene.width)}, ${numberText(scene.height)}],\n "objects": ${list}}\n`;
}

// The core's reading of a scene's text: its message, empty when it takes
// it, and the size it read.
function readScene(text) {
  const read = new module.SceneRender(text);
  const outcome = {message: read.message(), width: read.width(), height: read.height()};
  read.delete();
  return outcome;
}

// The page's objects from a text the core took: every field kept, numbers
// written back as the shortest text of the same double.
function sceneOfText(text, size) {
  const file = JSON.parse(text);
  const objects = file.objects.map((o) => {
    const object = {shape: o.shape, points: o.points};
    for (const key of ['kernel', 'fuzziness']) if (key in o) object[key] = o[key];
    for (const key of ['sigma', 'degrees', 'weight']) if (key in o) object[key] = String(o[key]);
    return object;
  });
  return {width: String(size.width), height: String(size.height), objects};
}

function sceneChanged() {
  showSceneLink();
  showSceneList();
  showSceneFields();
  drawOutlines();
}

function sceneLink() {
  const url = new URL(window.location.href);
  url.hash = `scene=${encodeURIComponent(sceneText())}`;
  return url.href;
}

// A big scene's link carries its text deflated (raw DEFLATE) in base64url
// after #scene-deflate=, where the browser can; #scene= links are always read.
const DeflateAbove = 4000;  // characters of the scene in a plain link
const DeflatedKey = '#scene-deflate=';

async function deflated(text) {
  const stream = new Blob([new TextEncoder().encode(text)]).stream().pipeThrough(new CompressionStream('deflate-raw'));
  const bytes = new Uint8Array(await new Response(stream).arrayBuffer());
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

// The text of a deflated link, or null when it is not base64url of raw
// DEFLATE of UTF-8 text.
async function inflated(encoded) {
  try {
    const binary = atob(encoded.replace(/-/g, '+').replace(/_/g, '/'));
    const bytes = Uint8Array.from(binary, (c) => c.charCodeAt(0));
    const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate-raw'));
    return new TextDecoder('utf-8', {fatal: true}).decode(await new Response(stream).arrayBuffer());
  } catch {
    return null;
  }
}

async function sharedSceneLink() {
  const link = sceneLink();
  if (link.length - link.indexOf('#') <= DeflateAbove || typeof CompressionStream === 'undefined') return link;
  const url = new URL(window.location.href);
  url.hash = `${DeflatedKey.slice(1)}${await deflated(sceneText())}`;
  return url.href;
}

let linkShown = 0;  // so that only the latest scene's link is shown

async function showSceneLink() {
  const version = ++linkShown;
  $('scene-link').href = sceneLink();
  const link = await sharedSceneLink();
  if (version === linkShown) $('scene-link').href = link;
}

// --- the list and the fields ---

function objectCaption(o, i) {
  const n = o.points.length;
  const width = o.sigma !== undefined ? `σ ${o.sigma} px` : o.fuzziness !== undefined ? `fuzziness ${o.fuzziness}` : 'σ default';
  const kernel = o.kernel || (o.shape === 'arc' || o.shape === 'skewed' ? 'its own kernel' : 'cauchy');
  return `${i + 1}. ${o.shape}, ${n} ${n === 1 ? 'point' : 'points'}, ${kernel}, ${width}, weight ${o.weight ?? '1'}` +
    (o.degrees !== undefined ? `, ${o.degrees}°` : '');
}

function showSceneList() {
  const list = $('scene-objects');
  list.replaceChildren(...scene.objects.map((o, i) => new Option(objectCaption(o, i), String(i), false, i === selected)));
  const none = selected < 0;
  $('scene-up').disabled = none || selected === 0;
  $('scene-down').disabled = none || selected === scene.objects.length - 1;
  $('scene-remove').disabled = none;
}

// The fields show the selected object, or those new objects take.
function showSceneFields() {
  const o = scene.objects[selected];
  const shown = o || newObjects;
  $('scene-object-legend').textContent = o ? `Object ${selected + 1}` : 'New objects';
  $('scene-kernel').value = shown.kernel || 'cauchy';
  $('scene-sigma').value = shown.sigma ?? '';
  $('scene-sigma').placeholder = shown.fuzziness !== undefined ? `fuzziness ${shown.fuzziness}` : 'the default';
  $('scene-weight').value = shown.weight ?? '';
  $('scene-degrees').value = shown.degrees ?? '';
  const arc = o ? o.shape === 'arc' : (drawing ? drawing.shape : $('scene-shape').value) === 'arc';
  for (const id of ['scene-degrees']) {
    $(id).hidden = !arc;
    document.querySelector(`label[for="${id}"]`).hidden = !arc;
  }
}

$('scene-objects').addEventListener('change', () => {
  selected = Number($('scene-objects').value);
  showSceneList();
  showSceneFields();
  drawOutlines();
});

// The fields change the selected object as they are typed, or what new
// objects take.
for (const [id, key] of [['scene-kernel', 'kernel'], ['scene-sigma', 'sigma'], ['scene-weight', 'weight'],
  ['scene-degrees', 'degrees']]) {
  $(id).addEventListener(id === 'scene-kernel' ? 'change' : 'input', () => {
    const o = scene.objects[selected];
    const value = $(id).value;
    if (!o) {
      newObjects[key] = value;
      return;
    }
    if (value.trim() === '') delete o[key];
    else o[key] = value;
    if (key === 'sigma' && o.sigma !== undefined) delete o.fuzziness;  // one width or the other
    sceneChanged();
  });
}

function moveSelected(by) {
  const to = selected + by;
  if (selected < 0 || to < 0 || to >= scene.objects.length) return;
  const [o] = scene.objects.splice(selected, 1);
  scene.objects.splice(to, 0, o);
  selected = to;
  sceneChanged();
}
$('scene-up').addEventListener('click', () => moveSelected(-1));
$('scene-down').addEventListener('click', () => moveSelected(1));
$('scene-remove').addEventListener('click', () => {
  if (selected < 0) return;
  scene.objects.splice(selected, 1);
  selected = Math.min(selected, scene.objects.length - 1);
  sceneChanged();
});

// A new size takes effect when the core reads it; the picture then starts
// blank at that size.
for (const [id, key] of [['scene-width', 'width'], ['scene-height', 'height']]) {
  $(id).addEventListener('change', () => {
    scene[key] = $(id).value;
    const read = readScene(sceneText());
    sceneChanged();
    if (read.message) {
      $('scene-alert').textContent = `The scene's size is not taken: ${read.message}`;
      return;
    }
    $('scene-alert').textContent = '';
    setSceneSize(read);
  });
}

// A shape chosen starts a new object: the fields become those of new objects.
$('scene-shape').addEventListener('change', () => {
  drawing = null;
  selected = -1;
  showSceneList();
  showScenePressHint();
  showSceneFields();
  drawOutlines();
});

// --- drawing ---

function setSceneSize({width, height}) {
  if (width === sceneSize.width && height === sceneSize.height && sceneCanvas.width === width) return;
  sceneSize = {width, height};
  $('scene-width').value = String(width);
  $('scene-height').value = String(height);
  sceneCanvas.width = width;
  sceneCanvas.height = height;
  sceneCanvas.setAttribute('aria-label', `The scene's picture, ${width} by ${height} pixels`);
  $('scene-outlines').setAttribute('viewBox', `0 0 ${width} ${height}`);
  if (shownScene) shownScene.delete();
  shownScene = null;
  showSceneDownloads();
  // Blank: an empty scene's density, 0, is white.
  sceneContext.fillStyle = '#fff';
  sceneContext.fillRect(0, 0, width, height);
  sceneCross.moveTo(Math.floor(width / 2), Math.floor(height / 2));
  sizeScenePicture();
  drawOutlines();
}

// Whole screen pixels per picture pixel, twice the picture's size or about
// the windows' picture's for a small scene; a big scene is shown smaller, to
// fit the section's width.
function sizeScenePicture() {
  const ratio = window.devicePixelRatio || 1;
  const room = Math.max(100, $('scene-frame').parentElement.clientWidth);
  const {width, height} = sceneSize;
  let scale = Math.min(room / width, Math.max(2, 644 / width));
  if (scale >= 1 / ratio) scale = Math.max(1, Math.floor(scale * ratio)) / ratio;
  sceneCanvas.style.width = `${width * scale}px`;
  sceneCanvas.style.height = `${height * scale}px`;
  sceneCross.place();
}

function scenePress(x, y) {
  const shape = $('scene-shape').value;
  if (!drawing) {
    drawing = {shape, points: []};
    selected = -1;
    showSceneList();
    showSceneFields();
  }
  drawing.points.push([x, y]);
  if (drawing.points.length >= ShapePoints[shape]) finishObject();
  else {
    showScenePressHint();
    drawOutlines();
  }
}

// The object under way joins the scene with the kernel, width and weight of
// new objects (arcs and skewed Gaussians keep their own kernels).
function finishObject() {
  if (!drawing) return;
  const o = {shape: drawing.shape, points: drawing.points};
  const keys = ['sigma', 'weight'];
  if (o.shape !== 'arc' && o.shape !== 'skewed') keys.push('kernel');
  if (o.shape === 'arc') keys.push('degrees');
  for (const key of keys) if (newObjects[key].trim() !== '') o[key] = newObjects[key];
  drawing = null;
  scene.objects.push(o);
  showScenePressHint();
  sceneChanged();
}

function showScenePressHint() {
  const shape = $('scene-shape').value;
  const placed = drawing ? drawing.points.length : 0;
  const wanted = ShapePoints[shape];
  const name = $('scene-shape').selectedOptions[0].textContent.replace(/ \(.*/, '').toLowerCase().replace('gaussian', 'Gaussian');
  $('scene-press-hint').textContent = wanted === Infinity
    ? `Press the ${name}'s points on the picture; Enter or a double click ends it (${placed} placed).`
    : `Press ${wanted === 1 ? `the ${name}` : `the ${name}'s ${wanted} points`} on the picture` +
      (placed ? ` (${placed} placed).` : '.');
}

const sceneCross = keyboardCross(sceneCanvas, $('scene-cross'), () => sceneSize, (x, y) => showSceneUnderCursor(x, y), {
  ' ': scenePress,
  Enter: (x, y) => (drawing && ShapePoints[drawing.shape] === Infinity ? finishObject() : scenePress(x, y)),
  Escape: () => {
    drawing = null;
    showScenePressHint();
    drawOutlines();
  },
});

sceneCanvas.addEventListener('mousedown', (e) => {
  if (e.button !== 0) return;
  e.preventDefault();
  sceneCanvas.focus({preventScroll: true});
  const {x, y} = pixelAt(e, sceneCanvas, sceneSize.width, sceneSize.height);
  sceneCross.moveTo(x, y);
  scenePress(x, y);
});
// A double click ends a polyline or a polygon; its second press is not a point.
sceneCanvas.addEventListener('dblclick', () => {
  if (!drawing || ShapePoints[drawing.shape] !== Infinity) return;
  const p = drawing.points;
  if (p.length >= 2 && p[p.length - 1][0] === p[p.length - 2][0] && p[p.length - 1][1] === p[p.length - 2][1]) p.pop();
  finishObject();
});
sceneCanvas.addEventListener('mousemove', (e) => {
  const {x, y} = pixelAt(e, sceneCanvas, sceneSize.width, sceneSize.height);
  showSceneUnderCursor(x, y);
});

let sceneReadAt = null;  // the pixel whose density the scene's readout shows

function showSceneUnderCursor(x, y) {
  sceneReadAt = {x, y};
  const at = shownScene && shownScene.at(x, y);
  $('scene-under-cursor').textContent = at
    ? `(${x}, ${y}): density ${at.density}, gray level ${at.level}`
    : `(${x}, ${y}): render the scene to read its density.`;
}

// The objects' outlines over the picture, the selected one and the one
// under way marked; at the pixels' centres.
const SvgNs = 'http://www.w3.org/2000/svg';

function drawOutlines() {
  const svg = $('scene-outlines');
  svg.replaceChildren();
  svg.hidden = !$('scene-show-outlines').checked;
  const shapes = scene.objects.map((o, i) => [o, i === selected ? 'selected' : '']);
  if (drawing) shapes.push([drawing, 'drawing']);
  for (const [o, kind] of shapes) {
    const p = o.points.map(([x, y]) => [x + 0.5, y + 0.5]);
    let element;
    if (o.shape === 'point' || p.length === 1) {
      element = document.createElementNS(SvgNs, 'circle');
      Object.entries({cx: p[0][0], cy: p[0][1], r: 3}).forEach(([k, v]) => element.setAttribute(k, v));
    } else if (o.shape === 'arc' && p.length === 2) {
      element = document.createElementNS(SvgNs, 'circle');
      const r = Math.hypot(p[1][0] - p[0][0], p[1][1] - p[0][1]) / 2;
      Object.entries({cx: (p[0][0] + p[1][0]) / 2, cy: (p[0][1] + p[1][1]) / 2, r}).forEach(([k, v]) => element.setAttribute(k, v));
    } else {
      const closed = (o.shape === 'polygon' || o.shape === 'triangle') && kind !== 'drawing';
      element = document.createElementNS(SvgNs, closed ? 'polygon' : 'polyline');
      element.setAttribute('points', p.map((q) => q.join(',')).join(' '));
    }
    element.setAttribute('class', `outline ${o.shape} ${kind}`);
    svg.append(element);
  }
}
$('scene-show-outlines').addEventListener('change', drawOutlines);

// --- rendering ---

function showSceneDownloads() {
  $('download-scene-npy').disabled = !shownScene;
  $('download-scene-bmp').disabled = !shownScene;
}

function showSceneProgress(render) {
  $('scene-progress').max = render.height();
  $('scene-progress').value = render.pixelsDone() / render.width();
  $('scene-count').textContent = `row ${render.rowsDone()} of ${render.height()}`;
}

// Renders the scene as the page shows it, a few rows at a time into the
// module's own picture, and shows it only when it is whole: a render that is
// cancelled or faults leaves the picture as it was. Resolves to the core's
// message, empty when the picture is new, or null when cancelled.
async function renderScene(problemPrefix = 'The scene cannot be rendered: ') {
  if (sceneRun) {
    sceneRun.cancelled = true;
    await sceneRun.done;
  }
  const render = new module.SceneRender(sceneText());
  $('scene-alert').textContent = '';
  $('scene-status').textContent = '';
  if (render.message()) {
    const message = render.message();
    render.delete();
    $('scene-alert').textContent = problemPrefix + message;
    return message;
  }
  const run = {cancelled: false, focused: document.activeElement};
  run.done = new Promise((resolve) => { run.finished = resolve; });
  sceneRun = run;
  $('render-scene').disabled = true;
  $('scene').setAttribute('aria-busy', 'true');
  const started = performance.now();
  // Pixels per call, doubled or halved so that a call takes 8 to 50 ms: each
  // call also finds the objects that reach its rows, which for a scene of
  // many objects costs milliseconds of its own.
  let pixels = 64;
  await inSlices(run, () => {
    if (render.rowsDone() >= render.height()) return false;
    const callStart = performance.now();
    if (!render.renderPixels(pixels)) return false;
    const took = performance.now() - callStart;
    if (took < 8) pixels *= 2;
    else if (took > 50) pixels = Math.max(1, Math.floor(pixels / 2));
    return true;
  }, () => {
    if (performance.now() - started < SceneProgressAfterMs) return;
    showSceneProgress(render);
    $('scene-render-bar').hidden = false;
  });
  const seconds = ((performance.now() - started) / 1000).toFixed(2);
  $('scene-render-bar').hidden = true;
  $('scene').removeAttribute('aria-busy');
  $('render-scene').disabled = false;
  let outcome;
  if (render.complete()) {
    setSceneSize({width: render.width(), height: render.height()});
    if (shownScene) shownScene.delete();
    shownScene = render;
    sceneContext.putImageData(new ImageData(new Uint8ClampedArray(render.pixels()), render.width(), render.height()), 0, 0);
    const n = render.objectCount();
    $('scene-status').textContent = `Rendered ${n} ${n === 1 ? 'object' : 'objects'}, ` +
      `${render.width()} by ${render.height()} pixels, in ${seconds} s.`;
    outcome = '';
    if (sceneReadAt) showSceneUnderCursor(sceneReadAt.x, sceneReadAt.y);
  } else {
    outcome = render.message() || null;
    if (outcome) $('scene-alert').textContent = problemPrefix + outcome;
    else $('scene-status').textContent = `Render cancelled at row ${render.rowsDone()} of ${render.height()}: the picture is as it was.`;
    render.delete();
  }
  showSceneDownloads();
  if (!document.activeElement || document.activeElement === document.body) {
    if (run.focused && run.focused.isConnected && run.focused.focus) run.focused.focus({preventScroll: true});
  }
  sceneRun = null;
  run.finished(outcome);
  return outcome;
}

$('render-scene').addEventListener('click', () => renderScene());
$('cancel-scene').addEventListener('click', () => {
  if (sceneRun) sceneRun.cancelled = true;
});

// --- files and links ---

$('download-scene').addEventListener('click', () => {
  download('scene.json', new TextEncoder().encode(sceneText()), 'application/json');
});
// A file of the shown picture, if the page's memory holds it beside the picture.
function downloadScenePicture(name, bytes, type) {
  if (bytes) download(name, bytes, type);
  else $('scene-alert').textContent = `${name} cannot be made: the page's memory does not hold it beside the picture.`;
}
$('download-scene-npy').addEventListener('click', () => {
  if (shownScene) downloadScenePicture('scene.npy', shownScene.npy(), 'application/octet-stream');
});
$('download-scene-bmp').addEventListener('click', () => {
  if (shownScene) downloadScenePicture('scene.bmp', shownScene.bmp(), 'image/bmp');
});
$('copy-scene-link').addEventListener('click', async () => copyText(await sharedSceneLink(), 'The scene link',
  'scene-status'));

// A scene's text from a file or a link: the core reads it first; the page
// takes it only then, and renders it. `refused` says what the core refused;
// `faultPrefix` goes before a fault of the render.
async function openScene(text, refused, faultPrefix) {
  const read = readScene(text);
  if (read.message) {
    refused(read.message);
    return read.message;
  }
  if (sceneRun) {
    sceneRun.cancelled = true;
    await sceneRun.done;
  }
  Object.assign(scene, sceneOfText(text, read));
  drawing = null;
  selected = -1;
  $('scene-width').value = scene.width;
  $('scene-height').value = scene.height;
  showScenePressHint();
  sceneChanged();
  setSceneSize(read);
  return renderScene(faultPrefix);
}

async function openSceneFile(file) {
  const say = (message) => { $('scene-alert').textContent = `${file.name} cannot be opened: ${message}`; };
  let text;
  try {
    text = await file.text();
  } catch (error) {
    say(`the browser could not read it (${error})`);
    return;
  }
  $('scene-alert').textContent = '';
  await openScene(text, say, `${file.name} cannot be rendered: `);
}

$('scene-file').addEventListener('change', async () => {
  const [file] = $('scene-file').files;
  if (file) await openSceneFile(file);
  $('scene-file').value = '';  // the same file again is a change too
});

// A file dropped anywhere on the page is opened as a scene.
document.addEventListener('dragover', (e) => {
  if (e.dataTransfer && [...e.dataTransfer.types].includes('Files')) e.preventDefault();
});
document.addEventListener('drop', (e) => {
  const file = e.dataTransfer && e.dataTransfer.files[0];
  if (!file) return;
  e.preventDefault();
  $('scene').scrollIntoView({block: 'start'});
  openSceneFile(file);
});

// A #scene= link: the scene's text, percent-encoded (or #scene-deflate=).
// Whatever is wrong with it is said at the top; the page stays as it opens.
async function openSceneLink() {
  const hash = window.location.hash;
  let link;
  if (hash.startsWith(DeflatedKey)) {
    const text = await inflated(hash.slice(DeflatedKey.length));
    link = text === null ? {error: `the text after ${DeflatedKey} is not a deflated scene in base64url`} : {text};
  } else {
    link = textOfFragment('scene');
  }
  $('alert').textContent = '';
  const refused = (message) => {
    $('alert').textContent = `This link's scene cannot be opened: ${message}. The page starts with an empty scene.`;
  };
  if (link.error) {
    refused(link.error);
    return;
  }
  await openScene(link.text, refused, "This link's scene cannot be rendered: ");
  $('scene').scrollIntoView({block: 'start'});
}

function startScene() {
  setSceneSize(readScene(sceneText()));
  window.addEventListener('resize', sizeScenePicture);
  showScenePressHint();
  sceneChanged();
}

// --- start ------------------------------------------------------------------------

// The sizes, ranges and start values are the windows'; the page spells none.
function setUpWidgets(settings) {
  ({width: Width, height: Height, start: StartControls} = settings);
  canvas.width = Width;
  canvas.height = Height;
  canvas.setAttribute('aria-label', `The picture, ${Width} by ${Height} pixels`);
  windowCross.moveTo(Math.floor(Width / 2), Math.floor(Height / 2));
  // A slider's arrow keys move it by 1, Page Up and Page Down by its step.
  for (const id of ['fuzziness', 'angle']) {
    const {min, max, step} = settings.ranges[id];
    Object.assign($(id), {min, max});
    $(id).dataset.page = String(step);
  }
  $('angle-min').textContent = settings.ranges.angle.min;
  $('angle-max').textContent = settings.ranges.angle.max;
  for (const [id, name] of [['pixel-size', 'pixelSize'], ['pixels', 'pixels']]) {
    $(id).setAttribute('aria-valuemin', String(settings.ranges[name].min));
    $(id).setAttribute('aria-valuemax', String(settings.ranges[name].max));
    $(id).dataset.step = String(settings.ranges[name].step);
  }
  const fuzziness = settings.ranges.fuzziness;
  for (let i = fuzziness.min; i <= fuzziness.max; ++i) $('fuzziness-ticks').append(new Option('', String(i)));
}

Vormwaas().then(async (m) => {
  module = m;
  setUpWidgets(module.widgetSettings());
  newPanel();
  showControls(StartControls);
  showPressHint();
  sizePicture();
  window.addEventListener('resize', sizePicture);
  draw();
  showAvailability();
  sessionChanged();
  startScene();
  document.body.dataset.state = 'idle';
  document.body.dataset.commands = '0';
  await openLink();
  document.body.dataset.readyAt = performance.now().toFixed(1);  // ms from the start of the page's load
  document.body.dataset.ready = 'true';
}, (error) => {
  document.body.dataset.state = 'failed';
  showError(`Vormwaas could not start: ${error}`);
});
