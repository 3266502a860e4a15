/* ===== download page: community resources ===== */
// Chinese search words to English ones; the first key found in a query wins, so order matters.
const CN_TO_EN = [
  ['铁路', 'railway'], ['火车', 'railway train'], ['铁轨', 'railway'], ['机车', 'train'], ['机械动力', 'create'],
  ['植物魔法', 'botania'], ['热力膨胀', 'thermal expansion'], ['沉浸工程', 'immersive engineering'], ['通用机械', 'mekanism'],
  ['应用能源', 'applied energistics 2'], ['暮色森林', 'twilight forest'], ['超多生物群系', 'biomes o plenty'],
  ['匠魂', 'tinkers construct'], ['农夫乐事', 'farmers delight'], ['作物盛景', 'croptopia'], ['新生魔艺', 'ars nouveau'],
  ['血魔法', 'blood magic'], ['传送石碑', 'waystones'], ['精妙背包', 'sophisticated backpacks'],
  ['精妙存储', 'sophisticated storage'], ['储物抽屉', 'storage drawers'], ['铁箱子', 'iron chests'],
  ['精致存储', 'refined storage'], ['大型反应堆', 'big reactors'], ['极端反应堆', 'extreme reactors'],
  ['地牢浮现之时', 'when dungeons arise'], ['天境', 'aether'], ['宝可梦', 'cobblemon'], ['优化', 'optimization performance'],
  ['性能优化', 'optimization'], ['帧率', 'fps'], ['渲染优化', 'sodium embeddium'], ['钠', 'sodium'], ['锂', 'lithium'],
  ['磷', 'phosphor'], ['铷', 'rubidium'], ['星光', 'starlight'], ['光影', 'shader'], ['光影包', 'shader'],
  ['高清修复', 'optifine'], ['光追', 'seus ptgi'], ['物品管理器', 'just enough items'], ['配方管理', 'jei'], ['小地图', 'minimap'],
  ['地图', 'journeymap'], ['旅行地图', 'journeymap'], ['模组菜单', 'mod menu'], ['拖拽', 'mouse tweaks'], ['提示', 'jade wthit'],
  ['前置', 'fabric api'], ['支持库', 'library api'], ['配置', 'cloth config'], ['原版高清', 'faithful'], ['简约', 'bare bones'],
  ['生动动画', 'fresh animations'], ['背包', 'backpack'], ['箱子', 'chest storage'], ['能源', 'energy'], ['自动化', 'automation'],
  ['装饰', 'decoration'], ['农业', 'agriculture farming'], ['食物', 'food cooking'], ['生物', 'mob'], ['怪物', 'mob'],
  ['魔法', 'magic'], ['科技', 'tech'], ['冒险', 'adventure'], ['维度', 'dimension'], ['武器', 'weapon'],
  ['装备', 'armor equipment'], ['附魔', 'enchantment'], ['村民', 'villager'], ['工具', 'tool'], ['存储', 'storage'],
  ['无线', 'wireless'], ['管道', 'pipe'], ['能量', 'energy'], ['流体', 'fluid'], ['反应堆', 'reactor'], ['核能', 'nuclear'],
  ['太阳能', 'solar'], ['风力', 'wind'], ['水力', 'water'], ['发电机', 'generator'], ['电池', 'battery'], ['末地', 'end'],
  ['下界', 'nether'], ['地狱', 'nether'], ['主世界', 'overworld']
];
// Lower-case English titles to the names Chinese players know them by.
const MOD_CN = [
  ['minecraft transit railway', '我的世界铁路'], ['mtr', '我的世界铁路'], ['create railways navigator', '机械动力·铁路导航'],
  ['create steam n rails', '机械动力·蒸汽与铁轨'], ['railways', '铁路'], ['immersive railroading', '沉浸铁路'],
  ['real train mod', '真实火车'], ['trains and zeppelin', '火车与飞艇'], ['create', '机械动力'], ['immersive aircraft', '沉浸式飞机'],
  ['small ships', '小型船只'], ['distant horizons', 'Distant Horizons 远景'], ['sodium', '钠'], ['lithium', '锂'],
  ['phosphor', '磷'], ['starlight', '星光'], ['rubidium', '铷'], ['embeddium', 'Embeddium'], ['oculus', 'Oculus 光影'],
  ['iris', 'Iris 光影'], ['iris shaders', 'Iris 光影'], ['optifine', 'OptiFine 高清修复'], ['entityculling', '实体渲染机制优化'],
  ['ferritecore', '铁氧体磁芯'], ['more culling', '更多剔除'], ['memoryleakfix', '内存泄漏修复'], ['krypton', 'Krypton'],
  ['dynamic fps', '动态帧率'], ['modernfix', 'ModernFix'], ['chunky', 'Chunky 预生成'], ['spark', 'Spark 性能分析'],
  ['indium', '铟'], ['c2me', 'C2ME'], ['radium', '镭'], ['canary', 'Canary'], ['vulkanmod', 'VulkanMod'],
  ['fabric api', 'Fabric API'], ['architectury api', 'Architectury API'], ['cloth config api', 'Cloth Config API'],
  ['geckolib', 'GeckoLib'], ['balm', 'Balm'], ['bookshelf', 'Bookshelf'], ['curios api', 'Curios API'],
  ['patchouli', '帕秋莉手册'], ['trinkets', 'Trinkets'], ['yacl', 'YetAnotherConfigLib'], ['mod menu', '模组菜单'],
  ['jei', 'JEI 物品管理器'], ['just enough items', 'JEI 物品管理器'], ['rei', 'REI 物品管理器'],
  ['roughly enough items', 'REI 物品管理器'], ['emi', 'EMI 物品管理器'], ['wthit', 'WTHIT 提示'], ['jade', '玉'],
  ['appleskin', '苹果皮'], ['xaeros minimap', 'Xaero 的小地图'], ['xaeros world map', 'Xaero 的世界地图'],
  ['journeymap', '旅行地图'], ['mouse tweaks', '鼠标手势'], ['controlling', 'Controlling 按键搜索'],
  ['betterf3', 'BetterF3 调试信息'], ['chat heads', '聊天头像'], ['inventory profiles next', 'Inventory Profiles Next 背包整理'],
  ['botania', '植物魔法'], ['thermal expansion', '热力膨胀'], ['thermal foundation', '热力基础'], ['thermal dynamics', '热力管道'],
  ['immersive engineering', '沉浸工程'], ['mekanism', '通用机械'], ['applied energistics 2', '应用能源 2'], ['ae2', '应用能源 2'],
  ['twilight forest', '暮色森林'], ['biomes o plenty', '超多生物群系'], ['tinkers construct', '匠魂'],
  ['farmers delight', '农夫乐事'], ['croptopia', '作物盛景'], ['ars nouveau', '新生魔艺'], ['blood magic', '血魔法'],
  ['waystones', '传送石碑'], ['sophisticated backpacks', '精妙背包'], ['sophisticated storage', '精妙存储'],
  ['storage drawers', '储物抽屉'], ['iron chests', '铁箱子'], ['refined storage', '精致存储'], ['extreme reactors', '极端反应堆'],
  ['big reactors', '大型反应堆'], ['chipped', 'Chipped'], ['rechiseled', 'Rechiseled'],
  ['yungs better dungeons', 'YUNG 的更好地牢'], ['when dungeons arise', '地牢浮现之时'], ['terralith', 'Terralith 地形'],
  ['aether', '天境'], ['the aether', '天境'], ['quark', '夸克'], ['supplementaries', 'Supplementaries 附属'],
  ['cobblemon', 'Cobblemon 宝可梦'], ['complementary shaders', 'Complementary 光影'], ['bsl shaders', 'BSL 光影'],
  ['seus ptgi', 'SEUS PTGI 光追'], ['sildurs shaders', 'Sildur 光影'], ['faithful', 'Faithful 原版高清'],
  ['bare bones', 'Bare Bones 简约'], ['fresh animations', 'Fresh Animations 生动动画'], ['physics mod', 'Physics Mod 物理'],
  ['better combat', 'Better Combat 战斗优化'], ['alexs mobs', 'Alex 的生物'], ['alexs caves', 'Alex 的洞穴']
];
const MOD_CN_NAMES = new Map(MOD_CN);

// Modrinth and CurseForge search in English: a query with Chinese in it becomes
// the English words of the whole query, else of the first term found in it.
function translateSearchQuery(text) {
  text = String(text || '');
  if (!/[\u4e00-\u9fa5]/.test(text)) return text;
  const whole = CN_TO_EN.find(([k]) => k === text);
  if (whole) return whole[1];
  const part = CN_TO_EN.find(([k]) => text.includes(k));
  return part ? part[1] : text;
}

function guessChineseName(title) {
  if (!title) return '';
  const t = String(title).toLowerCase().trim();
  if (MOD_CN_NAMES.has(t)) return MOD_CN_NAMES.get(t);
  const cleaned = t.replace(/\s+for\s.*$/, '').replace(/\s*\([^)]*\)\s*/g, '').trim();
  if (MOD_CN_NAMES.has(cleaned)) return MOD_CN_NAMES.get(cleaned);
  let best = '';
  for (const [k] of MOD_CN) {
    if (k.length <= best.length) continue;
    if (t === k || [' ', '(', ':', '-'].some(s => t.startsWith(k + s))) best = k;
  }
  return best ? MOD_CN_NAMES.get(best) : '';
}

function formatNumber(n) {
  const v = Number(n);
  if (n === undefined || n === null || !Number.isFinite(v)) return '0';
  if (v >= 100000000) return (v / 100000000).toFixed(2) + ' 亿';
  if (v >= 10000) return (v / 10000).toFixed(2) + ' 万';
  return String(Math.trunc(v));
}

function searchCallName() { return $('searchSource').value === 'curseforge' ? 'goSearchCurseForge' : 'goSearchModrinth'; }

const SEARCH_PAGE = 20;

// A search from its first result, or the next page of the last one.
function startSearch(text, version, loader, offset = 0) {
  state.lastSearch = { text, version, loader, call: searchCallName() };
  const fn = bound(state.lastSearch.call);
  const fail = e => onSearchError(e && e.message ? e.message : String(e));
  if (!fn) { fail('功能不可用'); return; }
  try { Promise.resolve(fn(text, state.currentResourceType, version, loader, offset, SEARCH_PAGE)).catch(fail); } catch (e) { fail(e); }
}

function searchMore(offset) {
  const s = state.lastSearch;
  if (s) startSearch(s.text, s.version, s.loader, offset);
}

function autoLoadResources() {
  $('resourceList').replaceChildren(el('div', 'tip', '正在加载...'));
  startSearch('', '', '');
}

function doSearch() {
  const text = $('searchInput').value.trim();
  $('btnSearch').disabled = true;
  $('resourceList').replaceChildren(el('div', 'tip', '搜索中...'));
  startSearch(translateSearchQuery(text), $('searchVersion').value, $('searchLoader').value);
}

function resourceIcon(url) {
  const box = el('div', 'res-icon');
  if (!url) { box.textContent = '📦'; return box; }
  const img = document.createElement('img');
  img.alt = '';
  img.loading = 'lazy';
  img.addEventListener('error', () => { box.textContent = '📦'; });
  img.src = String(url);
  box.append(img);
  return box;
}

function resourceItem(hit) {
  const item = el('button', 'res-item');
  item.dataset.project = String(hit.project_id || '');
  const title = String(hit.title || '');
  const shown = guessChineseName(title) || title;
  const head = el('div', 'res-title');
  head.append(el('b', '', shown));
  if (shown !== title) head.append(el('small', '', '| ' + title));
  const source = String(hit.project_id || '').startsWith('cf-') ? 'CurseForge' : 'Modrinth';
  const meta = el('div', 'res-meta');
  meta.append(el('span', '', '⬇ ' + formatNumber(hit.downloads)), el('span', '', '🌐 ' + source));
  const text = el('div', 'res-text');
  text.append(head, el('div', 'res-desc', hit.description || ''), meta);
  item.append(resourceIcon(hit.icon_url), text);
  item.addEventListener('click', () => openResourceDetail(hit));
  return item;
}

function onSearchResults(result) {
  $('btnSearch').disabled = false;
  const list = $('resourceList');
  if (result && typeof result === 'object' && 'error' in result) {
    list.replaceChildren(el('div', 'tip error', '搜索失败: ' + result.error));
    return;
  }
  const hits = result && Array.isArray(result.hits) ? result.hits.filter(h => h && typeof h === 'object') : [];
  const offset = Math.max(0, num(result && result.offset, 0));
  const more = list.querySelector('.res-more');
  if (more) more.remove();
  if (!offset && !hits.length) { list.replaceChildren(el('div', 'tip', '没有找到相关资源')); return; }
  const items = hits.map(resourceItem);
  if (offset) list.append(...items); else list.replaceChildren(...items);
  const shown = offset + hits.length, total = num(result && result.total_hits, 0);
  if (hits.length && shown < total) {
    const btn = el('button', 'btn res-more', '加载更多（' + shown + ' / ' + total + '）');
    btn.addEventListener('click', () => { btn.disabled = true; searchMore(shown); });
    list.append(btn);
  }
  if (autoTranslateOn()) {
    for (const h of hits) if (h.project_id && !String(h.project_id).startsWith('cf-')) fire('goTranslateModrinth', String(h.project_id));
  }
}

// The Chinese description of a Modrinth project in place of its own.
function onTranslateResult(projectId, result) {
  const text = result && typeof result === 'object' ? String(result.translated || '') : '';
  if (!text || !autoTranslateOn()) return;
  for (const item of document.querySelectorAll('.res-item')) {
    if (item.dataset.project === String(projectId)) item.querySelector('.res-desc').textContent = text;
  }
}
// A missing translation keeps the original description.
function onTranslateError() {}

function onSearchError(message) {
  $('btnSearch').disabled = false;
  $('resourceList').replaceChildren(el('div', 'tip error', '搜索失败: ' + message));
}

function openResourceDetail(hit) {
  const title = String(hit.title || '');
  $('versionModalTitle').textContent = (guessChineseName(title) || title || '文件') + ' · 文件列表';
  fire('goGetResourceVersions', String(hit.project_id || ''));
  $('versionModalBody').replaceChildren(el('div', 'tip', '加载版本列表...'));
  $('launchFromModal').hidden = true;
  $('repairFromModal').hidden = true;
  $('exportFromModal').hidden = true;
  openModal('versionModal');
}

// Where a file goes: an isolated version loads mods and packs from its own
// folder, so the player picks the version (the selected one first) or the
// shared folder. Without isolation every version reads the shared folder.
function targetPicker() {
  if (settingValue('defaultIsolate') === false) return null;
  const versions = state.installedVersions.slice();
  versions.sort((a, b) => (b.id === state.selectedVersion) - (a.id === state.selectedVersion));
  const select = el('select', 'input rv-target');
  select.id = 'resourceTarget';
  for (const v of versions) select.append(new Option(versionLabel(v), String(v.id)));
  select.append(new Option('公共目录', ''));
  const label = el('label', 'rv-target-row');
  label.append(el('span', '', '安装到'), select);
  if (state.currentResourceType !== 'datapack') return label;
  // a data pack goes into one world of the chosen version
  const world = el('select', 'input rv-target');
  world.id = 'resourceWorld';
  const fillWorlds = async () => {
    world.replaceChildren(new Option('选择存档…', ''));
    const fn = bound('goListContent');
    if (!fn || !select.value) return;
    const data = parseJSON(await fn(select.value));
    for (const w of data && Array.isArray(data.worlds) ? data.worlds : []) world.append(new Option(String(w.name), String(w.folder)));
  };
  select.addEventListener('change', fillWorlds);
  fillWorlds();
  const box = el('div', 'rv-target-box');
  const worldLabel = el('label', 'rv-target-row');
  worldLabel.append(el('span', '', '存档'), world);
  box.append(label, worldLabel);
  return box;
}

function firstOf(list) { return Array.isArray(list) && list.length ? String(list[0]) : ''; }

const FILE_TYPES = { release: ['正式版', 'release'], beta: ['测试版', 'beta'], alpha: ['预览版', 'alpha'] };

// What a player weighs a file by: how finished it is, when it came out, how large it is.
function fileFacts(v, file) {
  const facts = el('div', 'rv-facts');
  const type = FILE_TYPES[String(v.version_type || '')];
  if (type) facts.append(el('span', 'tag rv-type ' + type[1], type[0]));
  const date = String(v.date_published || '').slice(0, 10);
  const size = num(file.size, 0);
  const rest = [/^\d{4}-\d{2}-\d{2}$/.test(date) ? date : '', size > 0 ? sizeText(size) : ''].filter(Boolean).join(' · ');
  if (rest) facts.append(el('span', '', rest));
  return facts;
}

function fileRow(v, best) {
  const file = Array.isArray(v.files) && v.files[0] && typeof v.files[0] === 'object' ? v.files[0] : {};
  const row = el('div', best ? 'rv-row best' : 'rv-row');
  const info = el('div', 'rv-info');
  const name = el('div', 'rv-name', v.name || v.version_number || '');
  if (best) name.append(el('span', 'tag rv-best', '推荐'));
  const deps = Array.isArray(v.dependencies) ? v.dependencies.filter(d => d && typeof d === 'object') : [];
  const required = deps.filter(d => d.dependency_type === 'required').length;
  const incompatible = deps.filter(d => d.dependency_type === 'incompatible').length;
  info.append(name,
    el('div', 'rv-meta', [firstOf(v.loaders), firstOf(v.game_versions), file.filename || ''].join(' · ')),
    fileFacts(v, file));
  if (required || incompatible) {
    info.append(el('div', 'rv-deps', [required ? '需要前置 ' + required + ' 个' : '', incompatible ? '不兼容 ' + incompatible + ' 个' : '']
      .filter(Boolean).join(' · ')));
  }
  const pack = state.currentResourceType === 'modpack';
  const btn = el('button', 'btn primary sm', pack ? '安装整合包' : '下载');
  btn.addEventListener('click', e => {
    e.stopPropagation();
    if (pack) {
      closeModal('versionModal');
      openModpackDialog(file.url, file.hashes && file.hashes.sha1);
      return;
    }
    // without the picker (isolation off) the selected version still says which dependencies fit
    const target = $('resourceTarget');
    const world = $('resourceWorld');
    const needs = deps.filter(d => d.dependency_type === 'required' && d.project_id).map(d => String(d.project_id));
    downloadResource(file.url, file.filename, state.currentResourceType, file.hashes && file.hashes.sha1,
      target ? target.value : state.selectedVersion || '', world ? world.value : '', needs);
  });
  row.append(info, btn);
  return row;
}

function onResourceVersions(list) {
  const body = $('versionModalBody');
  const items = Array.isArray(list) ? list.filter(v => v && typeof v === 'object') : [];
  if (!items.length) { body.replaceChildren(el('div', 'tip', '该项目暂无可用版本')); return; }
  const head = el('div', 'rv-head');
  const title = el('div', 'rv-title');
  head.append(title);
  const picker = targetPicker();
  if (picker) head.append(picker);
  // A mod's files are those for the chosen version's game version and loader
  // unless the player asks for every one.
  const filtering = state.currentResourceType === 'mod';
  const all = el('input');
  all.type = 'checkbox';
  all.id = 'resourceAllFiles';
  const allLabel = el('label', 'rv-all');
  allLabel.append(all, el('span', '', '显示全部文件'));
  if (filtering) head.append(allLabel);
  const rows = el('div', 'rv-list');
  const fill = () => {
    const v = targetVersion();
    const best = bestFile(items, v);
    const fitting = filtering && v && !all.checked ? items.filter(f => fitsVersion(f, v)) : items;
    title.textContent = fitting === items ? '文件列表（' + items.length + '）'
      : '文件列表（适合 ' + versionLabel(v) + ' 的 ' + fitting.length + ' 个 / 共 ' + items.length + ' 个）';
    if (!fitting.length) {
      rows.replaceChildren(el('div', 'tip', '没有适合这个版本的文件；勾选「显示全部文件」可查看其他文件'));
      return;
    }
    const shown = fitting.slice(0, 50);
    if (best && !shown.includes(best)) shown.push(best);
    rows.replaceChildren(...shown.map(f => fileRow(f, f === best)));
    if (best) rows.prepend(rows.querySelector('.rv-row.best'));
  };
  body.replaceChildren(head, rows);
  // looked up once in the document: before, it would be the last list's picker
  const target = $('resourceTarget');
  if (target) target.addEventListener('change', fill);
  all.addEventListener('change', fill);
  fill();
}

// The installed version the download goes to: the one chosen, else the one selected.
function targetVersion() {
  const target = $('resourceTarget');
  const id = target ? target.value : state.selectedVersion;
  return state.installedVersions.find(v => String(v.id) === id) || null;
}

// The newest file (the services list newest first) for the version's game
// version and loader; null without a version or a fitting file.
// Whether a file is for installed version `v`'s game version and loader (a
// Quilt version also runs Fabric mods).
function fitsVersion(f, v) {
  const game = gameVersionOf(v), loader = loaderOf(v).toLowerCase();
  const loaders = loader === 'quilt' ? ['quilt', 'fabric'] : [loader];
  return Array.isArray(f.game_versions) && f.game_versions.includes(game) &&
    (loader === 'vanilla' || !Array.isArray(f.loaders) || !f.loaders.length ||
     f.loaders.some(l => loaders.includes(String(l).toLowerCase())));
}

function bestFile(items, v) {
  return v ? items.find(f => fitsVersion(f, v)) || null : null;
}

function onResourceVersionsError(message) {
  $('versionModalBody').replaceChildren(el('div', 'tip error', '加载失败: ' + message));
}

// `needs`: the project ids of a mod's required dependencies, downloaded with it.
function downloadResource(url, fileName, type, sha1, target, world, needs = []) {
  if (!url) { alert('无下载链接'); return; }
  if (type === 'datapack' && target && !world) { alert('请选择要放入数据包的存档'); return; }
  const name = fileName ? String(fileName) : '';
  // A job of its own: its end leaves an install or launch under way running.
  const job = 'download-' + Date.now().toString(36) + '-' + (++state.jobCount);
  state.runningJobs.add(job);
  const args = [String(url), name, type || 'mod', sha1 ? String(sha1) : '', target ? String(target) : '', job,
    world ? String(world) : '', type === 'mod' && needs.length ? JSON.stringify(needs) : ''];
  rememberStart(job, 'goDownloadResource', args);
  fire('goDownloadResource', ...args);
  setStatus('正在下载 ' + name);
  // shown at once: a small file may finish before its first progress report
  if (name) updateDownloadTask(name, 0, false, job);
}

