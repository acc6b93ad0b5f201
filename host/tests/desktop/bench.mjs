// Desktop benchmark: the app against Debian's WebKitGTK MiniBrowser showing the same built
// interface from a local server, each measured in this run. Prints figures; asserts nothing.
//   - exec to the editor's first painted frame (reported by the probe in both pages);
//   - PSS of the whole process tree one second later;
//   - median round trip of "plugin:fs|exists" from the page against an empty fetch to the
//     command scheme (app only);
//   - the executable's size with the interface inside.

import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { makeAccount } from './desktop.mjs';

const RUNS = Number(process.env.TALLYVANE_BENCH_RUNS ?? 5);
const PROBE_PORT = 47219;
const MINIBROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
const app = process.env.TALLYVANE_BENCH_APP;
const probeApp = process.env.TALLYVANE_BENCH_PROBE_APP;
const ui = process.env.TALLYVANE_BENCH_UI;

const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.json': 'application/json', '.png': 'image/png', '.svg': 'image/svg+xml' };
let waiting = [];
const server = http.createServer((request, response) => {
  const url = new URL(request.url, 'http://127.0.0.1');
  if (url.pathname === '/__probe') {
    const [[name, value]] = url.searchParams.entries();
    const event = { name, value: Number(value), at: Date.now() };
    waiting = waiting.filter((w) => !(w.name === name && (w.resolve(event), true)));
    response.writeHead(204, { 'Access-Control-Allow-Origin': '*' }).end();
    return;
  }
  let file = path.join(ui, decodeURIComponent(url.pathname));
  if (!file.startsWith(ui) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) file = path.join(ui, 'index.html');
  response.writeHead(200, { 'Content-Type': types[path.extname(file)] ?? 'application/octet-stream' });
  response.end(fs.readFileSync(file));
});
await new Promise((resolve) => server.listen(PROBE_PORT, '127.0.0.1', resolve));

const next = (name, timeoutMs = 60000) =>
  new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no "${name}" from the probe`)), timeoutMs);
    waiting.push({ name, resolve: (event) => (clearTimeout(timer), resolve(event)) });
  });

/** The pids of `root` and all its descendants. */
function processTree(root) {
  const children = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch {}
  }
  const tree = [];
  const walk = (pid) => {
    tree.push(pid);
    for (const child of children.get(pid) ?? []) walk(child);
  };
  walk(root);
  return tree;
}

const pssKiB = (pids) =>
  pids.reduce((sum, pid) => {
    try {
      const match = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8').match(/^Pss:\s+(\d+) kB/m);
      return sum + (match ? Number(match[1]) : 0);
    } catch {
      return sum;
    }
  }, 0);

async function measure(executable, args, withRoundTrips) {
  const account = makeAccount(fs.mkdtempSync(path.join(os.tmpdir(), 'tallyvane-bench-')));
  const painted = next('painted');
  const start = Date.now();
  const child = spawn(executable, args, { env: account.env, cwd: account.cwd, stdio: 'ignore' });
  const paint = await painted;
  await new Promise((resolve) => setTimeout(resolve, 1000));
  const tree = processTree(child.pid);
  const result = { paintMs: paint.value - start, pssKiB: pssKiB(tree) };
  if (withRoundTrips) {
    const [exists, empty] = await Promise.all([next('exists'), next('empty')]);
    result.existsMs = exists.value;
    result.emptyMs = empty.value;
  }
  const exited = new Promise((resolve) => child.on('exit', resolve));
  for (const pid of tree.reverse()) {
    try {
      process.kill(pid);
    } catch {}
  }
  await exited;
  fs.rmSync(account.root, { recursive: true, force: true });
  return result;
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const runs = { app: [], browser: [] };
await measure(probeApp, [], false); // warm the file cache for both
await measure(MINIBROWSER, [`http://127.0.0.1:${PROBE_PORT}/`], false);
for (let i = 0; i < RUNS; i++) {
  runs.app.push(await measure(probeApp, [], true));
  runs.browser.push(await measure(MINIBROWSER, [`http://127.0.0.1:${PROBE_PORT}/`], false));
}
server.close();

const figure = (label, value, unit, baseline, target) =>
  console.log(
    `${label.padEnd(44)} ${value.toFixed(unit === 'ms' ? 2 : 2).padStart(9)} ${unit.padEnd(3)}` +
      (baseline === undefined ? '' : `  baseline ${baseline.toFixed(unit === 'ms' ? 2 : 2).padStart(9)} ${unit}  ratio ${(value / baseline).toFixed(2)}`) +
      (target ? `  (target ${target})` : ''),
  );
const of = (list, key) => median(list.map((r) => r[key]));
const size = fs.statSync(app).size;
const stripped = path.join(os.tmpdir(), `tallyvane-stripped-${process.pid}`);
execFileSync('strip', ['-o', stripped, app]);
const strippedSize = fs.statSync(stripped).size;
fs.rmSync(stripped);

console.log(`desktop benchmark: median of ${RUNS} starts each, baseline = MiniBrowser on a local server`);
figure('exec to the editor\'s first frame', of(runs.app, 'paintMs'), 'ms', of(runs.browser, 'paintMs'), '<= 1.1x');
figure('PSS of the process tree, 1 s after', of(runs.app, 'pssKiB') / 1024, 'MiB', of(runs.browser, 'pssKiB') / 1024, '<= 1.1x');
figure('"plugin:fs|exists" round trip (median)', of(runs.app, 'existsMs'), 'ms', of(runs.app, 'emptyMs'));
console.log('  (its baseline: an empty OPTIONS fetch to tallyvane-ipc://localhost/)');
figure('executable with the interface inside', size / 1048576, 'MiB', undefined, '<= 2 MiB');
figure('  the same, stripped', strippedSize / 1048576, 'MiB');
