// Writes the page module's vocabulary as JSON: {shapes, controls}.
'use strict';
const path = require('path');
const Vormwaas = require(path.resolve(process.argv[2], 'vormwaas.js'));

Vormwaas().then((module) => {
  process.stdout.write(JSON.stringify({shapes: module.sceneShapes(), controls: module.panelControls()}));
});
