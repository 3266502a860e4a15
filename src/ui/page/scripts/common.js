/* ===== small helpers ===== */
const root = document.documentElement;
function $(id) { return document.getElementById(id); }
// Builds an element; text always goes in as text, never as markup.
function el(tag, cls, text) {
  const e = document.createElement(tag);
  if (cls) e.className = cls;
  if (text !== undefined && text !== null) e.textContent = String(text);
  return e;
}
// A bound native function, or null when the page runs without the launcher.
function bound(name) { return typeof window[name] === 'function' ? window[name] : null; }
// Calls a native function whose result nobody needs.
function fire(name, ...args) {
  const fn = bound(name);
  if (!fn) return;
  try { Promise.resolve(fn(...args)).catch(() => {}); } catch (e) { /* the gesture just does nothing */ }
}
// Runs an operation of another screen when that screen defines it.
function maybe(name, ...args) {
  const fn = typeof window[name] === 'function' ? window[name] : null;
  return fn ? fn(...args) : undefined;
}
// A file's size as players read it: KB below a megabyte, else MB with one decimal.
function sizeText(bytes) {
  const n = Number(bytes) || 0;
  return n >= 1048576 ? (n / 1048576).toFixed(1) + ' MB' : Math.max(1, Math.round(n / 1024)) + ' KB';
}
function storageGet(key) { try { return localStorage.getItem(key); } catch (e) { return null; } }
function storageSet(key, value) { try { localStorage.setItem(key, value); } catch (e) { /* kept for this page load only */ } }
function storageRemove(key) { try { localStorage.removeItem(key); } catch (e) { /* nothing stored then */ } }
// The stored customisation record, or null when absent or unreadable.
function readStoredCust() {
  try {
    const v = JSON.parse(storageGet('jev-custom'));
    return v && typeof v === 'object' && !Array.isArray(v) ? v : null;
  } catch (e) { return null; }
}

/* ===== page state shared by every screen ===== */
// Everything the page changes as it runs, in one place.
const state = {
  appSettings: undefined,          // the stored settings, once loaded
  startup: null,                   // the start-up calls (a promise), once begun
  allVersions: [],                 // the fetched version manifest
  // The version JSONs the launcher writes carry no release time, so the
  // fetched manifest supplies the date of an installed version.
  manifestTimes: new Map(),
  versionsFetching: false,
  installedVersions: [],
  selectedVersion: '',             // what the home screen launches
  selectedLoader: 'Vanilla',
  selectTimer: null,               // a single click waiting to see it is no double click
  currentDlTab: 'game',
  currentResourceType: 'mod',
  selectedDownloadVersion: '',     // what the download screen installs
  versionQuery: '',                // what the download screen's version search holds
  selectedDownloadLoader: 'Vanilla',
  accountType: 'offline',
  playerName: 'Steve',
  playerUUID: '',
  accessToken: '',
  skinCacheBust: '',
  signInExpired: false,
  deviceURL: '',
  // Why the last sign-in request was refused (one was running); kept over the
  // running one's code, which may arrive before or after the refusal.
  loginRefusal: '',
  pendingSkin: '',
  cust: null,                      // the appearance record; loadCust fills it at start
  modalOpeners: new Map(),         // dialog id → what had the focus before it opened
  downloadTasks: new Map(),
  runningJobs: new Set(),    // jobs started here that have not ended (onDone)
  cancelledJobs: new Set(),  // jobs the player asked to stop, until they end
  signInCancelled: false,    // the player closed the sign-in with 取消登录
  dlPanelOpen: false,
  jobCount: 0,
  contentView: null,               // the content panel of the open version detail
  launchJob: null,                 // the job whose end gives the launch button back
  installJob: null,                // likewise for the install button
  installBtn: null,
  runningGames: new Map(),         // job → { version, gameDir }
  logLines: [],
  gameLogs: new Map(),             // job → { version, at, lines, ended, code, log }: each game's output
  logShown: '',                    // the log view's run: a job, or '' for the launcher's own lines
  outcomeNotices: new Map(),       // launch job → its 启动成功 notice, which the game's exit replaces
};

