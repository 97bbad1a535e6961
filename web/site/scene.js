// The scene editor: many objects in one picture, the scene file of
// vormwaas-render --scene. The core reads every scene text and renders it
// (in the page's scene workers); the page keeps the objects as typed.
import {$, copyText, download, keyboardCross, newRun, pixelAt, refocus, textOfFragment} from './common.js';
import {readInWorker, renderInBands} from './scene-workers.js';

let module = null;
// The shapes (the module's sceneShapes), the kernels and fields as the core
// reads them, and what an object is given unless told (sceneVocabulary).
let vocabulary = null;
let shapeOf = null;  // a shape's entry by its name

// The scene as the page edits it, in the file's form (docs/SCENES.md). Sizes
// and numbers are kept as typed and written into the file's text as they
// are, or as strings when they are no JSON numbers: the core reads the text
// and names what it refuses, as the command line does after --scene.
const scene = {width: '', height: '', objects: []};
let sceneSize = {width: 0, height: 0};  // the scene picture's size, as the core read it
let drawing = null;  // the object whose points are being pressed: {shape, points}, a region's {shape, rings}
let selected = -1;  // the object the fields edit, or -1: the fields are those of new objects
let newObjects = null;  // the fields of new objects
let shownScene = null;  // the rendered scene on the picture: {width, height, objectCount, densities, levels}
let sceneRun = null;  // the render or read under way: {cancelled, done, finished, stop}
const sceneCanvas = $('scene-picture');
const sceneContext = sceneCanvas.getContext('2d');
const SceneProgressAfterMs = 500;
// The fields the page's boxes edit, kept as typed.
const TypedFields = ['sigma', 'degrees', 'weight'];
// The new objects' width until one is typed.
const NewObjectSigma = '2';

// The page's words for the shapes; a shape without them is shown by its name.
const ShapeWords = {skewed: 'Skewed Gaussian'};
const PointWords = {arc: (n) => `a diameter's ${n} ends`, skewed: (n) => `axis, ${n} points`};

const pointsWanted = (name) => shapeOf[name].mostPoints ?? Infinity;
// A shape that takes fewer kernels than there are has one of its own.
const ownKernel = (name) => shapeOf[name].kernels.length < vocabulary.kernels.length;
const capitalised = (word) => word[0].toUpperCase() + word.slice(1);
// A region's points come in rings: the outer boundary, then holes.
const hasRings = (name) => shapeOf[name].rings;
// The points that presses add to: a region's last ring.
const pressedPoints = (o) => (o.rings ? o.rings[o.rings.length - 1] : o.points);
const allPoints = (o) => (o.rings ? o.rings.flat() : o.points);

function shapeCaption({name, mostPoints: most}) {
  const title = ShapeWords[name] || capitalised(name);
  if (most === null) return `${title} (Enter ends)`;
  if (most === 1) return title;
  return `${title} (${PointWords[name] ? PointWords[name](most) : `${most} points`})`;
}

// A field's text as the file has it: a JSON number as typed, else a string
// (that the core refuses by name).
function numberText(text) {
  const trimmed = String(text).trim();
  return /^-?(0|[1-9]\d*)(\.\d+)?([eE][+-]?\d+)?$/.test(trimmed) ? trimmed : JSON.stringify(trimmed);
}

function objectText(o) {
  const fields = vocabulary.fields.filter((key) => o[key] !== undefined)
    .map((key) => `"${key}": ${TypedFields.includes(key) ? numberText(o[key]) : JSON.stringify(o[key])}`);
  return `{${fields.join(', ')}}`;
}

function sizeText(width, height) {
  return `"size": [${numberText(width)}, ${numberText(height)}]`;
}

function sceneText() {
  const objects = scene.objects.map(objectText);
  const list = objects.length === 0 ? '[]' : `[\n  ${objects.join(',\n  ')}\n ]`;
  return `{${sizeText(scene.width, scene.height)},\n "objects": ${list}}\n`;
}

// The page's objects from the core's reading: every field the core read,
// numbers written back as the shortest text of the same double.
function sceneOfRead(read) {
  let at = 0;
  const xy = read.coordinates;
  const objects = read.objects.map((o) => {
    const take = (n) => Array.from({length: n}, () => [xy[at++], xy[at++]]);
    const object = o.rings ? {shape: o.shape, rings: o.rings.map(take)} : {shape: o.shape, points: take(o.points)};
    for (const key of vocabulary.fields) {
      if (key === 'shape' || key === 'points' || key === 'rings' || o[key] === undefined) continue;
      object[key] = TypedFields.includes(key) ? String(o[key]) : o[key];
    }
    return object;
  });
  return {width: String(read.width), height: String(read.height), objects};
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
// A deflated link inflates to at most this many bytes: about 16,000,000
// points, past what the page's memory reads.
const InflatedMost = 256 * 2 ** 20;

async function deflated(text) {
  const stream = new Blob([new TextEncoder().encode(text)]).stream().pipeThrough(new CompressionStream('deflate-raw'));
  const bytes = new Uint8Array(await new Response(stream).arrayBuffer());
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

// The text of a deflated link: {text}, or {error} when it is not base64url
// of raw DEFLATE of UTF-8 text or inflates past InflatedMost, where the
// inflating stops.
async function inflated(encoded) {
  const notDeflated = {error: `the text after ${DeflatedKey} is not a deflated scene in base64url`};
  let bytes;
  try {
    bytes = Uint8Array.from(atob(encoded.replace(/-/g, '+').replace(/_/g, '/')), (c) => c.charCodeAt(0));
  } catch {
    return notDeflated;
  }
  const reader = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate-raw')).getReader();
  const parts = [];
  let length = 0;
  try {
    for (let part; !(part = await reader.read()).done;) {
      if ((length += part.value.length) > InflatedMost) {
        reader.cancel();
        return {error: `the scene after ${DeflatedKey} is too large: it inflates to more than ${InflatedMost} bytes ` +
                       `(${InflatedMost / 2 ** 20} MiB), the most the page reads from a link`};
      }
      parts.push(part.value);
    }
    return {text: new TextDecoder('utf-8', {fatal: true}).decode(await new Blob(parts).arrayBuffer())};
  } catch {
    return notDeflated;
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
  const n = allPoints(o).length;
  const rings = o.rings ? `${o.rings.length} ${o.rings.length === 1 ? 'ring' : 'rings'} of ` : '';
  const width = o.sigma !== undefined ? `σ ${o.sigma} px` : o.fuzziness !== undefined ? `fuzziness ${o.fuzziness}` : 'σ default';
  const kernel = o.kernel || (ownKernel(o.shape) ? 'its own kernel' : vocabulary.kernel);
  return `${i + 1}. ${o.shape}, ${rings}${n} ${n === 1 ? 'point' : 'points'}, ${kernel}, ${width}, weight ${o.weight ?? vocabulary.weight}` +
    (o.degrees !== undefined ? `, ${o.degrees}°` : '');
}

// Lists and outlines of many objects are built Chunk objects at a time,
// letting the browser in between: an option takes some 20 microseconds, so
// a scene of 250,000 objects would otherwise hold the page for seconds. The
// first chunk is built at once; a newer build of the same thing ends an
// older one.
const Chunk = 500;

function chunked() {
  let latest = 0;
  return async (count, build) => {
    const version = ++latest;
    for (let start = 0; start < count; start += Chunk) {
      if (start > 0) {
        await new Promise((resolve) => setTimeout(resolve, 0));
        if (version !== latest) return;
      }
      build(start, Math.min(start + Chunk, count));
    }
  };
}
const listInChunks = chunked();
const outlinesInChunks = chunked();

function showSceneList() {
  const none = selected < 0;
  $('scene-up').disabled = none || selected === 0;
  $('scene-down').disabled = none || selected === scene.objects.length - 1;
  $('scene-remove').disabled = none;
  const list = $('scene-objects');
  list.replaceChildren();
  listInChunks(scene.objects.length, (start, end) => {
    const options = document.createDocumentFragment();
    for (let i = start; i < end; ++i)
      options.append(new Option(objectCaption(scene.objects[i], i), String(i), false, i === selected));
    list.append(options);
  });
}

// The fields show the selected object, or those new objects take.
function showSceneFields() {
  const o = scene.objects[selected];
  const shown = o || newObjects;
  $('scene-object-legend').textContent = o ? `Object ${selected + 1}` : 'New objects';
  $('scene-kernel').value = shown.kernel || vocabulary.kernel;
  $('scene-sigma').value = shown.sigma ?? '';
  $('scene-sigma').placeholder = shown.fuzziness !== undefined ? `fuzziness ${shown.fuzziness}` : 'the default';
  $('scene-weight').value = shown.weight ?? '';
  $('scene-degrees').value = shown.degrees ?? '';
  const degrees = shapeOf[o ? o.shape : (drawing ? drawing.shape : $('scene-shape').value)].degrees;
  for (const id of ['scene-degrees']) {
    $(id).hidden = !degrees;
    document.querySelector(`label[for="${id}"]`).hidden = !degrees;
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

// A new size takes effect when the core reads it (the size alone, not the
// objects); the picture then starts blank at that size.
for (const [id, key] of [['scene-width', 'width'], ['scene-height', 'height']]) {
  $(id).addEventListener('change', () => {
    scene[key] = $(id).value;
    const read = module.readScene(`{${sizeText(scene.width, scene.height)}, "objects": []}`);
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

// A region's ring under way closes (its closing edge is implied) and its
// next presses are a hole's.
function startHole() {
  if (!drawing || !drawing.rings || pressedPoints(drawing).length === 0) return;
  drawing.rings.push([]);
  showScenePressHint();
  drawOutlines();
}
$('scene-hole').addEventListener('click', () => {
  startHole();
  sceneCanvas.focus({preventScroll: true});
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
  shownScene = null;
  $('scene-legend').hidden = true;
  $('scene-level-lines').replaceChildren();
  shownLines = null;
  $('download-scene-lines').disabled = true;
  $('scene-level-lines').setAttribute('viewBox', `0 0 ${width} ${height}`);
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
  const legend = $('scene-legend');
  const legendWidth = legend.hidden ? 0 : legend.width + 8;  // and the gap
  const room = Math.max(100, $('scene-frame').parentElement.clientWidth);
  const {width, height} = sceneSize;
  let scale = Math.min(room / (width + legendWidth), Math.max(2, (2 * vocabulary.width) / width));
  if (scale >= 1 / ratio) scale = Math.max(1, Math.floor(scale * ratio)) / ratio;
  sceneCanvas.style.width = `${width * scale}px`;
  sceneCanvas.style.height = `${height * scale}px`;
  legend.style.width = `${legend.width * scale}px`;
  legend.style.height = `${height * scale}px`;
  sceneCross.place();
}

function scenePress(x, y) {
  const shape = $('scene-shape').value;
  if (!drawing) {
    drawing = hasRings(shape) ? {shape, rings: [[]]} : {shape, points: []};
    selected = -1;
    showSceneList();
    showSceneFields();
  }
  pressedPoints(drawing).push([x, y]);
  if (pressedPoints(drawing).length >= pointsWanted(shape)) finishObject();
  else {
    showScenePressHint();
    drawOutlines();
  }
}

// The object under way joins the scene with the kernel, width and weight of
// new objects (shapes with kernels of their own keep them). A hole started
// and not pressed is dropped; a ring too short is the core's to refuse.
function finishObject() {
  if (!drawing) return;
  if (drawing.rings && drawing.rings.length > 1 && pressedPoints(drawing).length === 0) drawing.rings.pop();
  const o = drawing.rings ? {shape: drawing.shape, rings: drawing.rings} : {shape: drawing.shape, points: drawing.points};
  const keys = ['sigma', 'weight'];
  if (!ownKernel(o.shape)) keys.push('kernel');
  const {degrees} = shapeOf[o.shape];
  if (degrees) keys.push('degrees');
  for (const key of keys) if (newObjects[key].trim() !== '') o[key] = newObjects[key];
  drawing = null;
  scene.objects.push(o);
  showScenePressHint();
  sceneChanged();
}

function showScenePressHint() {
  const shape = $('scene-shape').value;
  const placed = drawing ? pressedPoints(drawing).length : 0;
  const wanted = pointsWanted(shape);
  const name = $('scene-shape').selectedOptions[0].textContent.replace(/ \(.*/, '').toLowerCase().replace('gaussian', 'Gaussian');
  const rings = hasRings(shape);
  $('scene-hole').hidden = !rings;
  $('scene-hole').disabled = !drawing || !drawing.rings || placed === 0;
  const ring = drawing && drawing.rings && drawing.rings.length > 1 ? `hole ${drawing.rings.length - 1}` : 'outer ring';
  $('scene-press-hint').textContent = rings
    ? `Press the region's ${ring} on the picture; H or "Start a Hole" closes it and starts a hole, ` +
      `Enter or a double click ends the region (${placed} placed).`
    : wanted === Infinity
    ? `Press the ${name}'s points on the picture; Enter or a double click ends it (${placed} placed).`
    : `Press ${wanted === 1 ? `the ${name}` : `the ${name}'s ${wanted} points`} on the picture` +
      (placed ? ` (${placed} placed).` : '.');
}

const sceneCross = keyboardCross(sceneCanvas, $('scene-cross'), () => sceneSize, (x, y) => showSceneUnderCursor(x, y), {
  ' ': scenePress,
  Enter: (x, y) => (drawing && pointsWanted(drawing.shape) === Infinity ? finishObject() : scenePress(x, y)),
  h: startHole,
  H: startHole,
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
  if (!drawing || pointsWanted(drawing.shape) !== Infinity) return;
  const p = pressedPoints(drawing);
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
  const s = shownScene;
  const i = y * sceneSize.width + x;
  $('scene-under-cursor').textContent = s
    ? `(${x}, ${y}): density ${s.densities[i]}, gray level ${s.levels[i]}`
    : `(${x}, ${y}): render the scene to read its density.`;
}

// The objects' outlines over the picture, the selected one and the one
// under way marked; at the pixels' centres. A shape with degrees is an arc
// of the circle on its diameter.
const SvgNs = 'http://www.w3.org/2000/svg';

// A region is one path of its rings, filled by the nonzero rule with the
// outer ring turned one way and the holes the other: the area where its
// winding number is not 0. The ring under way is left open.
function regionOutline(o, kind) {
  const shoelace = (ring) => ring.reduce((sum, [x, y], i) => {
    const [u, v] = ring[(i + 1) % ring.length];
    return sum + (x * v - u * y);
  }, 0);
  const d = o.rings.map((ring, i) => {
    const turned = (shoelace(ring) < 0) === (i === 0) ? [...ring].reverse() : ring;
    const open = kind === 'drawing' && i === o.rings.length - 1;
    const points = (open ? ring : turned).map(([x, y]) => `${x + 0.5},${y + 0.5}`);
    return points.length ? `M${points.join('L')}${open ? '' : 'Z'}` : '';
  }).join('');
  const element = document.createElementNS(SvgNs, 'path');
  element.setAttribute('d', d);
  return element;
}

function outlineOf(o, kind) {
  if (o.rings) return regionOutline(o, kind);
  const p = o.points.map(([x, y]) => [x + 0.5, y + 0.5]);
  const {degrees, closed} = shapeOf[o.shape];
  const circle = (attributes) => {
    const element = document.createElementNS(SvgNs, 'circle');
    Object.entries(attributes).forEach(([k, v]) => element.setAttribute(k, v));
    return element;
  };
  if (p.length === 1) return circle({cx: p[0][0], cy: p[0][1], r: 3});
  if (degrees && p.length === 2) {
    const r = Math.hypot(p[1][0] - p[0][0], p[1][1] - p[0][1]) / 2;
    return circle({cx: (p[0][0] + p[1][0]) / 2, cy: (p[0][1] + p[1][1]) / 2, r});
  }
  const element = document.createElementNS(SvgNs, closed && kind !== 'drawing' ? 'polygon' : 'polyline');
  element.setAttribute('points', p.map((q) => q.join(',')).join(' '));
  return element;
}

function drawOutlines() {
  const svg = $('scene-outlines');
  // An SVG element has no `hidden` property: the style hides it.
  svg.style.display = $('scene-show-outlines').checked ? '' : 'none';
  const shapes = scene.objects.map((o, i) => [o, i === selected ? 'selected' : '']);
  if (drawing) shapes.push([drawing, 'drawing']);
  svg.replaceChildren();
  outlinesInChunks(shapes.length, (start, end) => {
    svg.append(...shapes.slice(start, end).map(([o, kind]) => {
      const element = outlineOf(o, kind);
      element.setAttribute('class', `outline ${o.shape} ${kind}`);
      return element;
    }));
  });
}
$('scene-show-outlines').addEventListener('change', drawOutlines);

// --- colours ---

// A range's end as typed: a number, or the message that it is none.
function rangeEnd(id, name) {
  const text = $(id).value.trim();
  const value = Number(text);
  return text !== '' && Number.isFinite(value) ? {value} : {message: `${name}: ${JSON.stringify(text)} is not a number`};
}

// The shown scene in the chosen colour map and range, with its colour bar
// beside it; the core paints both, as the command line's PNG and its
// --legend. A map or range refused leaves the picture as it was.
function paintShownScene() {
  const s = shownScene;
  if (!s) return;
  const [lo, hi] = [rangeEnd('scene-range-lo', 'range from'), rangeEnd('scene-range-hi', 'range to')];
  const painted = lo.message || hi.message ? {message: lo.message || hi.message}
    : module.paintScene(s.densities, s.height, $('scene-colormap').value, lo.value, hi.value);
  $('scene-display-alert').textContent = painted.message ? `The picture cannot be shown so: ${painted.message}.` : '';
  if (painted.message) return;
  sceneContext.putImageData(new ImageData(painted.picture, s.width, s.height), 0, 0);
  const legend = $('scene-legend');
  legend.width = painted.legend.width;
  legend.height = s.height;
  legend.getContext('2d').putImageData(new ImageData(painted.legend.rgba, painted.legend.width, s.height), 0, 0);
  legend.hidden = false;
  sizeScenePicture();
}
$('scene-colormap').addEventListener('change', paintShownScene);

let shownLines = null;  // the level lines over the picture, as the command line's .geojson text

// The level lines of the shown scene's exact density at the levels typed,
// found by the core as the command line's --contours finds them, over the
// picture at the pixels' centres.
function drawLevelLines() {
  const svg = $('scene-level-lines');
  svg.replaceChildren();
  shownLines = null;
  $('download-scene-lines').disabled = true;
  const texts = $('scene-levels').value.split(',').map((t) => t.trim());
  const s = shownScene;
  let message = '';
  if (s && texts.join('') !== '') {
    const bad = texts.find((t) => t === '' || !Number.isFinite(Number(t)));
    const found = bad === undefined ? module.sceneLevelLines(s.text, s.densities, texts.map(Number)) : null;
    message = found ? found.message : `${JSON.stringify(bad)} is not a number`;
    if (!message) {
      for (const set of found.sets) {
        for (const line of set.lines) {
          const element = document.createElementNS(SvgNs, 'polyline');
          const xy = line.points;
          const points = [];
          for (let i = 0; i < xy.length; i += 2) points.push(`${xy[i] + 0.5},${xy[i + 1] + 0.5}`);
          element.setAttribute('points', points.join(' '));
          element.setAttribute('class', 'level-line');
          element.dataset.level = String(set.level);
          svg.append(element);
        }
      }
      shownLines = found.geojson;
      $('download-scene-lines').disabled = false;
    }
  }
  $('scene-lines-alert').textContent = message ? `The level lines cannot be drawn: ${message}.` : '';
}
$('scene-levels').addEventListener('change', drawLevelLines);
$('download-scene-lines').addEventListener('click', () => {
  if (shownLines) download('scene-lines.geojson', new TextEncoder().encode(shownLines), 'application/geo+json');
});
for (const id of ['scene-range-lo', 'scene-range-hi']) $(id).addEventListener('change', paintShownScene);

// --- rendering ---

function showSceneDownloads() {
  $('download-scene-npy').disabled = !shownScene;
  $('download-scene-bmp').disabled = !shownScene;
}

function showSceneProgress(pixels, width, height) {
  $('scene-progress').max = height;
  $('scene-progress').value = pixels / width;
  $('scene-count').textContent = `row ${Math.floor(pixels / width)} of ${height}`;
}

async function stopSceneRun() {
  if (!sceneRun) return;
  sceneRun.cancelled = true;
  if (sceneRun.stop) sceneRun.stop();
  await sceneRun.done;
}

// Renders the scene as the page shows it, in bands on the scene workers,
// and shows it only when it is whole: a render that is cancelled or faults
// leaves the picture as it was. Resolves to the core's message, empty when
// the picture is new, or null when cancelled.
async function renderScene(problemPrefix = 'The scene cannot be rendered: ') {
  await stopSceneRun();
  const run = newRun();
  sceneRun = run;
  $('scene-alert').textContent = '';
  $('scene-status').textContent = '';
  $('render-scene').disabled = true;
  $('scene').setAttribute('aria-busy', 'true');
  const started = performance.now();
  // The bar shows once a render takes SceneProgressAfterMs, and moves as
  // bands come back.
  let progress = null;
  const showBar = () => {
    if (!progress || performance.now() - started < SceneProgressAfterMs) return;
    showSceneProgress(...progress);
    $('scene-render-bar').hidden = false;
  };
  const barTimer = setTimeout(showBar, SceneProgressAfterMs);
  const text = sceneText();
  const rendered = await renderInBands(text, run, (...done) => {
    progress = done;
    showBar();
  });
  clearTimeout(barTimer);
  const seconds = ((performance.now() - started) / 1000).toFixed(2);
  $('scene-render-bar').hidden = true;
  $('scene').removeAttribute('aria-busy');
  $('render-scene').disabled = false;
  let outcome;
  if (rendered.densities) {
    const {width, height, objectCount: n} = rendered;
    setSceneSize({width, height});
    shownScene = {...rendered, text};
    paintShownScene();
    drawLevelLines();
    $('scene-status').textContent = `Rendered ${n} ${n === 1 ? 'object' : 'objects'}, ` +
      `${width} by ${height} pixels, in ${seconds} s.`;
    outcome = '';
    if (sceneReadAt) showSceneUnderCursor(sceneReadAt.x, sceneReadAt.y);
  } else if (rendered.message) {
    outcome = rendered.message;
    $('scene-alert').textContent = problemPrefix + outcome;
  } else {
    outcome = null;
    $('scene-status').textContent = 'Render cancelled: the picture is as it was.';
  }
  showSceneDownloads();
  refocus(run);
  sceneRun = null;
  run.finished(outcome);
  return outcome;
}

$('render-scene').addEventListener('click', () => renderScene());
$('cancel-scene').addEventListener('click', () => {
  if (!sceneRun) return;
  sceneRun.cancelled = true;
  if (sceneRun.stop) sceneRun.stop();
});

// --- files and links ---

$('download-scene').addEventListener('click', () => {
  download('scene.json', new TextEncoder().encode(sceneText()), 'application/json');
});
// A file of the shown picture, if the page's memory holds it.
function downloadScenePicture(name, bytes, type) {
  if (bytes) download(name, bytes, type);
  else $('scene-alert').textContent = `${name} cannot be made: the page's memory does not hold it.`;
}
$('download-scene-npy').addEventListener('click', () => {
  const s = shownScene;
  if (s) downloadScenePicture('scene.npy', module.scenePictureNpy(s.width, s.height, s.densities), 'application/octet-stream');
});
$('download-scene-bmp').addEventListener('click', () => {
  const s = shownScene;
  if (s) downloadScenePicture('scene.bmp', module.scenePictureBmp(s.width, s.height, s.levels), 'image/bmp');
});
$('copy-scene-link').addEventListener('click', async () => copyText(await sharedSceneLink(), 'The scene link',
  'scene-status'));

// A scene's text from a file or a link: the core reads it once, in a
// worker; the page takes it only then, and renders it. `refused` says what
// the core refused; `faultPrefix` goes before a fault of the render.
async function openScene(text, refused, faultPrefix) {
  await stopSceneRun();
  $('scene-status').textContent = `Reading the scene (${text.length} characters)…`;
  const read = await readInWorker(text);
  $('scene-status').textContent = '';
  if (read.message) {
    refused(read.message);
    return read.message;
  }
  Object.assign(scene, sceneOfRead(read));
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

export const isSceneLink = () => textOfFragment('scene') !== null || window.location.hash.startsWith(DeflatedKey);

// A #scene= link: the scene's text, percent-encoded (or #scene-deflate=).
// Whatever is wrong with it is said at the top; the page stays as it opens.
export async function openSceneLink() {
  const hash = window.location.hash;
  const link = hash.startsWith(DeflatedKey) ? await inflated(hash.slice(DeflatedKey.length)) : textOfFragment('scene');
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

// The lists, the fields and the picture's size from the module's vocabulary.
export function startScene(m) {
  module = m;
  vocabulary = module.sceneVocabulary();
  const shapes = module.sceneShapes();
  shapeOf = Object.fromEntries(shapes.map((s) => [s.name, s]));
  $('scene-shape').replaceChildren(...shapes.map((s) => new Option(shapeCaption(s), s.name)));
  $('scene-shape').value = 'polyline';
  $('scene-colormap').replaceChildren(...module.colorMaps().map((name) => new Option(capitalised(name), name)));
  $('scene-kernel').replaceChildren(...vocabulary.kernels.map((k) => new Option(capitalised(k), k)));
  newObjects = {kernel: vocabulary.kernel, sigma: NewObjectSigma, weight: String(vocabulary.weight),
                degrees: String(vocabulary.degrees)};
  $('scene-weight').placeholder = String(vocabulary.weight);
  $('scene-degrees').placeholder = String(vocabulary.degrees);
  Object.assign(scene, {width: String(vocabulary.width), height: String(vocabulary.height)});
  setSceneSize({width: vocabulary.width, height: vocabulary.height});
  window.addEventListener('resize', sizeScenePicture);
  showScenePressHint();
  sceneChanged();
}
