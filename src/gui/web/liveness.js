// Tells the server this tab is alive: a ping at load, every 20 seconds and
// when the page comes back from the back-forward cache; a bye beacon when
// it is hidden for leaving. When a ping gets no answer at all the server
// has gone, and the banner says so once.
import { api, token } from './api.js';

const closedText = 'Quorvelin has closed. Start it again to continue.';

function makeTabID() {
  if (window.crypto && typeof crypto.randomUUID === 'function') return crypto.randomUUID();
  return Math.random().toString(36).slice(2) + Date.now().toString(36);
}

export const tabID = makeTabID();
let bannerShown = false;

function showClosed(on) {
  const banner = document.getElementById('banner');
  if (!banner) return;
  if (on && !bannerShown) {
    bannerShown = true;
    banner.textContent = closedText;
    banner.hidden = false;
  } else if (!on && bannerShown) {
    bannerShown = false;
    banner.hidden = true;
    banner.textContent = '';
  }
}

export async function ping() {
  try {
    await api('POST', '/api/ping', { id: tabID });
    showClosed(false);
  } catch (err) {
    // An answer with a status means the server is there.
    if (err.status === undefined) showClosed(true);
  }
}

export function startLiveness() {
  ping();
  setInterval(ping, 20000);
  window.addEventListener('pageshow', (e) => { if (e.persisted) ping(); });
  window.addEventListener('pagehide', () => {
    const url = '/api/bye?t=' + encodeURIComponent(token) + '&id=' + encodeURIComponent(tabID);
    navigator.sendBeacon(url);
  });
}
