// One of the page's scene workers: a module of its own that reads a scene
// and renders the bands of rows it is given, posting each band back, so
// that a scene is rendered on every core without the page's thread.
'use strict';
importScripts('vormwaas.js');

const ready = Vormwaas();
let render = null;  // the scene of the render under way
const ProgressMs = 50;

function renderBand(first, rows) {
  render.band(first, rows);
  // Pixels per call, doubled or halved so that a call takes 8 to 50 ms, and
  // how far it got, posted for the page's progress bar.
  let pixels = 64;
  let posted = performance.now();
  while (render.rowsDone() < render.bandRows()) {
    const start = performance.now();
    if (!render.renderPixels(pixels)) return {type: 'fault', first, message: render.message()};
    const took = performance.now() - start;
    if (took < 8) pixels *= 2;
    else if (took > 50) pixels = Math.max(1, Math.floor(pixels / 2));
    if (performance.now() - posted > ProgressMs) {
      postMessage({type: 'progress', pixels: render.pixelsDone()});
      posted = performance.now();
    }
  }
  const densities = render.densities();
  const levels = render.levels();
  return {type: 'band', first, rows, densities, levels, transfer: [densities.buffer, levels.buffer]};
}

onmessage = async ({data}) => {
  const module = await ready;
  let reply;
  if (data.type === 'read') {
    const read = module.readScene(data.text);
    reply = {type: 'read', read, transfer: read.coordinates ? [read.coordinates.buffer] : []};
  } else if (data.type === 'scene') {
    if (render) render.delete();
    render = new module.SceneRender(data.text);
    reply = {type: 'scene', message: render.message(), width: render.width(), height: render.height(),
             objectCount: render.objectCount()};
  } else {
    reply = renderBand(data.first, data.rows);
  }
  const {transfer = [], ...message} = reply;
  postMessage(message, transfer);
};
