// Opens a page of the browser host in Debian's chromium, waits until the page
// writes its outcome into #out, and prints {out, problems} as JSON: the
// outcome text and any console error or refused script of the page.
// Usage: node host_bridge_driver.mjs URL
import { chromium } from 'playwright-core';

const url = process.argv[2];
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
         '--disable-component-update', '--no-first-run', '--disable-sync'],
});
const problems = [];
let out = null;
try {
  const page = await browser.newPage();
  page.on('console', (m) => { if (m.type() === 'error') problems.push(m.text()); });
  page.on('pageerror', (e) => problems.push(String(e)));
  await page.goto(url);
  await page.waitForFunction(() => document.getElementById('out')?.textContent, null, { timeout: 60000 });
  out = await page.textContent('#out');
} catch (e) {
  problems.push(String(e));
} finally {
  await browser.close();
}
process.stdout.write(JSON.stringify({ out, problems }) + '\n');
