// What the panel and the scene editor share: elements by id, files handed
// to the browser, the messages and the error dialog, the keyboard's cross
// on a picture, links' text, and work done in slices between paints.

export const $ = (id) => document.getElementById(id);

// --- files ---

export function blobUrl(bytes, type) {
  return URL.createObjectURL(new Blob([bytes], {type}));
}

export function download(name, bytes, type) {
  const a = document.createElement('a');
  a.href = blobUrl(bytes, type);
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 10000);
}

// --- messages ---

export function logMessage(text) {
  const item = document.createElement('li');
  item.textContent = text;
  $('messages').append(item);
}

export function showError(text) {
  logMessage(text);
  $('error-text').textContent = text;
  const dialog = $('error-dialog');
  const back = document.activeElement;
  dialog.addEventListener('close', () => back && back.focus && back.focus(), {once: true});
  dialog.showModal();
}

export async function copyText(text, what, status = 'session-status') {
  try {
    await navigator.clipboard.writeText(text);
    $(status).textContent = `${what} copied.`;
  } catch {
    showError(`${what} could not be copied: the browser refused the clipboard.`);
  }
}

// --- pictures ---

// The picture pixel under a mouse event on a canvas of that many pixels.
export function pixelAt(e, target, width, height) {
  const r = target.getBoundingClientRect();
  const x = Math.floor(((e.clientX - r.left) * width) / r.width);
  const y = Math.floor(((e.clientY - r.top) * height) / r.height);
  return {x: Math.min(width - 1, Math.max(0, x)), y: Math.min(height - 1, Math.max(0, y))};
}

// The keyboard's cross on a picture: it shows while the picture has the
// focus, the arrows move it (Shift: 10 pixels) and `keys` say what the other
// keys do at its pixel. `size()` is the picture's size in pixels.
export function keyboardCross(target, cross, size, moved, keys) {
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

// --- work between paints ---

// Lets the browser show the busy state before a command takes the thread.
export function nextPaint() {
  return new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
}

const SliceMs = 16;

// Runs `step` until it says it is done (false) or `run` is cancelled,
// letting the browser in every SliceMs; `between` shows how far it got.
export async function inSlices(run, step, between) {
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

// A run that can be cancelled and awaited: {cancelled, done, finished}.
export function newRun() {
  const run = {cancelled: false, focused: document.activeElement};
  run.done = new Promise((resolve) => { run.finished = resolve; });
  return run;
}

// After a run, the focus goes back where it was when nothing took it since.
export function refocus(run) {
  if (!document.activeElement || document.activeElement === document.body) {
    if (run.focused && run.focused.isConnected && run.focused.focus) run.focused.focus({preventScroll: true});
  }
}

// --- links ---

// A link's text: what follows #script= or #scene=, percent-encoded. What is
// wrong with a link that is not, and where, for the page to say.
export function textOfFragment(key) {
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
