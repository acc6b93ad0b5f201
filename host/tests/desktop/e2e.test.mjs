// The desktop app end to end, as a user meets it: the real `tallyvane` window under
// Xvfb on a private D-Bus session, driven through WebKitWebDriver, with its own HOME.
// Run by run-e2e.sh (ctest: desktop_end_to_end).

import assert from 'node:assert/strict';
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { launch, makeAccount, openedUris, runToExit } from './desktop.mjs';
import { sleep, waitFor } from './webdriver.mjs';

const executable = process.env.TALLYVANE_E2E_APP;
const fileManagerExecutable = process.env.TALLYVANE_E2E_FILE_MANAGER;
const swapperExecutable = process.env.TALLYVANE_E2E_SWAPPER;
const out = process.env.TALLYVANE_E2E_OUT ?? os.tmpdir();
assert.ok(executable && fileManagerExecutable && swapperExecutable, 'run through run-e2e.sh');

const root = fs.mkdtempSync(path.join(os.tmpdir(), 'tallyvane-e2e-'));
const account = makeAccount(root);
const fileManagerLog = path.join(root, 'file-manager.log');
const profile = { name: 'Erika Musterfrau', street: 'Hauptstr. 5', zip: '10115', city: 'Berlin', iban: 'DE02120300000000202051' };

let fileManager;
let archivedInFirstRun = false;
let app;
let session;

function startFileManager() {
  return new Promise((resolve, reject) => {
    const child = spawn(fileManagerExecutable, [fileManagerLog], { stdio: ['ignore', 'pipe', 'inherit'] });
    child.stdout.once('data', () => resolve(child));
    child.on('error', reject);
  });
}

const fileManagerCalls = () =>
  fs.existsSync(fileManagerLog) ? fs.readFileSync(fileManagerLog, 'utf8').split('\n').filter(Boolean) : [];

/** Every file below `folder`, as paths relative to it. */
function filesBelow(folder) {
  return fs.readdirSync(folder, { recursive: true }).filter((name) => fs.statSync(path.join(folder, name)).isFile());
}

async function openRoute(label, route) {
  await session.click(await session.findByText('a', label));
  await waitFor(`the route ${route}`, async () => (await session.url()).endsWith(route));
}

before(async () => {
  fileManager = await startFileManager();
  app = await launch(executable, account);
  session = app.session;
});

after(async () => {
  if (app && app.child.exitCode === null) app.child.kill();
  app?.driver.stop();
  fileManager?.kill();
  if (!process.env.TALLYVANE_E2E_KEEP) fs.rmSync(root, { recursive: true, force: true });
});

describe('the first start', () => {
  it('opens the window on the invoice editor, the interface inside the private origin', async () => {
    assert.equal(session.capabilities.browserName, 'tallyvane');
    // A busy machine may take its time over the first start.
    await waitFor('the editor route', async () => (await session.url()) === 'tallyvane://localhost/rechnung', 60000);
    assert.equal(await session.execute('return typeof window.__TALLYVANE__.invoke'), 'function');
    assert.ok(fs.statSync(account.profile).isDirectory(), 'the profile folder is created with its parents');
  });

  it('gives the page the labels of its window and web view and the name of the system', async () => {
    assert.deepEqual(await session.execute('return window.__TALLYVANE_METADATA__'), {
      currentWindow: { label: 'main' },
      currentWebview: { windowLabel: 'main', label: 'main' },
    });
    assert.equal(await session.execute('return window.__TALLYVANE__.osName'), 'linux');
    // Both are there before the interface's own scripts and cannot be replaced by them.
    const replaced = await session.execute(
      `window.__TALLYVANE_METADATA__ = null;
       try { window.__TALLYVANE_METADATA__.currentWindow.label = 'other'; } catch {}
       try { window.__TALLYVANE__.osName = 'windows'; } catch {}
       return [window.__TALLYVANE_METADATA__.currentWindow.label, window.__TALLYVANE__.osName];`,
    );
    assert.deepEqual(replaced, ['main', 'linux']);
  });

  it('answers the interface commands', async () => {
    assert.deepEqual(await session.invoke('plugin:app|version', {}), { value: '2.1.2' });
    assert.deepEqual(await session.invoke('plugin:path|resolve_directory', { directory: 7 }), { value: account.downloads });
    assert.ok(fs.statSync(account.downloads).isDirectory(), 'the configured Downloads folder is created');
    assert.deepEqual(await session.invoke('plugin:path|join', { paths: [account.downloads, 'a.pdf'] }), {
      value: path.join(account.downloads, 'a.pdf'),
    });
  });

  it('saves the sender profile', async () => {
    await openRoute('Meine Daten', '/meine-daten');
    for (const [id, value] of Object.entries(profile)) await session.type(await session.find(`#${id}`), value);
    await session.click(await session.findByText('button', 'Speichern'));
    await session.findByText('span', '✓ Gespeichert');
    const stored = JSON.parse(await session.execute('return localStorage.getItem("invoice-sender-profile")'));
    assert.equal(stored.name, profile.name);
  });

  it('writes bytes into Downloads unchanged, and answers calls that finish out of order', async () => {
    const names = Array.from({ length: 6 }, (_, i) => `bytes-${i}.bin`);
    const results = await session.run(
      `const [names] = args;
       const writes = names.map((name, i) => {
         const bytes = new Uint8Array(256 * (i + 1) * 1024);
         for (let j = 0; j < bytes.length; j++) bytes[j] = (j * 7 + i) & 255;
         return window.__TALLYVANE__.invoke('plugin:fs|write_file', bytes,
           { headers: { path: encodeURIComponent(name), options: JSON.stringify({ baseDir: 7 }) } });
       });
       // Answered at once on the main thread while the writes run on workers.
       const quick = window.__TALLYVANE__.invoke('plugin:app|version');
       return Promise.all([quick, ...writes]);`,
      [...names].reverse(),
    );
    assert.deepEqual(results, { value: ['2.1.2', ...names.map(() => null)] });
    [...names].reverse().forEach((name, i) => {
      const bytes = fs.readFileSync(path.join(account.downloads, name));
      assert.equal(bytes.length, 256 * (i + 1) * 1024, name);
      assert.ok(bytes.every((b, j) => b === ((j * 7 + i) & 255)), name);
    });
    assert.deepEqual(await session.invoke('plugin:fs|exists', { path: names[0], options: { baseDir: 7 } }), { value: true });
    for (const name of names) fs.rmSync(path.join(account.downloads, name));
  });

  const editorBuilt = () => session.execute('return document.getElementById("client-name") !== null');

  it('exports the invoice as a PDF into Downloads, readable and with a scannable payment code', async (t) => {
    await openRoute('Rechnung', '/rechnung');
    if (!(await editorBuilt())) return t.skip('the invoice editor is not built yet');
    await session.type(await session.find('#client-name'), 'Kunden GmbH');
    await session.type(await session.find('#client-street'), 'Kundenstr. 5');
    await session.type(await session.find('#client-zip'), '80331');
    await session.type(await session.find('#client-city'), 'München');
    const number = await session.property(await session.find('#inv-number'), 'value');
    await session.click(await session.findByText('button', '+ Leere Position'));
    await session.type(await session.find('input[placeholder="Leistungsbeschreibung"]'), 'Beratung');
    await session.type(await session.find('input[inputmode="decimal"]'), '100');
    await session.click(await session.findByText('button', 'PDF erzeugen'));

    const pdf = path.join(account.downloads, `Rechnung-${number}.pdf`);
    await waitFor(pdf, () => fs.existsSync(pdf) && fs.statSync(pdf).size > 0);
    // The notification names the file (for 5 s); clicking it shows the file in the file manager.
    await session.click(await session.findByText('button', `Rechnung-${number}.pdf`));
    fs.writeFileSync(path.join(out, 'window.png'), await session.screenshot());
    const uri = new URL(`file://${pdf}`).href;
    await waitFor('the file manager call', () => fileManagerCalls().includes(`ShowItems ${uri}`));

    const text = execFileSync('pdftotext', ['-layout', pdf, '-'], { encoding: 'utf8' });
    for (const expected of ['Kunden GmbH', 'Beratung', profile.name, number, '119,00']) assert.ok(text.includes(expected), expected);
    const page = path.join(root, 'page');
    execFileSync('pdftoppm', ['-r', '150', '-png', '-singlefile', pdf, page]);
    const payload = execFileSync('zbarimg', ['--raw', '-q', `${page}.png`], { encoding: 'utf8' });
    assert.ok(payload.startsWith('BCD\n'), payload);
    assert.ok(payload.includes(profile.iban), payload);
    assert.ok(payload.includes(number), payload);
    assert.match(payload, /\nEUR119(\.0{1,2})?\n/);

    // A second export finds the name taken and writes "-1".
    await session.click(await session.findByText('button', 'PDF erzeugen'));
    const second = path.join(account.downloads, `Rechnung-${number}-1.pdf`);
    await waitFor(second, () => fs.existsSync(second) && fs.statSync(second).size > 0);

    await session.click(await session.findByText('button', 'Rechnung erstellen'));
    await waitFor('the archive entry', async () =>
      JSON.parse((await session.execute('return localStorage.getItem("invoice-saved")')) ?? '[]').length === 1,
    );
    archivedInFirstRun = true;
  });

  it('saves the QR image beside a dangling link of its name under the next name, never through the link', async () => {
    const target = path.join(account.outside, 'durch-den-link.png');
    const link = path.join(account.downloads, 'QR-LINK-7.png');
    fs.symlinkSync(target, link);
    try {
      await openRoute('Nur QR-Code', '/qr-code');
      await session.type(await session.find('#qr-reference'), 'LINK-7');
      const saveImage = await session.findByText('button', 'Bild speichern');
      await waitFor('the QR code', () => session.enabled(saveImage));
      await session.click(saveImage);
      const saved = path.join(account.downloads, 'QR-LINK-7-1.png');
      await waitFor(saved, () => fs.existsSync(saved) && fs.statSync(saved).size > 0);
      assert.deepEqual([...fs.readFileSync(saved).subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
      await session.findByText('button', 'QR-LINK-7-1.png');
      assert.equal(fs.readlinkSync(link), target);
      assert.ok(!fs.existsSync(target), 'nothing is written through the link');
    } finally {
      fs.rmSync(link, { force: true });
    }
  });

  it('shows a saved file in the file manager over D-Bus', async () => {
    const file = path.join(account.downloads, 'gezeigt.pdf');
    fs.writeFileSync(file, '%PDF-1.4\n');
    assert.deepEqual(await session.invoke('plugin:opener|reveal_item_in_dir', { paths: [file] }), { value: null });
    assert.ok(fileManagerCalls().includes(`ShowItems ${new URL(`file://${file}`).href}`));
    const refused = await session.invoke('plugin:opener|open_path', { path: file });
    assert.equal(refused.error, `Not allowed to open path ${file}`);
  });
});

describe('writes into Downloads that must hold', () => {
  /** `write_file` from the page, resolving to null or rejecting with the host's text. */
  const writeFile = (name, bytes, options) =>
    session.invoke('plugin:fs|write_file', new Uint8Array(bytes), {
      headers: { path: encodeURIComponent(name), options: JSON.stringify({ baseDir: 7, ...options }) },
    });
  /** Every entry below `folder` (links not followed), as sorted relative paths. */
  const entriesBelow = (folder) => fs.readdirSync(folder, { recursive: true }).sort();

  it('keeps every byte of ten appends to one file made at the same time', async () => {
    const results = await session.run(
      `return Promise.all(Array.from({ length: 10 }, (_, i) =>
         window.__TALLYVANE__.invoke('plugin:fs|write_file', new Uint8Array([i]),
           { headers: { path: 'protokoll.bin', options: JSON.stringify({ baseDir: 7, append: true }) } })));`,
    );
    assert.deepEqual(results, { value: Array(10).fill(null) });
    const bytes = [...fs.readFileSync(path.join(account.downloads, 'protokoll.bin'))];
    assert.deepEqual(bytes.sort((a, b) => a - b), [0, 1, 2, 3, 4, 5, 6, 7, 8, 9]);
  });

  it('leaves a file the user may not write as it was', async (t) => {
    if (process.getuid() === 0) return t.skip('root may write every file; run-e2e.sh runs this test as nobody');
    const file = path.join(account.downloads, 'schreibgeschuetzt.pdf');
    fs.writeFileSync(file, 'alt', { mode: 0o444 });
    for (const options of [{}, { append: true }]) {
      const reply = await writeFile('schreibgeschuetzt.pdf', [1, 2, 3], options);
      assert.equal(reply.error, `failed to open file at path: ${file} with error: Permission denied (os error 13)`);
      assert.equal(fs.readFileSync(file, 'utf8'), 'alt');
    }
    assert.deepEqual(entriesBelow(account.downloads).filter((name) => name.includes('schreibgeschuetzt')), [
      'schreibgeschuetzt.pdf',
    ]);
  });

  it('never writes through a dangling link named like a save or a download', async () => {
    const saveLink = path.join(account.downloads, 'Rechnung-verlinkt.pdf');
    const downloadLink = path.join(account.downloads, 'brief.txt');
    fs.symlinkSync(path.join(account.outside, 'Rechnung-verlinkt.pdf'), saveLink);
    fs.symlinkSync(path.join(account.outside, 'brief.txt'), downloadLink);

    assert.deepEqual(await session.invoke('plugin:fs|exists', { path: 'Rechnung-verlinkt.pdf', options: { baseDir: 7 } }), {
      value: false,
    });
    const refused = await writeFile('Rechnung-verlinkt.pdf', [37, 80, 68, 70], { createNew: true });
    assert.equal(refused.error, `failed to open file at path: ${saveLink} with error: File exists (os error 17)`);

    await session.execute(`
      const link = document.createElement('a');
      link.href = URL.createObjectURL(new Blob(['Inhalt'], { type: 'text/plain' }));
      link.download = 'brief.txt';
      link.id = 'download-beside-link';
      link.textContent = 'download';
      document.body.prepend(link);`);
    await session.click(await session.find('#download-beside-link'));
    const saved = path.join(account.downloads, 'brief-1.txt');
    await waitFor(saved, () => fs.existsSync(saved) && fs.readFileSync(saved, 'utf8') === 'Inhalt');

    assert.deepEqual(fs.readdirSync(account.outside), []);
    for (const link of [saveLink, downloadLink]) assert.ok(fs.lstatSync(link).isSymbolicLink(), link);
  });

  it('lets nothing out while another process swaps the folder written into with a link out', async () => {
    const sub = path.join(account.downloads, 'ablage');
    const flip = path.join(account.downloads, 'ablage-link');
    fs.mkdirSync(sub);
    fs.symlinkSync(account.outside, flip);
    const outsideBefore = entriesBelow(account.outside);
    const swapper = spawn(swapperExecutable, [sub, flip], { stdio: ['ignore', 'pipe', 'inherit'] });
    let printed = '';
    swapper.stdout.on('data', (chunk) => (printed += chunk));
    const stopped = new Promise((resolve) => swapper.on('exit', resolve));
    try {
      await waitFor('the first swap', () => printed.includes('swapping'));
      const results = await session.run(
        `const outcomes = [];
         for (let batch = 0; batch < 30; batch++) {
           const writes = Array.from({ length: 10 }, (_, i) => {
             const name = 'w-' + (batch * 10 + i) + '.bin';
             return window.__TALLYVANE__.invoke('plugin:fs|write_file', new TextEncoder().encode(name),
                 { headers: { path: encodeURIComponent('ablage/' + name), options: '{"baseDir":7}' } })
               .then(() => [name, null], (error) => [name, String(error)]);
           });
           outcomes.push(...(await Promise.all(writes)));
         }
         return outcomes;`,
      );
      assert.equal(results.value?.length, 300, JSON.stringify(results));
      swapper.kill('SIGTERM');
      assert.equal(await stopped, 0);
      assert.ok(Number(printed.split('\n')[1]) > 0, printed);

      assert.deepEqual(entriesBelow(account.outside), outsideBefore);
      const real = fs.lstatSync(sub).isSymbolicLink() ? flip : sub;
      for (const [name, error] of results.value) {
        if (error === null) assert.equal(fs.readFileSync(path.join(real, name), 'utf8'), name);
        else assert.match(error, /^(forbidden path|failed to open file at path|failed to write bytes to file at path): /);
      }
      assert.deepEqual(fs.readdirSync(real).filter((name) => name.endsWith('-partial')), []);
    } finally {
      if (swapper.exitCode === null) swapper.kill('SIGTERM');
    }
  });
});

describe('hostile calls from the page', () => {
  const outsideBefore = () => filesBelow(account.outside).length + filesBelow(account.cwd).length;

  const rawCall = (headers, body = '{}') =>
    session.run(
      `const [headers, body] = args;
       const reply = fetch('tallyvane-ipc://localhost/' + encodeURIComponent('plugin:fs|write_file'),
         { method: 'POST', headers, body }).then(async (r) => ({ status: r.status, text: await r.text() }));
       const pending = new Promise((resolve) => setTimeout(() => resolve('no reply'), 1500));
       return Promise.race([reply, pending]);`,
      headers,
      body,
    );

  it('gives a call with a wrong bridge key no answer at all, and writes one line without the real key', async () => {
    const wrongKey = 'AAAAAAAAAAAAAAAAAAAA';
    const reply = await rawCall({
      'Content-Type': 'application/octet-stream',
      'Tallyvane-Bridge-Key': wrongKey,
      'Tallyvane-Callback': '1',
      'Tallyvane-Error': '2',
      path: 'wrong-key.pdf',
      options: '{"baseDir":7}',
    }, 'x');
    assert.deepEqual(reply, { value: 'no reply' });
    const lines = app.stderr.split('\n').filter((line) => line.includes('wrong bridge key'));
    assert.equal(lines.length, 1, app.stderr);
    assert.ok(!lines[0].includes(wrongKey), lines[0]);
    assert.ok(!fs.existsSync(path.join(account.downloads, 'wrong-key.pdf')));
  });

  it('logs a key close to the real one without any five characters of the real one', async () => {
    // A script in the page sees the key on the bridge's own requests.
    const { value: real } = await session.run(`
      const fetchBefore = window.fetch;
      let seen = null;
      window.fetch = (url, init) => {
        seen = init.headers['Tallyvane-Bridge-Key'];
        return fetchBefore(url, init);
      };
      try {
        await window.__TALLYVANE__.invoke('plugin:app|version');
      } finally {
        window.fetch = fetchBefore;
      }
      return seen;`);
    assert.equal(real?.length, 20, 'the key on the bridge request');
    for (const key of [real.slice(0, 19), real + 'x', real.slice(0, 10) + '~' + real.slice(11), '~' + real.slice(0, 19)]) {
      const logged = app.stderr.length;
      const reply = await rawCall({
        'Content-Type': 'application/json',
        'Tallyvane-Bridge-Key': key,
        'Tallyvane-Callback': '1',
        'Tallyvane-Error': '2',
      });
      assert.deepEqual(reply, { value: 'no reply' }, key);
      await waitFor('the wrong-key line', () => app.stderr.slice(logged).includes('wrong bridge key'));
      const lines = app.stderr.slice(logged).split('\n').filter((line) => line.includes('wrong bridge key'));
      assert.equal(lines.length, 1, app.stderr.slice(logged));
      assert.ok(lines[0].includes(`length ${key.length},`), lines[0]);
      for (let at = 0; at + 5 <= real.length; at++) assert.ok(!lines[0].includes(real.slice(at, at + 5)), lines[0]);
    }
  });

  it('refuses a call without the bridge key', async () => {
    const reply = await rawCall({ 'Content-Type': 'application/json', 'Tallyvane-Callback': '1', 'Tallyvane-Error': '2' });
    assert.equal(reply.value.status, 500);
    assert.match(reply.value.text, /Tallyvane-Bridge-Key/);
  });

  it('refuses commands the capability set does not grant', async () => {
    for (const cmd of ['plugin:fs|remove', 'plugin:fs|read_file', 'plugin:shell|execute']) {
      const reply = await session.invoke(cmd, { path: 'a', options: { baseDir: 7 } });
      assert.equal(reply.error, `Command ${cmd} not allowed by ACL`, cmd);
    }
  });

  it('writes nothing outside the Downloads folder', async () => {
    const before = outsideBefore();
    const attempts = [
      [path.join(account.outside, 'evil.pdf'), '{"baseDir":7}', /^forbidden path: /],
      ['../evil.pdf', '{"baseDir":7}', /cannot traverse directory/],
      [`${account.downloads}/../evil.pdf`, '{"baseDir":7}', /cannot traverse directory/],
      [`file://${account.outside}/evil.pdf`, '{"baseDir":7}', /^forbidden path: /],
      ['evil.pdf', 'not json', /^forbidden path: evil\.pdf/],
      ['evil.pdf', undefined, /^forbidden path: evil\.pdf/],
    ];
    for (const [target, options, expected] of attempts) {
      const headers = { path: encodeURIComponent(target) };
      if (options !== undefined) headers.options = options;
      const reply = await session.invoke('plugin:fs|write_file', new Uint8Array([1, 2, 3]), { headers });
      assert.match(reply.error ?? 'written', expected, target);
    }
    assert.equal(outsideBefore(), before);
    assert.ok(!fs.existsSync(path.join(account.home, 'evil.pdf')));
  });

  it('opens only web, mail and telephone links, and only in the default handler', async () => {
    for (const url of ['ftp://example.com/rechnung.pdf', 'file:///etc/passwd', 'HTTPS://EXAMPLE.COM/']) {
      const reply = await session.invoke('plugin:opener|open_url', { url });
      assert.equal(reply.error, `Not allowed to open url ${url}`, url);
    }
    // Clicks as the link script sees them: a new-window link opens outside, others do not.
    await session.execute(`
      for (const [id, href, target] of [['web', 'https://example.com/hilfe', '_blank'],
                                        ['ftp', 'ftp://example.com/x', '_blank'],
                                        ['same', 'https://example.com/same', '']]) {
        const link = document.createElement('a');
        link.id = id; link.href = href; link.target = target; link.textContent = id;
        document.body.prepend(link);
      }`);
    for (const id of ['ftp', 'same', 'web']) await session.click(await session.find(`#${id}`));
    await waitFor('the link in the default handler', () => openedUris(account).includes('https://example.com/hilfe'));
    await sleep(500);
    assert.deepEqual(openedUris(account), ['https://example.com/hilfe']);
    assert.match(await session.url(), /^tallyvane:\/\/localhost\//);
  });

  it('never leaves the interface origin and never opens a second window', async () => {
    await session.execute('location.href = "https://example.com/"');
    await sleep(500);
    assert.match(await session.url(), /^tallyvane:\/\/localhost\//);
    await session.execute('window.open("https://example.com/", "_blank")');
    await sleep(500);
    assert.equal((await session.windowHandles()).length, 1);
    // A frame never gets the bridge, so nothing inside one can call the host.
    const inFrame = await session.run(`
      const frame = document.createElement('iframe');
      document.body.append(frame);
      await new Promise((resolve) => setTimeout(resolve, 200));
      const bridge = typeof frame.contentWindow.__TALLYVANE__;
      frame.remove();
      return bridge;`);
    assert.deepEqual(inFrame, { value: 'undefined' });
  });

  it('sends the bytes of a Blob, which the web view cannot take as a request body', async () => {
    const reply = await session.run(`
      return window.__TALLYVANE__.invoke('plugin:fs|write_file', new Blob([new Uint8Array([7, 8, 9])]),
        { headers: { path: 'blob.bin', options: '{"baseDir":7}' } });`);
    assert.deepEqual(reply, { value: null });
    assert.deepEqual([...fs.readFileSync(path.join(account.downloads, 'blob.bin'))], [7, 8, 9]);
  });

  it('carries calls over the message channel once fetch fails', async () => {
    // A header value fetch rejects makes the bridge switch to the channel for good.
    const reply = await session.invoke('plugin:app|version', {}, { headers: { broken: 'a\nb' } });
    assert.deepEqual(reply, { value: '2.1.2' });
    const written = await session.invoke('plugin:fs|write_file', new Uint8Array([0, 1, 255]), {
      headers: { path: 'kanal.bin', options: '{"baseDir":7}' },
    });
    assert.deepEqual(written, { value: null });
    assert.deepEqual([...fs.readFileSync(path.join(account.downloads, 'kanal.bin'))], [0, 1, 255]);
    const forbidden = await session.invoke('plugin:fs|remove', { path: 'kanal.bin' });
    assert.equal(forbidden.error, 'Command plugin:fs|remove not allowed by ACL');
  });

  it('puts a download the page starts into Downloads, under a free name', async () => {
    fs.writeFileSync(path.join(account.downloads, 'notiz.txt'), 'already there');
    await session.execute(`
      const link = document.createElement('a');
      link.href = URL.createObjectURL(new Blob(['neu'], { type: 'text/plain' }));
      link.download = '../notiz.txt';
      link.id = 'download';
      link.textContent = 'download';
      document.body.prepend(link);`);
    await session.click(await session.find('#download'));
    const saved = path.join(account.downloads, 'notiz-1.txt');
    await waitFor(saved, () => fs.existsSync(saved) && fs.readFileSync(saved, 'utf8') === 'neu');
    assert.equal(fs.readFileSync(path.join(account.downloads, 'notiz.txt'), 'utf8'), 'already there');
  });

  it('ends with status 0 when the window is closed', async () => {
    await session.closeWindow();
    assert.deepEqual(await app.exited, { status: 0, signal: null });
    app.driver.stop();
  });
});

describe('the second start', () => {
  it('finds the profile and the archive again, and reveals through the folder when no file manager runs', async () => {
    const archived = () => session.execute('return JSON.parse(localStorage.getItem("invoice-saved") ?? "[]").length');
    fileManager.kill();
    await new Promise((resolve) => fileManager.once('exit', resolve));
    app = await launch(executable, account);
    session = app.session;
    await openRoute('Meine Daten', '/meine-daten');
    await waitFor('the stored profile', async () => (await session.property(await session.find('#name'), 'value')) === profile.name);
    if (archivedInFirstRun) assert.equal(await archived(), 1);
    const file = path.join(account.downloads, 'ordner.pdf');
    fs.writeFileSync(file, '%PDF-1.4\n');
    assert.deepEqual(await session.invoke('plugin:opener|reveal_item_in_dir', { paths: [file] }), { value: null });
    // GIO hands a local folder to the handler as a path.
    const folder = [account.downloads, new URL(`file://${account.downloads}`).href];
    await waitFor('the folder in the default handler', () => openedUris(account).some((uri) => folder.includes(uri)));
    await session.closeWindow();
    assert.equal((await app.exited).status, 0);
  });
});

describe('a file another program keeps locked', () => {
  let file;
  let holder;
  /** An append to the locked file from the page, not awaited by WebDriver when `wait` is false. */
  const append = (wait) =>
    session.run(
      `const [wait] = args;
       const call = window.__TALLYVANE__.invoke('plugin:fs|write_file', new Uint8Array([110, 101, 117]),
         { headers: { path: 'gesperrt.log', options: JSON.stringify({ baseDir: 7, append: true }) } });
       return wait ? call.then(() => 'written', String) : null;`,
      wait,
    );

  before(async () => {
    file = path.join(account.downloads, 'gesperrt.log');
    fs.writeFileSync(file, 'alt');
    // One process holds the lock on its own descriptor until it is killed.
    holder = spawn('sh', ['-c', 'exec 9>>"$0" && flock 9 && exec sleep 600', file], { stdio: 'ignore' });
    await waitFor('flock(1) holding the lock', () => spawnSync('flock', ['-n', file, 'true']).status === 1);
    app?.driver.stop(); // the driver of the start before, whose window is closed
    app = await launch(executable, account);
    session = app.session;
  });

  after(async () => {
    if (holder?.exitCode === null) {
      holder.kill();
      await new Promise((resolve) => holder.once('exit', resolve));
    }
  });

  it('answers an append with an error after a few seconds and leaves the file as it was', async () => {
    assert.deepEqual(await append(true), {
      value: `failed to open file at path: ${file} with error: Resource temporarily unavailable (os error 11)`,
    });
    assert.equal(fs.readFileSync(file, 'utf8'), 'alt');
  });

  it('ends with status 0 soon after the window is closed while an append waits for the lock', async () => {
    await append(false);
    await sleep(300); // the worker is waiting for the lock now
    // Timed from the request to close (the driver may answer it only once the app is gone);
    // the bound stays below the lock patience, so an exit that waited for it fails.
    const late = sleep(4000).then(() => 'still running 4 s after its window was closed');
    const closed = session.closeWindow().catch(() => null);
    assert.deepEqual(await Promise.race([app.exited, late]), { status: 0, signal: null });
    await closed;
    app.driver.stop();
    assert.equal(fs.readFileSync(file, 'utf8'), 'alt');
  });
});

// Where the file system can rename only by replacing (some network shares and FUSE file
// systems), started through a launcher that makes the kernel answer so.
describe('a file system that renames only by replacing', () => {
  const launcher = process.env.TALLYVANE_E2E_PLAIN_FS;

  /** Calls made at once from the page to `name`: per call null when it answered ok, else its error text. */
  const race = async (name, calls) => {
    const results = await session.run(
      `const [name, calls] = args;
       return Promise.all(calls.map((c) =>
         window.__TALLYVANE__.invoke('plugin:fs|write_file', new TextEncoder().encode(c.bytes),
           { headers: { path: encodeURIComponent(name), options: JSON.stringify({ baseDir: 7, ...c.options }) } })
         .then(() => null, String)));`,
      name,
      calls,
    );
    assert.equal(results.value?.length, calls.length, JSON.stringify(results));
    return results.value;
  };

  /** Whether running `calls` one after another in some order, from no file, leaves `after` (null: no file). */
  const someOrderGives = (calls, after) => {
    const run = (left, content) => {
      if (left.length === 0) return content === after;
      return left.some((c, i) => {
        if (c.options.createNew && content !== null) return false; // it would have failed
        const next = c.options.append ? (content ?? '') + c.bytes : c.bytes;
        return run([...left.slice(0, i), ...left.slice(i + 1)], next);
      });
    };
    return run(calls, null);
  };

  const rounds = (name, calls) => async () => {
    for (let round = 0; round < 30; round++) {
      const file = `${name}-${round}.pdf`;
      const errors = await race(file, calls);
      const ok = calls.filter((_, i) => errors[i] === null);
      for (const [i, error] of errors.entries()) {
        if (error !== null) {
          assert.ok(calls[i].options.createNew, `round ${round}: ${error}`);
          assert.match(error, /File exists \(os error 17\)$/);
        }
      }
      const target = path.join(account.downloads, file);
      const after = fs.existsSync(target) ? fs.readFileSync(target, 'utf8') : null;
      assert.ok(someOrderGives(ok, after), `round ${round}: ${JSON.stringify(ok)} left ${JSON.stringify(after)}`);
      const beside = fs.readdirSync(account.downloads).filter((entry) => entry.includes(`${name}-${round}.`));
      assert.deepEqual(beside, [file], `round ${round}`);
    }
  };

  before(async () => {
    app?.driver.stop(); // the driver of the start before, whose window is closed
    app = await launch(executable, account, launcher);
    session = app.session;
  });

  it('keeps every byte of eight appends to a new name made at the same time', rounds('anhang',
    Array.from({ length: 8 }, (_, i) => ({ bytes: String.fromCharCode(65 + i).repeat(3), options: { append: true } }))));

  it('never lets a createNew replace what a replacing write answered ok for', rounds('wettlauf', [
    { bytes: 'RRR', options: {} },
    ...Array.from({ length: 7 }, (_, i) => ({ bytes: String.fromCharCode(65 + i).repeat(3), options: { createNew: true } })),
  ]));

  it('ends with status 0 when the window is closed', async () => {
    await session.closeWindow().catch(() => null);
    assert.deepEqual(await app.exited, { status: 0, signal: null });
    app.driver.stop();
  });
});

/** Whether the system has the locale `name` ("de_DE.UTF-8"), as `locale -a` lists it ("de_DE.utf8"). */
function hasLocale(name) {
  const norm = (n) => n.toLowerCase().replace(/-/g, '');
  return execFileSync('locale', ['-a'], { encoding: 'utf8' }).split('\n').some((n) => norm(n) === norm(name));
}

// The interface is German, so the web view reads and shows numbers and dates the German
// way whatever language the desktop runs in; the host's own error texts stay the system's.
describe('German numbers and dates under any system language', () => {
  for (const lang of ['C.UTF-8', 'en_US.UTF-8', 'de_DE.UTF-8']) {
    describe(`LANG=${lang}`, () => {
      let local;
      let driven;
      let downloads;

      before(async () => {
        assert.ok(hasLocale(lang), `the locale ${lang} is missing: tools/setup.sh generates it`);
        local = makeAccount(path.join(root, `lang-${lang}`));
        local.env.LANG = lang;
        downloads = local.downloads;
        local.app = await launch(executable, local);
        driven = local.app.session;
        await waitFor('the editor route', async () => (await driven.url()) === 'tallyvane://localhost/rechnung', 60000);
        await driven.execute(`localStorage.setItem('invoice-sender-profile', arguments[0])`, JSON.stringify(profile));
      });

      after(async () => {
        if (local?.app?.child.exitCode === null) {
          await driven.closeWindow().catch(() => local.app.child.kill());
          await local.app.exited;
        }
        local?.app?.driver.stop();
      });

      const open = async (label, route) => {
        await driven.click(await driven.findByText('a', label));
        await waitFor(`the route ${route}`, async () => (await driven.url()).endsWith(route));
      };

      it('reads "1,5" typed into "Menge", shows dates as DD.MM.YYYY and saves the quantity 1.5 at its exact amount', async () => {
        await open('Nur QR-Code', '/qr-code');
        await open('Rechnung', '/rechnung');
        await driven.type(await driven.find('#client-name'), 'Kunden GmbH');
        await driven.click(await driven.findByText('button', '+ Leere Position'));
        await driven.type(await driven.find('input[placeholder="Leistungsbeschreibung"]'), 'Beratung');
        const qty = await driven.find('input[type="number"][step="0.5"]');
        await driven.type(qty, '1,5');
        assert.equal(await driven.property(qty, 'value'), '1.5');
        // 1,5 × 40,05 € is 60,075 €: 60,08 €, although double arithmetic lands a cent short.
        await driven.type(await driven.find('input[inputmode="decimal"]'), '40,05');
        await driven.findByText('td', '60,08 €');
        // Typed in the order the field shows its parts: day, month, year.
        const date = await driven.find('#inv-date');
        await driven.type(date, '24.12.2026');
        assert.equal(await driven.property(date, 'value'), '2026-12-24');
        fs.writeFileSync(path.join(out, `editor-${lang}.png`), await driven.screenshot());

        await driven.click(await driven.findByText('button', 'Rechnung erstellen'));
        const saved = await waitFor('the archive entry', async () =>
          JSON.parse((await driven.execute('return localStorage.getItem("invoice-saved")')) ?? '[]')[0],
        );
        assert.deepEqual(saved.data.items.map((item) => item.qty), [1.5]);
        assert.equal(saved.data.date, '2026-12-24');
        // 60.075 net and 11.41425 VAT at 19 %.
        assert.equal(saved.grossTotal, 71.48925);
      });

      it('reads "249,90" typed into "Betrag (€)" into the preview and the payment code', async () => {
        await open('Nur QR-Code', '/qr-code');
        await driven.type(await driven.find('#qr-reference'), 'BETRAG-1');
        const amount = await driven.find('#qr-amount');
        await driven.type(amount, '249,90');
        assert.equal(await driven.property(amount, 'value'), '249.90');
        await driven.findByText('div', '249,90 €');
        const saveImage = await driven.findByText('button', 'Bild speichern');
        await waitFor('the QR code', () => driven.enabled(saveImage));
        await driven.click(saveImage);
        const image = path.join(downloads, 'QR-BETRAG-1.png');
        await waitFor(image, () => fs.existsSync(image) && fs.statSync(image).size > 0);
        const payload = execFileSync('zbarimg', ['--raw', '-q', image], { encoding: 'utf8' });
        assert.match(payload, /\nEUR249\.90?\n/);
      });

      // A number or date field that cannot read its text reports an empty value while it
      // still shows the text; the page says so beside the field and offers no action that
      // would use it. An emptied field still reads.
      describe('text a number or date field cannot read', { skip: lang === 'en_US.UTF-8' }, () => {
        /**
         * Types `text` key by key into the field `css` (clearing it first) and tells what the
         * page makes of it: the field's value, whether it is marked, the line beside it and
         * which of the buttons `actions` are enabled.
         */
        const typeAndRead = async (css, text, actions) => {
          const field = await driven.find(css);
          await driven.call('POST', `/element/${field}/clear`, {});
          if (text !== '') await driven.call('POST', `/element/${field}/value`, { text });
          return driven.execute(
            `const field = document.querySelector(arguments[0]);
             const line = field.getAttribute('aria-describedby');
             const buttons = [...document.querySelectorAll('button')];
             return {
               value: field.value,
               marked: field.getAttribute('aria-invalid') === 'true' && field.classList.contains('input-error'),
               says: line ? document.getElementById(line).textContent.trim() : null,
               enabled: arguments[1].filter((label) => buttons.some((b) => b.textContent.trim() === label && !b.disabled)),
             };`,
            css,
            actions,
          );
        };
        const archive = async () => JSON.parse((await driven.execute('return localStorage.getItem("invoice-saved")')) ?? '[]');
        /** Types a recipient and one position with a price, key by key; `after` runs after each of the three. */
        const typeInvoice = async (client, position, price, after = async () => {}) => {
          await driven.type(await driven.find('#client-name'), client);
          await after('name');
          await driven.click(await driven.findByText('button', '+ Leere Position'));
          await driven.type(await driven.find('input[placeholder="Leistungsbeschreibung"]'), position);
          await after('position');
          await driven.type(await driven.find('input[inputmode="decimal"]'), price);
          await after('price');
        };

        it('names what "Menge", the dates and "Zahlungsziel" cannot read and saves only what they read', async () => {
          await open('Nur QR-Code', '/qr-code');
          await open('Rechnung', '/rechnung');
          await typeInvoice('Lesbar GmbH', 'Prüfung', '100');
          const number = await driven.property(await driven.find('#inv-number'), 'value');
          const archived = (await archive()).length;

          const qty = 'input[type="number"][step="0.5"]';
          const number1 = 'Bitte eine Zahl eingeben, z. B. 1,5.';
          const noDate = 'Kein gültiges Datum (TT.MM.JJJJ).';
          const shortYear = 'Jahr bitte vierstellig, z. B. 2026.';
          // field, typed, the value it reports, the line beside it (null: it reads); in this
          // order, so that each field ends on a value it reads.
          const cases = [
            [qty, '1.234,56', '', `Menge: ${number1}`],
            [qty, 'abc', '', `Menge: ${number1}`],
            [qty, '249,90 €', '', `Menge: ${number1}`],
            [qty, '', '', null],
            [qty, '1,5', '1.5', null],
            ['#due-days', 'abc', '', 'Bitte eine Zahl eingeben, z. B. 14.'],
            ['#due-days', '', '', null],
            ['#due-days', '21', '21', null],
            ['#svc-date', '31.02.2026', '', noDate],
            ['#svc-date', '7.3.26', '0026-03-07', shortYear],
            ['#svc-date', '', '', null],
            ['#svc-date', '28.02.2026', '2026-02-28', null],
            ['#inv-date', '31.02.2026', '', noDate],
            ['#inv-date', '7.3.26', '0026-03-07', shortYear],
            ['#inv-date', '', '', 'Bitte ein Rechnungsdatum eingeben.'],
            ['#inv-date', '07.03.2026', '2026-03-07', null],
          ];
          const actions = ['Rechnung erstellen', 'PDF erzeugen'];
          for (const [css, typed, value, says] of cases) {
            const read = await typeAndRead(css, typed, actions);
            assert.deepEqual(read, { value, marked: says !== null, says, enabled: says === null ? actions : [] }, `${css} ${typed}`);
            if (css === qty && typed === '') await driven.findByText('td', '0,00 €');
          }
          assert.equal((await archive()).length, archived);
          fs.writeFileSync(path.join(out, `unreadable-${lang}.png`), await driven.screenshot());

          await driven.click(await driven.findByText('button', 'Rechnung erstellen'));
          const saved = await waitFor('the archive entry', async () => (await archive()).find((e) => e.data.number === number));
          assert.deepEqual(
            { date: saved.data.date, serviceDate: saved.data.serviceDate, dueDate: saved.data.dueDate, qty: saved.data.items[0].qty },
            { date: '2026-03-07', serviceDate: '2026-02-28', dueDate: '2026-03-28', qty: 1.5 },
          );
          await driven.click(await driven.findByText('button', 'PDF erzeugen'));
          const pdf = path.join(downloads, `Rechnung-${number}.pdf`);
          await waitFor(pdf, () => fs.existsSync(pdf) && fs.statSync(pdf).size > 0);
          const text = execFileSync('pdftotext', ['-layout', pdf, '-'], { encoding: 'utf8' });
          assert.match(text, /Rechnungsdatum:\s+07\.03\.2026/);
          assert.match(text, /Leistungsdatum:\s+28\.02\.2026/);
          assert.match(text, /Zahlungsziel:\s+28\.03\.2026/);
          assert.match(text, /Prüfung\s+1,50/);
          assert.ok(text.includes('178,50'), text);
        });

        // What the page says wrongly at this moment: a number or date field that cannot read
        // its text left unmarked, or an action offered while any such field does not read.
        const misreadings = () =>
          driven.execute(
            `const fields = [...document.querySelectorAll('input[type="number"], input[type="date"]')];
             const unread = fields.filter((field) => field.validity.badInput);
             const offered = [...document.querySelectorAll('button')]
               .filter((b) => arguments[0].includes(b.textContent.trim()) && !b.disabled)
               .map((b) => 'offered: ' + b.textContent.trim());
             return [
               ...unread.filter((f) => f.getAttribute('aria-invalid') !== 'true').map((f) => 'unmarked: ' + (f.id || f.type)),
               ...(unread.length > 0 ? offered : []),
             ];`,
            ['Rechnung erstellen', 'PDF erzeugen'],
          );

        it('empties a service date it could not read on "Zurücksetzen" and saves the next invoice without one', async () => {
          await open('Nur QR-Code', '/qr-code');
          await open('Rechnung', '/rechnung');
          const actions = ['Rechnung erstellen', 'PDF erzeugen'];
          const wrong = [];
          const check = async (step) => wrong.push(...(await misreadings()).map((m) => `${step}: ${m}`));
          // What the invoice details' number and date fields report, by id.
          const details = () =>
            driven.execute(`return Object.fromEntries(['inv-date', 'svc-date', 'due-days'].map((id) => {
              const f = document.getElementById(id);
              return [id, { value: f.value, badInput: f.validity.badInput, marked: f.getAttribute('aria-invalid') === 'true' }];
            }));`);
          const today = await driven.execute(
            'const d = new Date(); return [d.getFullYear(), d.getMonth() + 1, d.getDate()].map((n) => String(n).padStart(2, "0")).join("-")',
          );
          const reset = {
            'inv-date': { value: today, badInput: false, marked: false },
            'svc-date': { value: '', badInput: false, marked: false },
            'due-days': { value: '14', badInput: false, marked: false },
          };

          for (const typed of ['07.03.', '31.04.2026']) {
            await typeInvoice('Vorher GmbH', 'Wartung', '80', (step) => check(`Vorher GmbH, ${step}`));
            const read = await typeAndRead('#svc-date', typed, actions);
            assert.deepEqual(read, { value: '', marked: true, says: 'Kein gültiges Datum (TT.MM.JJJJ).', enabled: [] }, typed);
            await check(`${typed} typed`);
            // The other fields that reset to a value of their own, left unreadable as well.
            await typeAndRead('#due-days', 'abc', actions);
            await typeAndRead('#inv-date', '31.02.2026', actions);
            await check(`${typed}, all unreadable`);

            await driven.click(await driven.findByText('button', 'Zurücksetzen'));
            await check(`${typed}, reset`);
            assert.deepEqual(await details(), reset, `${typed}, reset`);

            await typeInvoice('Nachher GmbH', 'Wartung', '80', (step) => check(`Nachher GmbH, ${step}`));
            assert.deepEqual(await details(), reset, `${typed}, next invoice`);
            const number = await driven.property(await driven.find('#inv-number'), 'value');
            const save = await driven.findByText('button', 'Rechnung erstellen');
            assert.ok(await driven.enabled(save), typed);
            await driven.click(save);
            const saved = await waitFor('the archive entry', async () => (await archive()).find((e) => e.data.number === number));
            assert.deepEqual([saved.data.client.name, saved.data.serviceDate ?? ''], ['Nachher GmbH', ''], typed);
            await check(`${typed}, saved`);
            await driven.click(await driven.findByText('button', 'Zurücksetzen'));
          }
          assert.deepEqual(wrong, []);
        });

        it('names what "Betrag (€)" cannot read and offers no payment code until it reads', async () => {
          await open('Nur QR-Code', '/qr-code');
          await driven.type(await driven.find('#qr-reference'), 'LESBAR-1');
          const actions = ['Bild kopieren', 'Bild speichern', 'PDF auf letzte Seite', 'An PDF anhängen', 'PDF speichern'];
          await waitFor('the QR code', async () => driven.enabled(await driven.findByText('button', 'PDF speichern')));
          const amount = 'Bitte nur den Betrag eingeben, z. B. 1234,56.';
          const cases = [
            ['1.234,56', '', amount],
            ['12,5 €', '', amount],
            ['abc', '', amount],
            ['', '', null],
            ['1234,56', '1234.56', null],
          ];
          const waiting = 'return document.querySelector("[data-testid=qr-preview]").textContent.includes("sobald der Betrag lesbar ist")';
          for (const [typed, value, says] of cases) {
            const read = await typeAndRead('#qr-amount', typed, actions);
            assert.deepEqual(read, { value, marked: says !== null, says, enabled: says === null ? actions : [] }, typed);
            assert.equal(await driven.execute(waiting), says !== null, typed);
          }
          await driven.findByText('div', '1.234,56 €');
          await driven.click(await driven.findByText('button', 'Bild speichern'));
          const image = path.join(downloads, 'QR-LESBAR-1.png');
          await waitFor(image, () => fs.existsSync(image) && fs.statSync(image).size > 0);
          assert.match(execFileSync('zbarimg', ['--raw', '-q', image], { encoding: 'utf8' }), /\nEUR1234\.56\n/);
        });
      });

      if (lang !== 'de_DE.UTF-8') return;

      it('saves past a dangling link under the next name, told by the German system text', async () => {
        // The host passes the system's text on whole, in the session's language.
        const held = path.join(downloads, 'Übersicht-März.pdf');
        fs.symlinkSync(path.join(local.outside, 'weg.pdf'), held);
        const refused = await driven.invoke('plugin:fs|write_file', new Uint8Array([1]), {
          headers: { path: encodeURIComponent('Übersicht-März.pdf'), options: JSON.stringify({ baseDir: 7, createNew: true }) },
        });
        assert.equal(refused.error, `failed to open file at path: ${held} with error: Die Datei existiert bereits (os error 17)`);

        const link = path.join(downloads, 'QR-LINK-DE.png');
        fs.symlinkSync(path.join(local.outside, 'durch-den-link.png'), link);
        await driven.type(await driven.find('#qr-reference'), 'LINK-DE');
        const saveImage = await driven.findByText('button', 'Bild speichern');
        await waitFor('the QR code', () => driven.enabled(saveImage));
        await driven.click(saveImage);
        const saved = path.join(downloads, 'QR-LINK-DE-1.png');
        await waitFor(saved, () => fs.existsSync(saved) && fs.statSync(saved).size > 0);
        await driven.findByText('button', 'QR-LINK-DE-1.png');
        assert.deepEqual(fs.readdirSync(local.outside), []);
      });
    });
  }
});

describe('start-up failures', () => {
  it('ends with status 101 and one line when there is no display', async () => {
    const { DISPLAY, ...env } = account.env;
    const { status, stderr } = await runToExit(executable, env, account.cwd);
    assert.equal(status, 101);
    assert.equal(stderr.trim().split('\n').length, 1, stderr);
    assert.match(stderr, /display/);
  });

  it('ends with status 101 when the profile folder cannot be created', async () => {
    const data = path.join(root, 'blocked-data');
    fs.mkdirSync(data);
    fs.writeFileSync(path.join(data, 'org.corvelle.tallyvane'), 'a file in the way');
    const { status, stderr } = await runToExit(executable, { ...account.env, XDG_DATA_HOME: data }, account.cwd);
    assert.equal(status, 101);
    assert.match(stderr, /Failed to setup app: /);
  });
});
