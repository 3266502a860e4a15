/* ===== boot screen ===== */
const BOOT_STEPS = [
  [5, '正在初始化'], [18, '检查运行环境'], [34, '校验游戏文件'], [52, '加载资源索引'],
  [68, '读取配置'], [82, '准备界面'], [95, '即将就绪'], [100, '完成'],
];
const BOOT_MS = 2400;

function prefersReducedMotion() {
  try { return window.matchMedia('(prefers-reduced-motion: reduce)').matches; } catch (e) { return false; }
}

function startBoot() {
  const stored = readStoredCust();
  // The animation holds the player for seconds, so it plays only for a player who
  // turned it on in the customisation.
  if (!stored || stored.bootAnim !== true || prefersReducedMotion()) {
    root.dataset.bootAnim = 'off';
    root.dataset.booted = 'on';
    return;
  }
  root.dataset.bootAnim = 'on';
  const screen = $('bootScreen'), bar = $('bootBar'), text = $('bootText'), pct = $('bootPct');
  let start = null, frame = 0, step = 0, finished = false;

  function show(p) {
    bar.style.width = p + '%';
    pct.textContent = Math.round(p) + '%';
    while (step < BOOT_STEPS.length && p >= BOOT_STEPS[step][0]) text.textContent = BOOT_STEPS[step++][1];
  }
  function tick() {
    const now = performance.now();
    if (start === null) start = now;
    const p = Math.min(100, (now - start) / BOOT_MS * 100);
    show(p);
    if (p >= 100) finish(); else frame = requestAnimationFrame(tick);
  }
  function finish() {
    if (finished) return;
    finished = true;
    cancelAnimationFrame(frame);
    screen.removeEventListener('click', finish);
    window.removeEventListener('keydown', finish);
    show(100);
    setTimeout(() => {
      screen.classList.add('leaving');
      root.dataset.booted = 'on';
      setTimeout(() => { screen.style.display = 'none'; }, 600);
    }, 250);
  }
  screen.addEventListener('click', finish);
  window.addEventListener('keydown', finish, { once: true });
  frame = requestAnimationFrame(tick);
}

