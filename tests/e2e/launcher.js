// Where the page under test comes from. Until the launcher can serve its page to a
// browser, the tests open the page file itself; the bound functions are then absent,
// which the page must cope with.
'use strict';
const path = require('node:path');
const { pathToFileURL } = require('node:url');

const PAGE = process.env.JEV_PAGE || path.resolve(__dirname, '../../src/ui/page/index.html');

async function startLauncher() {
  return { url: pathToFileURL(PAGE).href, stop: async () => {} };
}

module.exports = { startLauncher };
