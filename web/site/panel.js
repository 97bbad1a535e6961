// The page's side of the panel: the controls, the busy bracket, the dialogs
// and the picture on the canvas. Every command runs in the panel model
// (vormwaas.wasm), the same steps the windows and the headless replay run.
import {$, blobUrl, copyText, download, inSlices, keyboardCross, logMessage, newRun, nextPaint, pixelAt, refocus,
  showError, textOfFragment} from './common.js';

// The picture's size, the controls and their values as the panel opens: the
// windows' own, from the module (setUpWidgets).
let Width = 0;
let Height = 0;
let Controls = [];
let StartControls = null;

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

// Each control's widget, by the module's name for it: a slider, a spin edit
// or a group of radio items.
const widget = (name) => document.querySelector(`[data-control="${name}"]`);
const isSlider = (element) => element.type === 'range';
const isSpin = (element) => element.getAttribute('role') === 'spinbutton';

function valueOf(element) {
  if (isSlider(element)) return Number(element.value);
  if (isSpin(element)) return Number(element.getAttribute('aria-valuenow'));
  return Number(element.querySelector('input:checked').value);
}

function show(element, value) {
  if (isSlider(element)) element.value = value;
  else if (isSpin(element)) setSpin(element, value);
  else element.querySelector(`input[value="${value}"]`).checked = true;
}

function readControls() {
  return Object.fromEntries(Controls.map((name) => [name, valueOf(widget(name))]));
}

function showControls(c) {
  for (const name of Controls) show(widget(name), c[name]);
  showSliderValues();
}

const sliders = () => document.querySelectorAll('input[type="range"][data-control]');

function showSliderValues() {
  for (const slider of sliders()) $(`${slider.id}-value`).value = slider.value;
  showKernelWidth();
}

// What the fuzziness slider means in pixels, for the shown tab's commands:
// the module scales the position as the commands do.
function showKernelWidth() {
  if (!module) return;
  const slider = widget('fuzziness');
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

// A page moves the sliders as far as the windows' do: their steps, from the
// module.
for (const slider of sliders()) {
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
  const {x, y} = pixelAt(e, canvas, Width, Height);
  windowCross.moveTo(x, y);  // the keyboard goes on from the last press
  press(e.button, x, y);
});
canvas.addEventListener('contextmenu', (e) => e.preventDefault());
canvas.addEventListener('auxclick', (e) => e.preventDefault());
canvas.addEventListener('mousemove', (e) => {
  const {x, y} = pixelAt(e, canvas, Width, Height);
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
async function replay(script) {
  if (replaying) {
    replaying.cancelled = true;
    await replaying.done;
  }
  if (busy) return null;
  // "Cancel" goes with its bar; the focus then goes back where it was.
  const run = newRun();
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
  refocus(run);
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

// Replays a #script= link, or says why it cannot: in an alert at the top,
// since the link, not the user's clicks, brought the error.
export async function openScriptLink() {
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

// --- start ------------------------------------------------------------------------

// The sizes, controls, ranges, radio items and start values are the
// windows'; the page spells none.
function setUpWidgets(settings, controls) {
  ({width: Width, height: Height, start: StartControls} = settings);
  Controls = controls.map((c) => c.key);
  canvas.width = Width;
  canvas.height = Height;
  canvas.setAttribute('aria-label', `The picture, ${Width} by ${Height} pixels`);
  windowCross.moveTo(Math.floor(Width / 2), Math.floor(Height / 2));
  for (const control of controls) {
    const element = widget(control.key);
    const {min, max, step} = control;
    if (control.items) {
      element.append(...control.items.map((item, i) => {
        const label = document.createElement('label');
        const input = Object.assign(document.createElement('input'), {type: 'radio', name: control.key, value: String(i)});
        label.append(input, ` ${item.caption}`);
        return label;
      }));
    } else if (isSlider(element)) {
      // A slider's arrow keys move it by 1, Page Up and Page Down by its step.
      Object.assign(element, {min, max});
      element.dataset.page = String(step);
      for (const [end, value] of [['min', min], ['max', max]]) {
        const shown = $(`${element.id}-${end}`);
        if (shown) shown.textContent = value;
      }
      const ticks = element.list;
      if (ticks) for (let i = min; i <= max; ++i) ticks.append(new Option('', String(i)));
    } else {
      element.setAttribute('aria-valuemin', String(min));
      element.setAttribute('aria-valuemax', String(max));
      element.dataset.step = String(step);
    }
  }
}

export function startPanel(m) {
  module = m;
  setUpWidgets(module.widgetSettings(), module.panelControls());
  newPanel();
  showControls(StartControls);
  showPressHint();
  sizePicture();
  window.addEventListener('resize', sizePicture);
  draw();
  showAvailability();
  sessionChanged();
}
