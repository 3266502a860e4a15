/* ===== wiring ===== */
// every screen starts at its top, whatever the last one was scrolled to
document.querySelectorAll('.nav-item').forEach(n => n.addEventListener('click', () => { $('main').scrollTop = 0; }));
$('launchBtn').addEventListener('click', launchGame);
document.querySelectorAll('.dl-tab').forEach(t => t.addEventListener('click', () => showDlTab(t.dataset.dl)));
document.querySelectorAll('.ver-section > .vs-head').forEach(h => h.addEventListener('click', () => h.parentElement.classList.toggle('open')));
document.querySelectorAll('.loader-card').forEach(c => c.addEventListener('click', () => {
  document.querySelectorAll('.loader-card').forEach(o => o.classList.toggle('selected', o === c));
  state.selectedDownloadLoader = c.dataset.loader;
}));
$('dlGameBtn').addEventListener('click', downloadSelectedGame);
$('versionSearch').addEventListener('input', e => { state.versionQuery = e.target.value; showSearchResult(); });
$('btnSearch').addEventListener('click', doSearch);
$('searchInput').addEventListener('keydown', e => { if (e.key === 'Enter') doSearch(); });
for (const [id] of SWITCHES) {
  setSwitch(id, true);
  $(id).addEventListener('click', () => setSwitch(id, !switchOn(id)));
}
$('saveSettingsBtn').addEventListener('click', saveSettings);
$('clearCacheBtn').addEventListener('click', clearCache);
$('openGameDirBtn').addEventListener('click', openGameDir);
