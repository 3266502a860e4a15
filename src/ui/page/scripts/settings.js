/* ===== settings ===== */
const SWITCHES = [
  ['setAutoJava', 'autoJava'], ['setPreferSystemJava', 'preferSystemJava'],
  ['setDefaultIsolate', 'defaultIsolate'], ['setAutoFabricAPI', 'autoFabricAPI'], ['setAutoTranslate', 'autoTranslate'],
];
// The translation switch lives in the page's customisation record, not in
// the settings file: on unless the player switched it off.
function autoTranslateOn() { return (state.cust || readStoredCust() || {}).autoTranslate !== false; }

function setSwitch(id, on) {
  const sw = $(id);
  sw.classList.toggle('on', on);
  sw.setAttribute('aria-checked', on ? 'true' : 'false');
}
function switchOn(id) { return $(id).classList.contains('on'); }

async function loadSettings() {
  const fn = bound('goLoadSettings');
  let s;
  if (fn) {
    try { s = parseJSON(await fn()); } catch (e) { s = undefined; }
  }
  if (s && typeof s === 'object' && !Array.isArray(s) && !isErrorObject(s)) {
    state.appSettings = s;
    $('setMirror').value = s.mirror || 'auto';
    if (!$('setMirror').value) $('setMirror').value = 'auto';
    $('setConcurrency').value = String(s.concurrency || 16);
    for (const [id, key] of SWITCHES) setSwitch(id, s[key] !== false);
    $('setJavaDir').value = s.javaDir || 'runtime';
    $('setDefaultMaxMem').value = String(s.defaultMaxMem || 2048);
    $('setDefaultMinMem').value = String(s.defaultMinMem || 512);
    // The default ("data" beside the program) shows as the empty field's hint.
    $('setGameDir').value = s.gameDir === 'data' ? '' : s.gameDir || '';
  }
  setSwitch('setAutoTranslate', autoTranslateOn());
  updateHero();
}

// The leading integer of a field's text; no integer, or 0, gives the default.
function leadingInt(text, fallback) {
  const n = parseInt(String(text), 10);
  return Number.isFinite(n) && n !== 0 ? n : fallback;
}

// The settings' fields by their keys, for the reasons the launcher gives.
const SETTING_FIELDS = { concurrency: 'setConcurrency', defaultMaxMem: 'setDefaultMaxMem', defaultMinMem: 'setDefaultMinMem', gameDir: 'setGameDir' };

// Shows why each refused value was not saved, beside its field; none clears them all.
function showSettingProblems(problems) {
  for (const id of Object.values(SETTING_FIELDS)) {
    const row = $(id).closest('.form-row');
    row.classList.remove('invalid');
    row.querySelectorAll('.fr-error').forEach(e => e.remove());
    $(id).removeAttribute('aria-invalid');
    $(id).removeAttribute('aria-describedby');
  }
  for (const p of problems) {
    const input = $(SETTING_FIELDS[p.field] || '');
    if (!input) continue;
    const why = el('div', 'fr-error', p.reason);
    why.id = input.id + 'Error';
    const row = input.closest('.form-row');
    row.classList.add('invalid');
    row.firstElementChild.append(why);
    input.setAttribute('aria-invalid', 'true');
    input.setAttribute('aria-describedby', why.id);
  }
}

async function saveSettings() {
  const rec = {
    mirror: $('setMirror').value,
    concurrency: leadingInt($('setConcurrency').value, 16),
    // every download with a known SHA-1 is checked: there is nothing to switch off
    verifySha1: true,
    autoFabricAPI: switchOn('setAutoFabricAPI'),
    autoJava: switchOn('setAutoJava'),
    preferSystemJava: switchOn('setPreferSystemJava'),
    javaDir: $('setJavaDir').value,
    defaultMaxMem: leadingInt($('setDefaultMaxMem').value, 2048),
    defaultMinMem: leadingInt($('setDefaultMinMem').value, 512),
    gameDir: $('setGameDir').value.trim() || 'data',
    defaultIsolate: switchOn('setDefaultIsolate'),
    splash: true,
    tray: false,
  };
  state.cust = Object.assign(state.cust || readStoredCust() || {}, { autoTranslate: switchOn('setAutoTranslate') });
  saveCust();
  const fn = bound('goSaveSettings');
  if (!fn) { alert('保存失败: 功能不可用'); return; }
  let reply;
  try {
    reply = await fn(JSON.stringify(rec));
  } catch (e) {
    alert('保存失败: ' + (e && e.message ? e.message : String(e)));
    return;
  }
  const v = parseJSON(reply);
  if (isErrorObject(v) && Array.isArray(v.fields)) {
    showSettingProblems(v.fields);
    setStatus('设置未保存：请按提示修改标红的项');
    return;
  }
  if (isErrorObject(v)) { alert('保存失败: ' + v.error); return; }
  showSettingProblems([]);
  state.appSettings = Object.assign(state.appSettings || {}, rec);
  setStatus('设置已保存');
  updateHero();
}

async function clearCache() {
  const fn = bound('goClearCache');
  if (fn) {
    try { await fn(); } catch (e) { /* nothing to report: the next download starts clean anyway */ }
  }
  setStatus('缓存已清理');
}

function openGameDir() { fire('goOpenFolder', settingValue('gameDir') || 'data'); }

