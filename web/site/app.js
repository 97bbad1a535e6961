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
let keyCursor = {x: 0, y: 0};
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
  placeKeyCursor();
}

function pictureScale() {
  return canvas.getBoundingClientRect().width / Width;
}

function pixelAt(e) {
  const r = canvas.getBoundingClientRect();
  const x = Math.floor(((e.clientX - r.left) * Width) / r.width);
  const y = Math.floor(((e.clientY - r.top) * Height) / r.height);
  return {x: Math.min(Width - 1, Math.max(0, x)), y: Math.min(Height - 1, Math.max(0, y))};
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

canvas.addEventListener('mousedown', (e) => {
  e.preventDefault();  // no middle-button scrolling, no text selection
  canvas.focus({preventScroll: true});
  const {x, y} = pixelAt(e);
  keyCursor = {x, y};  // the keyboard goes on from the last press
  placeKeyCursor();
  press(e.button, x, y);
});
canvas.addEventListener('contextmenu', (e) => e.preventDefault());
canvas.addEventListener('auxclick', (e) => e.preventDefault());
canvas.addEventListener('mousemove', (e) => {
  const {x, y} = pixelAt(e);
  showUnderCursor(x, y);
});

function placeKeyCursor() {
  const cross = $('key-cursor');
  const s = pictureScale();
  cross.style.left = `${(keyCursor.x + 0.5) * s}px`;
  cross.style.top = `${(keyCursor.y + 0.5) * s}px`;
}

canvas.addEventListener('focus', () => {
  $('key-cursor').hidden = false;
  placeKeyCursor();
});
canvas.addEventListener('blur', () => {
  $('key-cursor').hidden = true;
});
canvas.addEventListener('keydown', (e) => {
  const step = e.shiftKey ? 10 : 1;
  const moves = {ArrowLeft: [-step, 0], ArrowRight: [step, 0], ArrowUp: [0, -step], ArrowDown: [0, step]};
  if (moves[e.key]) {
    keyCursor.x = Math.min(Width - 1, Math.max(0, keyCursor.x + moves[e.key][0]));
    keyCursor.y = Math.min(Height - 1, Math.max(0, keyCursor.y + moves[e.key][1]));
    placeKeyCursor();
    showUnderCursor(keyCursor.x, keyCursor.y);
  } else if (e.key === 'Enter' || e.key === ' ') {
    press(0, keyCursor.x, keyCursor.y);
  } else {
    return;
  }
  e.preventDefault();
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

async function copyText(text, what) {
  try {
    await navigator.clipboard.writeText(text);
    $('session-status').textContent = `${what} copied.`;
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
const ReplaySliceMs = 16;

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
    await nextPaint();
    let sliceStart = performance.now();
    while (panel.replayedLines() < lines && !run.cancelled) {
      for (const message of panel.replayLine()) {
        failures.push(message);
        logMessage(message);
      }
      if (performance.now() - sliceStart > ReplaySliceMs) {
        draw();
        showControls(panel.controls());
        showReplayProgress(lines);
        await new Promise((resolve) => setTimeout(resolve, 0));
        sliceStart = performance.now();
      }
    }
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

// A link's script: the text after #script=, percent-encoded. What is wrong
// with a link that is not, and where, for the page to say.
function scriptOfFragment() {
  const hash = window.location.hash;
  if (!hash.startsWith('#script=')) return null;
  const encoded = hash.slice('#script='.length);
  try {
    return {script: decodeURIComponent(encoded)};
  } catch {
    const badEscape = /%(?![0-9A-Fa-f]{2})/.exec(encoded);
    if (badEscape) {
      return {error: `"${encoded.slice(badEscape.index, badEscape.index + 3)}" at character ${badEscape.index + 1} ` +
                     'after #script= is not % followed by two hexadecimal digits'};
    }
    for (const escapes of encoded.matchAll(/(%[0-9A-Fa-f]{2})+/g)) {
      try {
        decodeURIComponent(escapes[0]);
      } catch {
        return {error: `the bytes ${escapes[0]} at character ${escapes.index + 1} after #script= are not UTF-8 text`};
      }
    }
    return {error: 'the text after #script= is not percent-encoded text'};
  }
}

// Replays the link's script, or says why it cannot: in an alert at the top,
// since the link, not the user's clicks, brought the error.
async function openLink() {
  const link = scriptOfFragment();
  if (link === null) return;
  $('alert').textContent = '';
  if (link.error) {
    $('alert').textContent = `This link cannot be replayed: ${link.error}. The page starts as the panel opens.`;
    return;
  }
  $('replay-text').value = link.script;
  const outcome = await replay(link.script);
  if (outcome && outcome.failures.length > 0) {
    const more = outcome.failures.length - 1;
    $('alert').textContent = `This link's script has errors: ${outcome.failures[0]}` +
      (more > 0 ? ` (and ${more} more, listed under Messages).` : '.');
  }
}

window.addEventListener('hashchange', openLink);

// --- start ------------------------------------------------------------------------

// The sizes, ranges and start values are the windows'; the page spells none.
function setUpWidgets(settings) {
  ({width: Width, height: Height, start: StartControls} = settings);
  canvas.width = Width;
  canvas.height = Height;
  canvas.setAttribute('aria-label', `The picture, ${Width} by ${Height} pixels`);
  keyCursor = {x: Math.floor(Width / 2), y: Math.floor(Height / 2)};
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
  document.body.dataset.state = 'idle';
  document.body.dataset.commands = '0';
  await openLink();
  document.body.dataset.readyAt = performance.now().toFixed(1);  // ms from the start of the page's load
  document.body.dataset.ready = 'true';
}, (error) => {
  document.body.dataset.state = 'failed';
  showError(`Vormwaas could not start: ${error}`);
});
