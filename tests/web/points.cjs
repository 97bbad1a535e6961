// Reads scenes of polygons with the given numbers of points (a list of
// numbers: a region with rings of so many points) in the page's
// module under node, as the page's editor (readScene) and its workers
// (SceneRender) read them; writes each scene's two messages as JSON.
// Usage: node points.cjs SITE '[[16777215], [1500000, 600000]]'
'use strict';
const path = require('path');
const Vormwaas = require(path.resolve(process.argv[2], 'vormwaas.js'));

function polygon(points) {
  return `{"shape": "polygon", "points": [${'[1,2],'.repeat(points - 1)}[3,4]]}`;
}

const ring = (points) => `[[0,0],${'[1,2],'.repeat(points - 2)}[3,4]]`;
const object = (points) => (Array.isArray(points)
  ? `{"shape": "region", "rings": [${points.map(ring).join(', ')}]}` : polygon(points));

Vormwaas().then((module) => {
  const out = [];
  for (const counts of JSON.parse(process.argv[3])) {
    const text = `{"objects": [${counts.map(object).join(', ')}]}`;
    const read = module.readScene(text);
    const render = new module.SceneRender(text);
    out.push({read: read.message, objects: read.objects ? read.objects.length : null, render: render.message()});
    render.delete();
  }
  process.stdout.write(JSON.stringify(out));
});
