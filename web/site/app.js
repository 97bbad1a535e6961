// The page: the panel and the scene editor, started once the module
// (vormwaas.wasm) has loaded; then a link's script or scene is opened.
import {showError} from './common.js';
import {openScriptLink, startPanel} from './panel.js';
import {isSceneLink, openSceneLink, startScene} from './scene.js';

async function openLink() {
  if (isSceneLink()) await openSceneLink();
  else await openScriptLink();
}

window.addEventListener('hashchange', openLink);

globalThis.Vormwaas().then(async (module) => {
  startPanel(module);
  startScene(module);
  document.body.dataset.state = 'idle';
  document.body.dataset.commands = '0';
  await openLink();
  document.body.dataset.readyAt = performance.now().toFixed(1);  // ms from the start of the page's load
  document.body.dataset.ready = 'true';
}, (error) => {
  document.body.dataset.state = 'failed';
  showError(`Vormwaas could not start: ${error}`);
});
