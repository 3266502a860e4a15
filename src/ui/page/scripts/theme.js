/* ===== themes and customisation ===== */
const DEFAULTS = Object.freeze({
  accent: '#4ade80', accent2: '#22c55e', glow: 35,
  wallpaperId: 'grad-aurora', bgUrl: '', bgSize: 'cover', bgBlur: 0, bgDim: 0,
  glassBlur: 10, cardAlpha: 55, radius: 14, radiusSm: 10, sidebar: 224, fontScale: 100,
  compact: false, anim: true, bootAnim: false,
});
const ACCENT_PRESETS = [
  { name: '草绿', color: '#4ade80', c2: '#22c55e' },
  { name: '海洋蓝', color: '#38bdf8', c2: '#0284c7' },
  { name: '紫罗兰', color: '#a78bfa', c2: '#7c3aed' },
  { name: '珊瑚橙', color: '#fb923c', c2: '#ea580c' },
  { name: '玫瑰红', color: '#fb7185', c2: '#e11d48' },
  { name: '青柠', color: '#a3e635', c2: '#65a30d' },
  { name: '薄荷', color: '#5eead4', c2: '#0d9488' },
  { name: '琥珀', color: '#fbbf24', c2: '#d97706' },
  { name: '靛青', color: '#818cf8', c2: '#4f46e5' },
  { name: '石墨', color: '#94a3b8', c2: '#475569' },
];
const PRESETS = [
  { name: '默认绿', accent: '#4ade80', c2: '#22c55e', theme: 'dark', glow: 35, blur: 10, alpha: 55, radius: 14 },
  { name: '午夜蓝', accent: '#38bdf8', c2: '#0284c7', theme: 'dark', glow: 35, blur: 12, alpha: 50, radius: 14 },
  { name: '赛博紫', accent: '#a78bfa', c2: '#7c3aed', theme: 'dark', glow: 45, blur: 14, alpha: 45, radius: 18 },
  { name: '熔岩橙', accent: '#fb923c', c2: '#ea580c', theme: 'dark', glow: 40, blur: 10, alpha: 50, radius: 12 },
  { name: '极简白', accent: '#16a34a', c2: '#15803d', theme: 'light', glow: 25, blur: 8, alpha: 90, radius: 10 },
];
const GRID_SVG = "url(\"data:image/svg+xml,%3Csvg xmlns='http://www.w3.org/2000/svg' width='40' height='40'%3E%3Cpath d='M0 .5H40M0 39.5H40M.5 0V40M39.5 0V40' fill='none' stroke='rgba(74,222,128,0.08)' stroke-width='1'/%3E%3C/svg%3E\")";
const WALLPAPERS = [
  { id: 'grad-aurora', name: '极光', kind: 'gradient', value: 'linear-gradient(135deg, #0f172a 0%, #1e3a5f 35%, #0d9488 70%, #4ade80 100%)' },
  { id: 'grad-sunset', name: '日落', kind: 'gradient', value: 'linear-gradient(160deg, #1e1b4b 0%, #7c2d12 45%, #ea580c 70%, #fbbf24 100%)' },
  { id: 'grad-ocean', name: '深海', kind: 'gradient', value: 'linear-gradient(180deg, #0c4a6e 0%, #075985 40%, #0e7490 70%, #155e75 100%)' },
  { id: 'grad-violet', name: '暮紫', kind: 'gradient', value: 'linear-gradient(135deg, #1e1b4b 0%, #4c1d95 45%, #7c3aed 80%, #a78bfa 100%)' },
  { id: 'grad-forest', name: '深林', kind: 'gradient', value: 'linear-gradient(170deg, #052e16 0%, #14532d 40%, #166534 70%, #4ade80 100%)' },
  { id: 'pat-grid', name: '网格', kind: 'pattern', value: 'linear-gradient(180deg, #0d1117, #131c2b), ' + GRID_SVG },
  { id: 'sol-black', name: '纯黑', kind: 'solid', value: '#000000' },
  { id: 'sol-night', name: '夜幕', kind: 'solid', value: '#0a0e14' },
  { id: 'sol-slate', name: '石板', kind: 'solid', value: '#1e293b' },
  { id: 'sol-forest', name: '墨绿', kind: 'solid', value: '#052e16' },
];
const ACCENT_TOKENS = ['--accent', '--accent-2', '--accent-ink', '--accent-glow', '--accent-soft'];

function loadCust() {
  state.cust = Object.assign({}, DEFAULTS, readStoredCust() || {});
  return state.cust;
}
function saveCust() { storageSet('jev-custom', JSON.stringify(state.cust)); }

function hexRGB(hex) {
  const m = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(String(hex));
  return m ? [parseInt(m[1], 16), parseInt(m[2], 16), parseInt(m[3], 16)] : null;
}
function isLightColor(hex) {
  const c = hexRGB(hex);
  return !!c && (299 * c[0] + 587 * c[1] + 114 * c[2]) / 1000 > 150;
}
function withAlpha(color, a) {
  const c = hexRGB(color);
  if (c) return 'rgba(' + c[0] + ', ' + c[1] + ', ' + c[2] + ', ' + a + ')';
  return 'color-mix(in srgb, ' + color + ' ' + (a * 100) + '%, transparent)';
}
function num(v, fallback) { const n = Number(v); return Number.isFinite(n) ? n : fallback; }
// A text as a quoted CSS string, so a stored address cannot end the url() early.
function cssString(s) {
  return '"' + String(s).replace(/[\\"\n\r\f]/g, c => '\\' + c.charCodeAt(0).toString(16) + ' ') + '"';
}
// A wallpaper as a background image; plain colours become a flat gradient
// because a bare colour is not a valid image.
function wallpaperImage(w) {
  return w.kind === 'solid' ? 'linear-gradient(' + w.value + ', ' + w.value + ')' : w.value;
}

function applyState() {
  const s = state.cust, st = root.style;
  if (s.accent === DEFAULTS.accent && s.accent2 === DEFAULTS.accent2 && s.glow === DEFAULTS.glow) {
    ACCENT_TOKENS.forEach(t => st.removeProperty(t));
  } else {
    const glow = num(s.glow, DEFAULTS.glow);
    st.setProperty('--accent', String(s.accent));
    st.setProperty('--accent-2', String(s.accent2));
    st.setProperty('--accent-ink', isLightColor(s.accent) ? '#052e16' : '#ffffff');
    st.setProperty('--accent-glow', withAlpha(s.accent, glow / 100));
    st.setProperty('--accent-soft', withAlpha(s.accent, 0.12));
  }
  let image = 'none';
  if (s.bgUrl) {
    image = 'url(' + cssString(s.bgUrl) + ')';
  } else {
    const w = WALLPAPERS.find(w => w.id === s.wallpaperId);
    if (w) image = wallpaperImage(w);
  }
  st.setProperty('--app-bg-image', image);
  st.setProperty('--app-bg-size', String(s.bgSize || DEFAULTS.bgSize));
  st.setProperty('--app-bg-blur', num(s.bgBlur, DEFAULTS.bgBlur) + 'px');
  st.setProperty('--app-bg-dim', String(num(s.bgDim, DEFAULTS.bgDim) / 100));
  st.setProperty('--glass-blur', num(s.glassBlur, DEFAULTS.glassBlur) + 'px');
  st.setProperty('--card-alpha', String(num(s.cardAlpha, DEFAULTS.cardAlpha) / 100));
  st.setProperty('--radius', num(s.radius, DEFAULTS.radius) + 'px');
  st.setProperty('--radius-sm', num(s.radiusSm, DEFAULTS.radiusSm) + 'px');
  st.setProperty('--sidebar-w', num(s.sidebar, DEFAULTS.sidebar) + 'px');
  st.setProperty('--font-scale', String(num(s.fontScale, DEFAULTS.fontScale) / 100));
  root.dataset.compact = s.compact ? 'on' : 'off';
  root.dataset.anim = s.anim ? 'on' : 'off';
  markCustomizeChoices();
}

function readTheme() { return storageGet('jev-theme') === 'light' ? 'light' : 'dark'; }
// The window keeps the theme too: its first frame, before this page has
// loaded, is drawn in the same colours.
function setTheme(theme) {
  root.dataset.theme = theme;
  storageSet('jev-theme', theme);
  fire('goSaveWindowTheme', theme);
}
function toggleTheme() {
  setTheme(root.dataset.theme === 'light' ? 'dark' : 'light');
  applyState();
}

function applyPreset(p) {
  Object.assign(state.cust, {
    accent: p.accent, accent2: p.c2, glow: p.glow,
    glassBlur: p.blur, cardAlpha: p.alpha, radius: p.radius, radiusSm: Math.max(0, p.radius - 4),
  });
  setTheme(p.theme);
  applyState();
  saveCust();
  location.reload();
}

function customReset() {
  if (!confirm('重置所有外观自定义？')) return;
  state.cust = Object.assign({}, DEFAULTS);
  storageRemove('jev-custom');
  applyState();
  location.reload();
}

// Highlights the swatch of the current accent and the current wallpaper.
function markCustomizeChoices() {
  document.querySelectorAll('#swatchRow .swatch').forEach(b => {
    b.classList.toggle('active', b.dataset.color === state.cust.accent && b.dataset.c2 === state.cust.accent2);
  });
  document.querySelectorAll('#wallpaperGrid .wp').forEach(b => {
    b.classList.toggle('active', b.dataset.id === state.cust.wallpaperId);
  });
}

function customSection(title, valueEl) {
  const sec = el('div', 'cz-sec');
  const head = el('div', 'cz-h');
  head.append(el('span', '', title));
  if (valueEl) head.append(valueEl);
  sec.append(head);
  return sec;
}

function buildCustomizePanel() {
  const left = el('div'), right = el('div');

  const swatches = el('div');
  swatches.id = 'swatchRow';
  for (const p of ACCENT_PRESETS) {
    const b = el('button', 'swatch');
    b.title = p.name;
    b.dataset.color = p.color;
    b.dataset.c2 = p.c2;
    b.style.background = 'linear-gradient(135deg, ' + p.color + ', ' + p.c2 + ')';
    b.addEventListener('click', () => {
      state.cust.accent = p.color;
      state.cust.accent2 = p.c2;
      applyState();
      saveCust();
    });
    swatches.append(b);
  }
  const secSwatch = customSection('主题色');
  secSwatch.append(swatches);

  const presets = el('div');
  presets.id = 'presetGrid';
  for (const p of PRESETS) {
    const b = el('button', 'preset');
    const strip = el('div', 'strip');
    strip.style.background = 'linear-gradient(135deg, ' + p.accent + ', ' + p.c2 + ')';
    b.append(strip, el('span', 'mode', p.theme === 'light' ? '浅色' : '深色'), el('span', '', p.name));
    b.addEventListener('click', () => applyPreset(p));
    presets.append(b);
  }
  const secPreset = customSection('配色方案');
  secPreset.append(presets);

  const blurValue = el('span', 'val');
  const range = el('input');
  range.type = 'range';
  range.id = 'glassBlur';
  range.min = '0';
  range.max = '30';
  range.value = String(num(state.cust.glassBlur, DEFAULTS.glassBlur));
  const showBlur = () => {
    blurValue.textContent = range.value + 'px';
    range.style.setProperty('--fill', (Number(range.value) / 30 * 100) + '%');
  };
  showBlur();
  range.addEventListener('input', () => {
    state.cust.glassBlur = Number(range.value);
    showBlur();
    applyState();
    saveCust();
  });
  const secBlur = customSection('卡片模糊度', blurValue);
  secBlur.append(range);
  left.append(secSwatch, secPreset, secBlur);

  const walls = el('div');
  walls.id = 'wallpaperGrid';
  for (const w of WALLPAPERS) {
    const b = el('button', 'wp');
    b.dataset.id = w.id;
    b.title = w.name;
    b.style.backgroundImage = wallpaperImage(w);
    b.append(el('span', '', w.name));
    b.addEventListener('click', () => {
      state.cust.wallpaperId = w.id;
      state.cust.bgUrl = '';
      applyState();
      saveCust();
    });
    walls.append(b);
  }
  const secWall = customSection('背景壁纸');
  secWall.append(walls);
  right.append(secWall);

  const grid = el('div', 'cz-grid');
  grid.append(left, right);
  $('customizeBody').replaceChildren(grid);
  markCustomizeChoices();
}

