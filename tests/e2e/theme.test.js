// Themes and the customisation record: tokens in both themes, swatches, colour
// schemes, wallpapers, the stored record and reset.
'use strict';
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { describe, test } = require('node:test');
const { session, rootAttr, token, ownToken } = require('./harness');

const s = session();
const ACCENT_TOKENS = ['--accent', '--accent-2', '--accent-ink', '--accent-glow', '--accent-soft'];
const stored = (page, key) => page.evaluate(k => localStorage.getItem(k), key);
const reloading = async (page, action) => { await Promise.all([page.waitForEvent('load'), action()]); };
const iconShown = (page, cls) => page.locator(`#themeToggle .${cls}`).evaluate(e => getComputedStyle(e).display !== 'none');

describe('theme', () => {
  test('the toggle flips the theme; a chosen swatch holds in both themes', async t => {
    const page = await s.open(t);
    assert.equal(await rootAttr(page, 'data-theme'), 'dark');
    assert.equal(await token(page, '--accent'), '#4ade80');
    assert.equal(await iconShown(page, 'i-sun'), true);

    await page.click('#themeToggle');
    assert.equal(await rootAttr(page, 'data-theme'), 'light');
    assert.equal(await stored(page, 'jev-theme'), 'light');
    assert.equal(await token(page, '--accent'), '#16a34a');
    assert.equal(await iconShown(page, 'i-moon'), true);
    assert.equal(await iconShown(page, 'i-sun'), false);

    await page.click('#customizeBtn');
    await page.click('#swatchRow .swatch[title="海洋蓝"]');
    assert.equal(await token(page, '--accent'), '#38bdf8');
    await page.keyboard.press('Escape');
    for (const theme of ['dark', 'light', 'dark']) {
      await page.click('#themeToggle');
      assert.equal(await rootAttr(page, 'data-theme'), theme);
      assert.equal(await token(page, '--accent'), '#38bdf8');
      assert.equal(await token(page, '--accent-2'), '#0284c7');
    }
    assert.equal(JSON.parse(await stored(page, 'jev-custom')).accent, '#38bdf8');
  });

  test('the window keeps the page\'s theme for its first frame at the next start', async t => {
    const windowTheme = () => {
      try { return fs.readFileSync(path.join(s.dataDir(), 'jev-window-theme'), 'utf8').trim(); } catch { return ''; }
    };
    const settles = async want => {
      for (let i = 0; i < 100 && windowTheme() !== want; i++) await new Promise(r => setTimeout(r, 50));
      assert.equal(windowTheme(), want);
    };
    const page = await s.open(t, { storage: { 'jev-theme': 'light' } });
    await settles('light');
    await page.click('#themeToggle');
    await settles('dark');
    await page.click('#customizeBtn');
    await reloading(page, () => page.click('#presetGrid .preset:has-text("极简白")'));
    await settles('light');
  });

  test('the stored theme is read at start; anything but "light" means dark', async t => {
    for (const [value, theme] of [['light', 'light'], ['dark', 'dark'], ['sepia', 'dark']]) {
      const page = await s.open(t, { storage: { 'jev-theme': value } });
      assert.equal(await rootAttr(page, 'data-theme'), theme, value);
    }
  });
});

describe('customisation', () => {
  test('"靛青" gives white accent ink, every other swatch the dark ink', async t => {
    const page = await s.open(t);
    await page.click('#customizeBtn');
    const inks = {};
    for (const name of await page.$$eval('#swatchRow .swatch', bs => bs.map(b => b.title))) {
      await page.click(`#swatchRow .swatch[title="${name}"]`);
      inks[name] = await token(page, '--accent-ink');
    }
    assert.deepEqual(inks, {
      '草绿': '#052e16', '海洋蓝': '#052e16', '紫罗兰': '#052e16', '珊瑚橙': '#052e16', '玫瑰红': '#052e16',
      '青柠': '#052e16', '薄荷': '#052e16', '琥珀': '#052e16', '靛青': '#ffffff', '石墨': '#052e16',
    });
    assert.equal(await token(page, '--accent-glow'), 'rgba(148, 163, 184, 0.35)');
    assert.equal(await page.$$eval('#swatchRow .swatch.active', bs => bs.map(b => b.title).join()), '石墨');
  });

  test('a stored record with only glow 50 keeps every other default and sets the five accent tokens', async t => {
    const page = await s.open(t, { storage: { 'jev-custom': '{"glow":50}' } });
    assert.deepEqual(await Promise.all(ACCENT_TOKENS.map(n => ownToken(page, n))),
      ['#4ade80', '#22c55e', '#052e16', 'rgba(74, 222, 128, 0.5)', 'rgba(74, 222, 128, 0.12)']);
    await page.click('#themeToggle');
    assert.equal(await token(page, '--accent'), '#4ade80', 'the override holds in the light theme');
    assert.deepEqual(await Promise.all(
      ['--radius', '--radius-sm', '--sidebar-w', '--glass-blur', '--card-alpha', '--font-scale', '--app-bg-size'].map(n => ownToken(page, n))),
      ['14px', '10px', '224px', '10px', '0.55', '1', 'cover']);
    assert.match(await ownToken(page, '--app-bg-image'), /^linear-gradient\(135deg, (rgb\(15, 23, 42\)|#0f172a) 0%/);
    assert.deepEqual([await rootAttr(page, 'data-compact'), await rootAttr(page, 'data-anim')], ['off', 'on']);
    assert.equal(await page.locator('#glassBlur').inputValue(), '10');
  });

  test('a colour scheme sets the theme, stores both keys and reloads', async t => {
    const page = await s.open(t);
    await page.click('#customizeBtn');
    await reloading(page, () => page.click('#presetGrid .preset:has-text("极简白")'));
    assert.equal(await rootAttr(page, 'data-theme'), 'light');
    assert.equal(await stored(page, 'jev-theme'), 'light');
    const rec = JSON.parse(await stored(page, 'jev-custom'));
    assert.deepEqual([rec.accent, rec.accent2, rec.glow, rec.glassBlur, rec.cardAlpha, rec.radius, rec.radiusSm],
      ['#16a34a', '#15803d', 25, 8, 90, 10, 6]);
    assert.equal(await token(page, '--accent-ink'), '#ffffff');
    assert.equal(await token(page, '--radius'), '10px');

    await page.click('#customizeBtn');
    await reloading(page, () => page.click('#presetGrid .preset:has-text("默认绿")'));
    assert.equal(await rootAttr(page, 'data-theme'), 'dark');
    assert.equal(await ownToken(page, '--accent'), '', 'the default accent leaves the theme its own');
    await page.click('#themeToggle');
    assert.equal(await token(page, '--accent'), '#16a34a');
  });

  test('reset keeps the theme and forgets the record', async t => {
    const page = await s.open(t);
    await page.click('#themeToggle');
    await page.click('#customizeBtn');
    await page.click('#swatchRow .swatch[title="玫瑰红"]');
    await page.click('#wallpaperGrid .wp[title="深海"]');

    page.once('dialog', d => d.dismiss());
    await page.click('#customResetBtn');
    assert.equal(await token(page, '--accent'), '#fb7185', 'a cancelled reset changes nothing');

    page.once('dialog', d => { assert.equal(d.message(), '重置所有外观自定义？'); d.accept(); });
    await reloading(page, () => page.click('#customResetBtn'));
    assert.equal(await stored(page, 'jev-custom'), null);
    assert.equal(await stored(page, 'jev-theme'), 'light');
    assert.equal(await rootAttr(page, 'data-theme'), 'light');
    assert.equal(await token(page, '--accent'), '#16a34a');
    assert.equal(await page.$$eval('#wallpaperGrid .wp.active', ws => ws.map(w => w.title).join()), '极光');
  });

  test('wallpapers: the chosen tile is marked, kept over a reload, and clears a stored image address', async t => {
    const page = await s.open(t, { storage: { 'jev-custom': JSON.stringify({ bgUrl: 'https://img.example/a b".png', wallpaperId: 'grad-ocean' }) } });
    assert.equal(await ownToken(page, '--app-bg-image'), 'url("https://img.example/a b\\22 .png")');
    await page.click('#customizeBtn');
    await page.click('#wallpaperGrid .wp[title="暮紫"]');
    assert.match(await ownToken(page, '--app-bg-image'), /^linear-gradient\(135deg, (rgb\(30, 27, 75\)|#1e1b4b) 0%/);
    const rec = JSON.parse(await stored(page, 'jev-custom'));
    assert.deepEqual([rec.wallpaperId, rec.bgUrl], ['grad-violet', '']);
    await page.click('#wallpaperGrid .wp[title="纯黑"]');
    assert.equal(await page.locator('#bgLayer').evaluate(e => getComputedStyle(e).backgroundImage),
      'linear-gradient(rgb(0, 0, 0), rgb(0, 0, 0))');
    await page.reload();
    assert.equal(await page.$$eval('#wallpaperGrid .wp.active', ws => ws.map(w => w.title).join()), '纯黑');
  });

  test('the blur slider drives the glass blur and is stored', async t => {
    const page = await s.open(t);
    await page.click('#customizeBtn');
    await page.locator('#glassBlur').fill('22');
    assert.equal(await ownToken(page, '--glass-blur'), '22px');
    assert.equal(JSON.parse(await stored(page, 'jev-custom')).glassBlur, 22);
    await page.reload();
    assert.equal(await page.locator('#glassBlur').inputValue(), '22');
  });
});
