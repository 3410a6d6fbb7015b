// What the browser tests and the page's benchmark share: Chromium as
// Debian installs it (found on PATH, or CHROMIUM), started offline, and
// the page served by Python's http.server on a free local port.
'use strict';

const childProcess = require('child_process');
const fs = require('fs');
const net = require('net');
const path = require('path');
const { chromium } = require('playwright-core');

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || '').split(':')) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(dir, name);
      if (fs.existsSync(candidate)) return candidate;
    }
  }
  throw new Error('no chromium on PATH (set CHROMIUM)');
}

// Without the background-networking flags Chromium reaches out to its
// vendor's hosts at every start. playwright passes --no-sandbox itself.
function launchBrowser() {
  return chromium.launch({
    executablePath: findChromium(),
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// The server and its origin, once it answers.
async function serve(site) {
  const port = await freePort();
  const server = childProcess.spawn(
    'python3', ['-m', 'http.server', String(port), '--bind', '127.0.0.1', '--directory', site],
    { stdio: 'ignore' });
  const origin = `http://127.0.0.1:${port}`;
  for (let i = 0; i < 200; i += 1) {
    const up = await new Promise((resolve) => {
      const socket = net.connect(port, '127.0.0.1', () => { socket.end(); resolve(true); });
      socket.on('error', () => resolve(false));
    });
    if (up) return { server, origin };
    await new Promise((r) => setTimeout(r, 50));
  }
  server.kill();
  throw new Error('the local server did not start');
}

// The site served and a browser for it; close() ends both.
async function openLocalSite(site) {
  const { server, origin } = await serve(site);
  let browser;
  try {
    browser = await launchBrowser();
  } catch (e) {
    server.kill();
    throw e;
  }
  const close = async () => {
    try {
      await browser.close();
    } finally {
      server.kill();
    }
  };
  return { browser, origin, close };
}

module.exports = { openLocalSite };
