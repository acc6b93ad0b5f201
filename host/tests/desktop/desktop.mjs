// A throw-away user account for the desktop app: HOME and XDG folders under one temp
// folder, a Downloads folder named by user-dirs.dirs, and a stand-in default handler
// for links and folders that writes down what it was asked to open.

import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { Driver, freePort, waitFor } from './webdriver.mjs';

export function makeAccount(root) {
  const account = {
    root,
    home: path.join(root, 'home'),
    config: path.join(root, 'config'),
    data: path.join(root, 'data'),
    cache: path.join(root, 'cache'),
    cwd: path.join(root, 'cwd'),
    outside: path.join(root, 'outside'),
    opened: path.join(root, 'opened.log'),
  };
  account.downloads = path.join(account.home, 'Heruntergeladen');
  account.profile = path.join(account.data, 'org.corvelle.tallyvane');
  for (const folder of [account.home, account.config, account.data, account.cache, account.cwd, account.outside]) {
    fs.mkdirSync(folder, { recursive: true });
  }
  // Not created here: the app creates a configured Downloads folder that is missing.
  fs.writeFileSync(path.join(account.config, 'user-dirs.dirs'), 'XDG_DOWNLOAD_DIR="$HOME/Heruntergeladen"\n');

  const opener = path.join(root, 'opener.sh');
  fs.writeFileSync(opener, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${account.opened}'\n`, { mode: 0o755 });
  const applications = path.join(account.data, 'applications');
  fs.mkdirSync(applications, { recursive: true });
  const types = ['x-scheme-handler/http', 'x-scheme-handler/https', 'x-scheme-handler/mailto', 'x-scheme-handler/tel', 'inode/directory'];
  fs.writeFileSync(
    path.join(applications, 'test-opener.desktop'),
    `[Desktop Entry]\nType=Application\nName=Test opener\nExec=${opener} %u\nMimeType=${types.join(';')};\nNoDisplay=true\n`,
  );
  fs.writeFileSync(
    path.join(account.config, 'mimeapps.list'),
    `[Default Applications]\n${types.map((t) => `${t}=test-opener.desktop`).join('\n')}\n`,
  );

  account.env = {
    PATH: process.env.PATH,
    DISPLAY: process.env.DISPLAY,
    XAUTHORITY: process.env.XAUTHORITY,
    DBUS_SESSION_BUS_ADDRESS: process.env.DBUS_SESSION_BUS_ADDRESS,
    XDG_RUNTIME_DIR: process.env.XDG_RUNTIME_DIR,
    HOME: account.home,
    XDG_CONFIG_HOME: account.config,
    XDG_DATA_HOME: account.data,
    XDG_CACHE_HOME: account.cache,
    LANG: 'C.UTF-8',
    // No accessibility bus in the private session; keeps GTK from asking for one.
    NO_AT_BRIDGE: '1',
  };
  for (const [name, value] of Object.entries(account.env)) if (value === undefined) delete account.env[name];
  return account;
}

/** Lines the stand-in handler was asked to open. */
export function openedUris(account) {
  return fs.existsSync(account.opened) ? fs.readFileSync(account.opened, 'utf8').split('\n').filter(Boolean) : [];
}

/** Runs the app to its end without automation; resolves with its status and standard error. */
export function runToExit(executable, env, cwd) {
  return new Promise((resolve) => {
    const child = spawn(executable, [], { env, cwd, stdio: ['ignore', 'ignore', 'pipe'] });
    let stderr = '';
    child.stderr.on('data', (chunk) => (stderr += chunk));
    child.on('exit', (status) => resolve({ status, stderr }));
  });
}

function portOpen(port) {
  return new Promise((resolve) => {
    const socket = net.connect(port, '127.0.0.1');
    socket.on('connect', () => {
      socket.destroy();
      resolve(true);
    });
    socket.on('error', () => resolve(false));
  });
}

/**
 * The app started with --automation, and a WebDriver session driving its window;
 * `launcher`: a program that starts it (given the app and its arguments).
 */
export async function launch(executable, account, launcher) {
  const inspector = await freePort();
  const child = spawn(launcher ?? executable, [...(launcher ? [executable] : []), '--automation'], {
    env: { ...account.env, WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspector}` },
    cwd: account.cwd,
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  const app = { child, stderr: '' };
  child.stderr.on('data', (chunk) => (app.stderr += chunk));
  app.exited = new Promise((resolve) => child.on('exit', (status, signal) => resolve({ status, signal })));
  try {
    await waitFor('the inspector server of the app', () => portOpen(inspector));
  } catch (error) {
    child.kill();
    throw new Error(`${error.message}; the app wrote: ${app.stderr}`);
  }
  app.driver = await Driver.attach(`127.0.0.1:${inspector}`);
  app.session = await app.driver.newSession();
  return app;
}
