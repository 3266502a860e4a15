/* ===== download page: game versions ===== */
const APRIL_FOOLS = ['15w14a', '1.rv-pre1', '3d shareware v1.34', '20w14infinite', '22w13oneblockatatime',
  '23w13a_or_b', '24w14potato', '25w14craftmine'];
const VERSION_SECTIONS = [
  { type: 'release', list: 'listRelease', count: 'countRelease', takes: v => v.type === 'release' },
  { type: 'snapshot', list: 'listSnapshot', count: 'countSnapshot', takes: v => v.type === 'snapshot' },
  { type: 'old', list: 'listOld', count: 'countOld', takes: v => v.type === 'old_beta' || v.type === 'old_alpha' },
  { type: 'april', list: 'listApril', count: 'countApril', takes: isAprilFools },
];

function isAprilFools(v) {
  const id = String(v.id).toLowerCase();
  return APRIL_FOOLS.includes(id) || id.includes('april') || id.includes('potato') || id.includes('craftmine');
}

function refreshVersions() {
  if (state.versionsFetching) return;
  const fn = bound('goFetchVersions');
  if (!fn) return;
  state.versionsFetching = true;
  const fail = e => onVersionsError(e && e.message ? e.message : String(e));
  try { Promise.resolve(fn()).catch(fail); } catch (e) { fail(e); }
}

function versionTime(releaseTime) { return String(releaseTime || '').replace('T', ' ').slice(0, 16); }

function versionRow(v) {
  const row = el('button', 'vrow');
  row.dataset.id = String(v.id);
  row.append(el('b', '', String(v.id)), el('small', '', versionTime(v.releaseTime)));
  if (isInstalledGame(row.dataset.id)) markRowInstalled(row, true);
  if (!versionMatches(row.dataset.id)) row.hidden = true;
  row.title = String(v.id);
  if (row.dataset.id === state.selectedDownloadVersion) row.classList.add('selected');
  row.addEventListener('click', () => chooseDownloadVersion(row));
  return row;
}

function renderVersionSections() {
  for (const sec of VERSION_SECTIONS) {
    const items = state.allVersions.filter(v => v && typeof v === 'object' && sec.takes(v));
    const list = $(sec.list);
    if (!items.length) list.replaceChildren(el('div', 'tip', '暂无'));
    else list.replaceChildren(...items.map(versionRow));
  }
  showSearchResult();
}

// The game versions already installed as themselves (not only under a loader).
function isInstalledGame(id) { return state.installedVersions.some(v => String(v.id) === id); }

function markRowInstalled(row, installed) {
  row.classList.toggle('installed', installed);
  let mark = row.querySelector('.vrow-mark');
  if (!installed) { if (mark) mark.remove(); return; }
  if (!mark) row.append(el('span', 'vrow-mark', '已安装'));
}

function markInstalledRows() {
  document.querySelectorAll('#dlPaneGame .vrow').forEach(row => markRowInstalled(row, isInstalledGame(row.dataset.id)));
}

// The search box: a version matches when its id holds what was typed.
function versionMatches(id) {
  const q = state.versionQuery.trim().toLowerCase();
  return !q || id.toLowerCase().includes(q);
}

// Hides the rows that do not match and says so where a section has none
// left; while searching, the sections with matches open.
function showSearchResult() {
  const searching = state.versionQuery.trim() !== '';
  for (const sec of VERSION_SECTIONS) {
    const list = $(sec.list);
    const rows = [...list.querySelectorAll('.vrow')];
    let shown = 0;
    for (const row of rows) {
      row.hidden = !versionMatches(row.dataset.id);
      if (!row.hidden) shown++;
    }
    $(sec.count).textContent = !rows.length ? '' : searching ? '(' + shown + ' / ' + rows.length + ')' : '(' + rows.length + ')';
    let none = list.querySelector('.tip.no-match');
    if (rows.length && !shown) {
      if (!none) list.append(none = el('div', 'tip no-match', '没有匹配的版本'));
    } else if (none) {
      none.remove();
    }
    if (searching && shown) list.closest('.ver-section').classList.add('open');
  }
}

// Puts the loader panel back at the end of the game pane, hidden.
function parkLoaderPanel() {
  const panel = $('loaderPanel'), pane = $('dlPaneGame');
  panel.hidden = true;
  if (panel.parentElement !== pane || pane.lastElementChild !== panel) pane.append(panel);
}

function onVersions(list) {
  state.versionsFetching = false;
  parkLoaderPanel();
  state.selectedDownloadVersion = '';
  state.allVersions = Array.isArray(list) ? list : [];
  state.manifestTimes = new Map(state.allVersions.filter(v => v && v.id).map(v => [String(v.id), v.releaseTime]));
  renderVersionSections();
  if (state.installedVersions.length) {
    renderInstalled();
    markSelectedCards();
    updateHero();
  }
  const sv = $('searchVersion');
  if (sv) {
    const opts = [new Option('全部版本', '')];
    for (const v of state.allVersions.filter(v => v && v.type === 'release').slice(0, 80)) opts.push(new Option(String(v.id), String(v.id)));
    sv.replaceChildren(...opts);
  }
}

// The release section shows the failure; so does every other one that holds
// no rows, and each offers a retry. The loader panel is parked first: it may
// sit inside a list about to be replaced.
function onVersionsError(message) {
  console.log('[JEV]', '版本列表加载失败:', message);
  state.versionsFetching = false;
  parkLoaderPanel();
  state.selectedDownloadVersion = '';
  for (const sec of VERSION_SECTIONS) {
    const list = $(sec.list);
    if (sec.type !== 'release' && list.querySelector('.vrow')) continue;
    const retry = el('button', 'btn sm retry-btn', '重试');
    retry.addEventListener('click', () => {
      for (const s of VERSION_SECTIONS) if (!$(s.list).querySelector('.vrow')) $(s.list).replaceChildren(el('div', 'tip', '正在加载...'));
      refreshVersions();
    });
    list.replaceChildren(el('div', 'tip error', '加载失败: ' + message), retry);
  }
}

function chooseDownloadVersion(row) {
  state.selectedDownloadVersion = row.dataset.id;
  document.querySelectorAll('#page-download .vrow').forEach(r => r.classList.toggle('selected', r.dataset.id === state.selectedDownloadVersion));
  const panel = $('loaderPanel');
  $('selectedVerLabel').textContent = state.selectedDownloadVersion;
  markInstalledLoaders();
  // The row picked stays where the pointer is. The panel follows it, unless
  // it is open above the row and the list cannot scroll back by its height:
  // taking it from there would pull the row up under the pointer.
  const main = $('main');
  const before = row.getBoundingClientRect().top;
  const openAbove = !panel.hidden && (panel.compareDocumentPosition(row) & Node.DOCUMENT_POSITION_FOLLOWING);
  const move = !openAbove || main.scrollTop >= panel.offsetHeight;
  if (move) row.after(panel);
  panel.hidden = false;
  main.scrollTop += row.getBoundingClientRect().top - before;
  if (move) setTimeout(() => panel.scrollIntoView({ behavior: 'smooth', block: 'nearest' }), 50);
}

// Each loader card says whether the chosen game version has that loader
// installed already, and which loader version.
function markInstalledLoaders() {
  const game = state.selectedDownloadVersion;
  document.querySelectorAll('.loader-card').forEach(card => {
    const loader = card.dataset.loader;
    const have = game ? state.installedVersions.filter(v => gameVersionOf(v) === game && loaderOf(v) === loader) : [];
    let mark = card.querySelector('.lc-installed');
    if (!have.length) {
      if (mark) mark.remove();
      return;
    }
    const versions = have.map(loaderVersionOf).filter(Boolean);
    if (!mark) {
      mark = el('small', 'lc-installed');
      card.querySelector('.lc-text').append(mark);
    }
    mark.textContent = '已安装' + (versions.length ? ' ' + versions[0] : '') + (versions.length > 1 ? ' 等 ' + versions.length + ' 个' : '');
    mark.title = '已安装: ' + have.map(v => String(v.id)).join('、');
  });
}

function downloadSelectedGame() {
  if (!state.selectedDownloadVersion) { alert('请先选择一个游戏版本'); return; }
  const config = baseStartConfig(state.selectedDownloadVersion, state.selectedDownloadLoader, true);
  config.job = startJob('install');
  state.installJob = config.job;
  const btn = $('dlGameBtn');
  btn.disabled = true;
  btn.replaceChildren(el('span', '', '⏳'), el('span', '', '安装中...'));
  state.installBtn = btn;
  setStatus('准备安装 ' + state.selectedDownloadVersion);
  startCall('goStartGame', JSON.stringify(config), why => {
    btn.disabled = false;
    btn.replaceChildren(el('span', '', '⬇'), el('span', '', '下载并安装'));
    state.installBtn = null;
    setStatus('安装失败: ' + why);
  });
}

function showDlTab(key) {
  state.currentDlTab = key;
  document.querySelectorAll('.dl-tab').forEach(t => t.classList.toggle('active', t.dataset.dl === key));
  const community = $('dlPaneCommunity');
  $('dlPaneGame').hidden = key !== 'game';
  if (community) community.hidden = key === 'game';
  $('modpackLocal').hidden = key !== 'modpack';
  if (key === 'modpack') maybe('refreshSavedModpacks');
  if (key === 'game') {
    if (!state.allVersions.length) screens.download.refresh();
  } else {
    state.currentResourceType = key;
    maybe('autoLoadResources');
  }
}

