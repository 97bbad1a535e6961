// Replays standard input in the page's module under node and writes the
// files of its save lines and its messages as JSON on standard output.
'use strict';
const path = require('path');
const Vormwaas = require(path.resolve(process.argv[2], 'vormwaas.js'));

const script = require('fs').readFileSync(0, 'utf8');
Vormwaas().then((module) => {
  const panel = new module.Panel('');
  const messages = panel.replay(script, module.widgetSettings().start);
  const files = {};
  for (const file of panel.takeSaved()) files[file.name] = Buffer.from(file.bytes).toString('base64');
  process.stdout.write(JSON.stringify({messages, files}));
});
