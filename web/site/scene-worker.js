// One of the page's scene workers: a module of its own that reads a scene
// and renders the bands of rows it is given, posting each band back, so
// that a scene is rendered on every core without the page's thread.
'use strict';
importScripts('vormwaas.js');

const ready = Vormwaas();
let render = null;  // the scene of the render under way

// The band in one go: the page cancels by ending the worker, and shows its
// progress band by band.
function renderBand(first, rows) {
  render.band(first, rows);
  if (!render.renderPixels(render.bandRows() * render.width())) return {type: 'fault', first, message: render.message()};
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
