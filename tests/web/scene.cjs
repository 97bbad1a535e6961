// Renders each scene file named on the command line in the page's module
// under node; writes {file: {message, npy (base64)}} as JSON.
'use strict';
const fs = require('fs');
const path = require('path');
const Vormwaas = require(path.resolve(process.argv[2], 'vormwaas.js'));

Vormwaas().then((module) => {
  const out = {};
  for (const file of process.argv.slice(3)) {
    const result = module.renderScene(fs.readFileSync(file, 'utf8'));
    out[file] = {message: result.message, npy: result.npy ? Buffer.from(result.npy).toString('base64') : null};
  }
  process.stdout.write(JSON.stringify(out));
});
