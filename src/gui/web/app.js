// The page shell: liveness, the window bridge, the top bar and messages.
import { api } from './api.js';
import { startLiveness } from './liveness.js';
import { setUnsaved, watchOutsideLinks } from './bridge.js';
import { drawTopBar } from './topbar.js';

// Messages from the server are shown as text, never as markup.
export function showMessage(text) {
  document.getElementById('message').textContent = text;
}

window.quorvelin = { setUnsaved, showMessage };

startLiveness();
watchOutsideLinks();
setUnsaved(false);
api('GET', '/api/state').then((state) => {
  drawTopBar(document.getElementById('topbar'), state.menus || []);
  document.title = 'Quorvelin';
}).catch((err) => showMessage(err.message));
