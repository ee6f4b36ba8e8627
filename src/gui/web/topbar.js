// The top bar drawn from the menus of the start state. Every text goes in
// as a text node. Below 720 pixels the menus fold into one "Menu" button.
const narrow = window.matchMedia('(max-width: 719.98px)');

function el(tag, attrs = {}, text) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, v);
  if (text !== undefined) e.textContent = text;
  return e;
}

function itemLink(item) {
  const a = el('a', { href: '#/' + item.id, role: 'menuitem', tabindex: '-1', 'data-id': item.id });
  a.appendChild(el('span', { class: 'label' }, item.label));
  a.appendChild(el('span', { class: 'description' }, item.description));
  if (item.conditional) a.hidden = true;
  return a;
}

export function drawTopBar(bar, menus) {
  bar.textContent = '';
  const listed = menus.filter((m) => !m.unlisted);
  const buttons = [];
  let open = null;

  function panelItems(panel) { return [...panel.querySelectorAll('a[role=menuitem]')].filter((a) => !a.hidden); }

  function close(focusButton) {
    if (!open) return;
    open.panel.hidden = true;
    open.button.setAttribute('aria-expanded', 'false');
    if (focusButton) open.button.focus();
    open = null;
  }

  function openMenu(entry, which) {
    close(false);
    open = entry;
    entry.panel.hidden = false;
    entry.button.setAttribute('aria-expanded', 'true');
    const items = panelItems(entry.panel);
    if (items.length) (which === 'last' ? items[items.length - 1] : items[0]).focus();
  }

  function neighbour(entry, step) {
    const i = buttons.indexOf(entry);
    return buttons[(i + step + buttons.length) % buttons.length];
  }

  function addMenu(id, label, fill) {
    const wrap = el('div', { class: 'menu' });
    const button = el('button', { type: 'button', 'aria-haspopup': 'true', 'aria-expanded': 'false', 'data-menu': id,
                                  tabindex: buttons.length === 0 ? '0' : '-1' }, label);
    const panel = el('div', { class: 'panel', role: 'menu' });
    panel.hidden = true;
    fill(panel);
    wrap.append(button, panel);
    bar.appendChild(wrap);
    const entry = { button, panel };
    buttons.push(entry);
    button.addEventListener('click', () => (open === entry ? close(false) : openMenu(entry, 'first')));
    button.addEventListener('keydown', (e) => {
      if (e.key === 'Enter' || e.key === ' ' || e.key === 'ArrowDown') { e.preventDefault(); openMenu(entry, 'first'); }
      else if (e.key === 'ArrowUp') { e.preventDefault(); openMenu(entry, 'last'); }
      else if (e.key === 'ArrowRight' || e.key === 'ArrowLeft') {
        e.preventDefault();
        const n = neighbour(entry, e.key === 'ArrowRight' ? 1 : -1);
        entry.button.tabIndex = -1; n.button.tabIndex = 0; n.button.focus();
      }
    });
    panel.addEventListener('keydown', (e) => {
      const items = panelItems(panel);
      const i = items.indexOf(document.activeElement);
      if (e.key === 'ArrowDown') { e.preventDefault(); items[(i + 1) % items.length].focus(); }
      else if (e.key === 'ArrowUp') { e.preventDefault(); items[(i - 1 + items.length) % items.length].focus(); }
      else if (e.key === 'Home') { e.preventDefault(); items[0].focus(); }
      else if (e.key === 'End') { e.preventDefault(); items[items.length - 1].focus(); }
      else if (e.key === 'Escape') { e.preventDefault(); close(true); }
      else if (e.key === 'Tab') { close(false); }
      else if (e.key === 'ArrowRight' || e.key === 'ArrowLeft') {
        e.preventDefault();
        openMenu(neighbour(entry, e.key === 'ArrowRight' ? 1 : -1), 'first');
      }
    });
    panel.addEventListener('click', (e) => { if (e.target.closest('a')) close(false); });
  }

  if (narrow.matches) {
    addMenu('all', 'Menu', (panel) => {
      for (const m of listed) {
        panel.appendChild(el('div', { class: 'group', role: 'presentation' }, m.label));
        for (const item of m.items) panel.appendChild(itemLink(item));
      }
    });
  } else {
    for (const m of listed) addMenu(m.id, m.label, (panel) => { for (const item of m.items) panel.appendChild(itemLink(item)); });
  }
  document.addEventListener('click', (e) => { if (open && !bar.contains(e.target)) close(false); });
  narrow.addEventListener('change', () => drawTopBar(bar, menus), { once: true });
}
