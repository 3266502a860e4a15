/* ===== helpers of the screens ===== */
// A bound call's answer parsed as JSON, or undefined when it is not JSON.
function parseJSON(text) { try { return JSON.parse(text); } catch (e) { return undefined; } }
function isErrorObject(v) { return !!v && typeof v === 'object' && !Array.isArray(v) && 'error' in v; }
function dateOf(releaseTime) { return releaseTime ? String(releaseTime).slice(0, 10) : ''; }
// The date of an installed version, from the manifest when its JSON has none.
function installedDate(v) { return dateOf(v.releaseTime || state.manifestTimes.get(String(v.id))); }
function settingValue(key) { return state.appSettings ? state.appSettings[key] : undefined; }
function memSetting(key, fallback) { const v = Number(settingValue(key)); return v ? v : fallback; }
// Starts a bound call whose answer comes later as events; a call that cannot
// start gives `onFail` the reason, so the caller can undo its busy state.
function startCall(name, arg, onFail) {
  const fn = bound(name);
  if (!fn) { onFail('功能不可用'); return; }
  // a job's configuration names it: 重试 starts it again just so
  const config = parseJSON(arg);
  if (config && typeof config === 'object') rememberStart(config.job, name, [arg]);
  try {
    Promise.resolve(fn(arg)).catch(e => onFail(e && e.message ? e.message : String(e)));
  } catch (e) { onFail(e && e.message ? e.message : String(e)); }
}

