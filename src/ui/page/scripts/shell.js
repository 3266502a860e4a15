/* ===== screens and navigation ===== */
// Every screen of the side bar: its title, `refresh` reloading what it shows,
// and `show` run each time the player goes to it.
const screens = {
  home: {
    title: '主页',
    refresh: () => maybe('refreshInstalled'),
    show() { this.refresh(); },
  },
  versions: {
    title: '版本管理',
    refresh: () => maybe('refreshInstalled'),
    show() { this.refresh(); },
  },
  // The version list is fetched once; a community tab still empty loads its first page.
  download: {
    title: '下载安装',
    refresh: () => maybe('refreshVersions'),
    show() {
      if (!state.allVersions.length) this.refresh();
      const list = $('resourceList');
      if (state.currentDlTab !== 'game' && list && !list.firstElementChild) maybe('autoLoadResources');
    },
  },
  // The settings are read once at start and kept in the form.
  settings: {
    title: '设置',
    refresh: () => maybe('loadSettings'),
    show() {},
  },
};

function showPage(key) {
  const screen = screens[key];
  if (!screen) return;
  document.querySelectorAll('.nav-item').forEach(n => n.classList.toggle('active', n.dataset.page === key));
  document.querySelectorAll('.page').forEach(p => p.classList.toggle('active', p.id === 'page-' + key));
  $('pageTitle').textContent = screen.title;
  screen.show();
}

/* ===== modals ===== */
function focusables(box) {
  return [...box.querySelectorAll('button, [href], input, select, textarea, [tabindex]:not([tabindex="-1"])')]
    .filter(x => !x.disabled && !x.hidden && x.getClientRects().length);
}
function openModal(id) {
  const m = $(id);
  if (!m) return;
  if (!m.classList.contains('open')) state.modalOpeners.set(id, document.activeElement);
  m.classList.add('open');
  const first = focusables(m).find(x => !x.classList.contains('modal-x')) || focusables(m)[0];
  if (first) first.focus();
}
function closeModal(id) {
  const m = $(id);
  if (!m) return;
  m.classList.remove('open');
  const back = state.modalOpeners.get(id);
  state.modalOpeners.delete(id);
  if (back && back.isConnected && typeof back.focus === 'function') back.focus();
}

/* ===== status bar ===== */
function setStatus(text) { $('statusText').textContent = String(text); }

