/* ===== start-up ===== */
async function startupCalls() {
  for (const name of ['loadSettings', 'loadAccountInfo', 'refreshInstalled']) {
    try { await maybe(name); } catch (e) { console.log('[JEV]', name, e); }
  }
  screens.download.refresh();
  state.startedUp = true;  // what the start-up asked has been answered
}

startBoot();

setTheme(readTheme());
$('themeToggle').addEventListener('click', toggleTheme);

document.querySelectorAll('.nav-item').forEach(n => n.addEventListener('click', () => showPage(n.dataset.page)));
document.addEventListener('click', e => {
  const closer = e.target.closest('[data-close]');
  if (closer) closeModal(closer.dataset.close);
});
// Only a click that both starts and ends on the mask closes it: selecting text in
// the dialog and letting go beside it is no click on the mask.
document.querySelectorAll('.modal-mask').forEach(m => {
  let pressedOnMask = false;
  m.addEventListener('mousedown', e => { pressedOnMask = e.target === m; });
  m.addEventListener('click', e => {
    if (e.target === m && pressedOnMask) closeModal(m.id);
  });
});
document.addEventListener('keydown', e => {
  if (e.key !== 'Tab') return;
  const open = [...document.querySelectorAll('.modal-mask.open')].pop();
  if (!open) return;
  const items = focusables(open);
  if (!items.length) { e.preventDefault(); return; }
  const i = items.indexOf(document.activeElement);
  if (i < 0 || (e.shiftKey && i === 0) || (!e.shiftKey && i === items.length - 1)) {
    e.preventDefault();
    items[e.shiftKey ? (i <= 0 ? items.length - 1 : i - 1) : (i < 0 || i === items.length - 1 ? 0 : i + 1)].focus();
  }
});
document.addEventListener('keydown', e => {
  if (e.key !== 'Escape') return;
  const open = document.querySelector('.modal-mask.open');
  if (open) closeModal(open.id);
});
$('accountDock').addEventListener('click', () => openModal('accountModal'));
// The dock is a button to the keyboard too: Enter or Space opens the accounts.
$('accountDock').addEventListener('keydown', e => {
  if (e.key !== 'Enter' && e.key !== ' ') return;
  e.preventDefault();
  $('accountDock').click();
});
$('customizeBtn').addEventListener('click', () => openModal('customizeModal'));
$('customResetBtn').addEventListener('click', customReset);
$('dlIndicator').addEventListener('click', toggleDlPanel);
$('dlPanelClose').addEventListener('click', toggleDlPanel);
$('dlClearDone').addEventListener('click', clearDoneTasks);

loadCust();
buildCustomizePanel();

setInterval(sweepDownloadTasks, 2000);

document.querySelectorAll('.rz').forEach(z => z.addEventListener('mousedown', e => {
  e.preventDefault();
  e.stopPropagation();
  fire('goStartResize', Number(z.dataset.edge));
}));
$('titlebar').addEventListener('mousedown', e => {
  if (e.button !== 0 || e.target.closest('.win-btn, .icon-btn')) return;
  fire('goStartDrag');
});
$('winMin').addEventListener('click', () => fire('goMinimize'));
$('winMax').addEventListener('click', () => fire('goMaximize'));
$('winClose').addEventListener('click', () => fire('goClose'));

applyState();
$('statusVer').textContent = 'JEV Launcher v@JEV_VERSION@';
// The page asks for what it shows as soon as all its scripts are there (the
// screens' loaders are declared by the later ones).
document.addEventListener('DOMContentLoaded', () => { state.startup = startupCalls(); }, { once: true });
