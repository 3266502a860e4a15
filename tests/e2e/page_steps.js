// Steps on the launcher page that several test files take.
'use strict';
const fs = require('node:fs');
const path = require('node:path');

// The notices shown, as [title, message] pairs.
function notices(page) {
  return page.$$eval('#noticeStack .notice', ns => ns.map(n => [
    n.querySelector('.notice-title').textContent, n.querySelector('.notice-msg').textContent]));
}

// Opens the deletion dialog of installed version `id` from its detail dialog.
async function openDelete(page, id) {
  await page.click('.nav-item[data-page=versions]');
  await page.dblclick(`#versionsList .ver-card[data-id="${id}"]`);
  await page.locator('#versionModal.open').waitFor();
  await page.click('#deleteFromModal');
  await page.locator('#deleteModal.open').waitFor();
}

// With JEV_SHOTS=DIR, screenshots of the page as it is in both themes, as
// DIR/<name>-<theme>.png; the page is left in the dark theme.
async function themeShots(page, name) {
  const dir = process.env.JEV_SHOTS;
  if (!dir) return;
  fs.mkdirSync(dir, { recursive: true });
  for (const theme of ['dark', 'light']) {
    await page.evaluate(t => document.documentElement.setAttribute('data-theme', t), theme);
    await page.mouse.move(0, 400);
    await page.waitForTimeout(300);
    await page.screenshot({ path: path.join(dir, `${name}-${theme}.png`) });
  }
  await page.evaluate(() => document.documentElement.setAttribute('data-theme', 'dark'));
}

module.exports = { notices, openDelete, themeShots };
