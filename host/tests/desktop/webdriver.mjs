// A small W3C WebDriver client for WebKitWebDriver: just what the desktop test needs.

import { spawn } from 'node:child_process';
import net from 'node:net';

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

/** A free TCP port on the loopback interface. */
export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** Polls `probe` until it returns a truthy value; throws `what` after `timeoutMs`. */
export async function waitFor(what, probe, timeoutMs = 15000, intervalMs = 100) {
  const end = Date.now() + timeoutMs;
  let last;
  for (;;) {
    try {
      const value = await probe();
      if (value) return value;
    } catch (error) {
      last = error;
    }
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}${last ? `: ${last.message}` : ''}`);
    await sleep(intervalMs);
  }
}

/** WebKitWebDriver attached to a browser that already listens on `target` ("host:port"). */
export class Driver {
  static async attach(target) {
    const port = await freePort();
    const child = spawn('WebKitWebDriver', [`--port=${port}`, `--target=${target}`], { stdio: 'ignore' });
    const driver = new Driver(child, `http://127.0.0.1:${port}`);
    await waitFor('WebKitWebDriver', () => fetch(`${driver.base}/status`).then((r) => r.ok));
    return driver;
  }

  constructor(child, base) {
    this.child = child;
    this.base = base;
  }

  async newSession() {
    const reply = await waitFor('a WebDriver session', async () => {
      const r = await request(this.base, 'POST', '/session', { capabilities: { alwaysMatch: {} } });
      return r.sessionId ? r : null;
    });
    const session = new Session(this.base, reply.sessionId, reply.capabilities);
    // Elements may take a while to appear on a busy machine; scripts wait on the host.
    await session.timeouts({ script: 30000, implicit: 10000 });
    return session;
  }

  stop() {
    this.child.kill();
  }
}

async function request(base, method, path, body) {
  const response = await fetch(base + path, {
    method,
    headers: { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const { value } = await response.json();
  if (value && value.error) throw new Error(`${method} ${path}: ${value.error}: ${value.message}`);
  return value;
}

export class Session {
  constructor(base, id, capabilities) {
    this.base = base;
    this.id = id;
    this.capabilities = capabilities;
  }

  call(method, path, body) {
    return request(this.base, method, `/session/${this.id}${path}`, body);
  }

  url() {
    return this.call('GET', '/url');
  }
  navigate(url) {
    return this.call('POST', '/url', { url });
  }
  execute(script, ...args) {
    return this.call('POST', '/execute/sync', { script, args });
  }
  /** Runs `body` as an async function of `args`: `{value}` when it resolves, `{error}` (a text) when it throws. */
  async run(body, ...args) {
    const outcome = await this.call('POST', '/execute/async', {
      script: `const done = arguments[arguments.length - 1];
        (async (...args) => { ${body} })(...Array.prototype.slice.call(arguments, 0, -1))
          .then((value) => done({ resolved: value === undefined ? null : value }),
                (error) => done({ rejected: String(error && error.message ? error.message : error) }));`,
      args,
    });
    return 'rejected' in outcome ? { error: outcome.rejected } : { value: outcome.resolved };
  }
  /** The page's `invoke`: `{value}` when it resolves, `{error}` with the host's text when it rejects. */
  invoke(cmd, args, options) {
    const bytes = args instanceof Uint8Array;
    return this.run(
      `const [cmd, a, options, bytes] = args;
       return window.__TALLYVANE__.invoke(cmd, bytes ? new Uint8Array(a) : (a ?? undefined), options ?? undefined);`,
      cmd, bytes ? Array.from(args) : args, options, bytes,
    );
  }
  timeouts(values) {
    return this.call('POST', '/timeouts', values);
  }
  async find(css) {
    const found = await this.call('POST', '/element', { using: 'css selector', value: css });
    return found[ELEMENT];
  }
  async findAll(css) {
    return (await this.call('POST', '/elements', { using: 'css selector', value: css })).map((e) => e[ELEMENT]);
  }
  async findByText(tag, text) {
    const found = await this.call('POST', '/element', {
      using: 'xpath',
      value: `//${tag}[normalize-space(.)=${JSON.stringify(text)}]`,
    });
    return found[ELEMENT];
  }
  click(element) {
    return this.call('POST', `/element/${element}/click`, {});
  }
  async type(element, text) {
    await this.call('POST', `/element/${element}/clear`, {});
    return this.call('POST', `/element/${element}/value`, { text });
  }
  property(element, name) {
    return this.call('GET', `/element/${element}/property/${name}`);
  }
  text(element) {
    return this.call('GET', `/element/${element}/text`);
  }
  enabled(element) {
    return this.call('GET', `/element/${element}/enabled`);
  }
  windowHandles() {
    return this.call('GET', '/window/handles');
  }
  closeWindow() {
    return this.call('DELETE', '/window');
  }
  async screenshot() {
    return Buffer.from(await this.call('GET', '/screenshot'), 'base64');
  }
}
