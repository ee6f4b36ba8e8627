// What the page tells the window through the server: its unsaved mark and
// the outside links it must not follow itself.
import { api } from './api.js';

let lastUnsaved = null;

export function setUnsaved(mark) {
  const m = !!mark;
  if (m === lastUnsaved) return;
  lastUnsaved = m;
  api('POST', '/api/unsaved', { unsaved: m }).catch(() => {});
}

export function watchOutsideLinks() {
  document.addEventListener('click', (e) => {
    const a = e.target instanceof Element ? e.target.closest('a[href]') : null;
    if (!a) return;
    let url;
    try { url = new URL(a.href, location.href); } catch (_) { return; }
    if (url.origin === location.origin && url.protocol !== 'mailto:') return;
    if (!['http:', 'https:', 'mailto:'].includes(url.protocol)) return;
    e.preventDefault();
    api('POST', '/api/open-link', { url: url.href }).catch(() => {});
  });
}
