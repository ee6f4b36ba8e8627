// Choosing a file or a folder: the window's own dialog when it has one,
// else the pages' file browser over GET /api/browse.
import { api } from './api.js';

// The chosen path, or '' when the user cancelled.
export async function pickPath({ title = '', mode = 'file', start = '' } = {}) {
  const got = await api('POST', '/api/pick', { title, mode, start });
  if (got && got.native) return got.path || '';
  return browseFor(title, mode, start);
}

function browseFor(title, mode, start) {
  return new Promise((resolve) => {
    const dlg = document.createElement('dialog');
    dlg.className = 'picker';
    const head = document.createElement('h2');
    head.textContent = title || (mode === 'dir' ? 'Choose a folder' : 'Choose a file');
    const where = document.createElement('p');
    where.className = 'picker-dir';
    const list = document.createElement('ul');
    const note = document.createElement('p');
    note.className = 'picker-note';
    const buttons = document.createElement('div');
    const cancel = document.createElement('button');
    cancel.textContent = 'Cancel';
    const here = document.createElement('button');
    here.textContent = 'Choose this folder';
    here.hidden = mode !== 'dir';
    buttons.append(here, cancel);
    dlg.append(head, where, list, note, buttons);
    document.body.append(dlg);
    let current = '';
    const done = (path) => { dlg.close(); dlg.remove(); resolve(path); };
    const item = (label, onPick) => {
      const li = document.createElement('li');
      const b = document.createElement('button');
      b.textContent = label;
      b.addEventListener('click', onPick);
      li.append(b);
      list.append(li);
    };
    const show = async (dir) => {
      let b;
      try {
        b = await api('GET', '/api/browse?dir=' + encodeURIComponent(dir));
      } catch (err) {
        note.textContent = err.message;
        return;
      }
      note.textContent = '';
      current = b.dir;
      where.textContent = b.dir;
      list.replaceChildren();
      if (b.parent) item('↑ ' + b.parent_name, () => show(b.parent));
      for (const e of b.entries || []) {
        const path = b.dir.endsWith(b.sep) ? b.dir + e.name : b.dir + b.sep + e.name;
        if (e.dir) item(e.name + b.sep, () => show(path));
        else if (mode !== 'dir') item(e.name, () => done(path));
      }
    };
    cancel.addEventListener('click', () => done(''));
    here.addEventListener('click', () => done(current));
    dlg.showModal();
    show(start);
  });
}
