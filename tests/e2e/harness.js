// Shared set-up of the page tests: one browser per test file, a fresh context per
// test, the page's clock paused so that timers move only when a test says so.
'use strict';
const assert = require('node:assert/strict');
const { before, after } = require('node:test');
const { launchBrowser } = require('./browser');
const { startLauncher, newPageContext } = require('./launcher');

const T0 = Date.UTC(2026, 0, 1);

function session() {
  let launcher, browser;
  before(async () => {
    launcher = await startLauncher();
    browser = await launchBrowser();
  });
  after(async () => {
    if (browser) await browser.close();
    if (launcher) await launcher.stop();
  });

  // Opens the page. motion 'reduce' skips the boot screen; storage seeds local
  // storage (key → text) before the page's own start-up reads it.
  async function open(t, { motion = 'reduce', storage = null, viewport = { width: 1280, height: 800 } } = {}) {
    const context = await newPageContext(browser, { viewport, reducedMotion: motion });
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', e => errors.push(e.message));
    t.after(async () => {
      await context.close();
      assert.deepEqual(errors, [], 'the page raised errors');
    });
    await page.clock.install({ time: T0 });
    await page.clock.pauseAt(T0 + 1000);
    await page.goto(launcher.url);
    if (storage) {
      await page.evaluate(s => { for (const [k, v] of Object.entries(s)) localStorage.setItem(k, v); }, storage);
      await page.reload();
    }
    return page;
  }

  // The launcher's own folder (its data folder: settings, the window's theme).
  const dataDir = () => launcher.dir;

  return { open, dataDir };
}

const text = (page, sel) => page.locator(sel).textContent();
const rootAttr = (page, name) => page.evaluate(n => document.documentElement.getAttribute(n), name);
// The value of a design token as the page sees it.
const token = (page, name) =>
  page.evaluate(n => getComputedStyle(document.documentElement).getPropertyValue(n).trim(), name);
// A token set on the root element itself (empty when the style sheet's value applies).
const ownToken = (page, name) =>
  page.evaluate(n => document.documentElement.style.getPropertyValue(n), name);

module.exports = { session, text, rootAttr, token, ownToken };
