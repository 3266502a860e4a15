// Debian's chromium driven by Playwright, with a fresh profile per launch.
'use strict';
const { chromium } = require('playwright-core');

const CHROMIUM_ARGS = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];

function launchBrowser() {
  return chromium.launch({
    executablePath: process.env.JEV_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: CHROMIUM_ARGS,
  });
}

module.exports = { launchBrowser };
