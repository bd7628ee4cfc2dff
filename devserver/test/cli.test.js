'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const net = require('node:net');
const path = require('node:path');
const { spawn, execFile } = require('node:child_process');
const { controlRouter } = require('../src/control');
const { mailRouter } = require('../src/routes');
const { connect, next } = require('../testkit');

const DEVSERVER = path.join(__dirname, '..', 'bin', 'devserver');
const DEVCTL = path.join(__dirname, '..', 'bin', 'devctl');
const DEVCONSENT = path.join(__dirname, '..', 'bin', 'devconsent');
const cleanEnv = () => Object.fromEntries(Object.entries(process.env).filter(([k]) => k !== 'DEVSERVER_JWT_SECRET' && k !== 'DEVSERVER_URL'));

// Runs a command to its end: {code, stdout, stderr}.
function run(file, args, env = {}) {
  return new Promise((resolve) => {
    execFile(process.execPath, [file, ...args], { env: { ...cleanEnv(), ...env }, timeout: 20000 }, (err, stdout, stderr) => {
      resolve({ code: err ? err.code : 0, stdout, stderr });
    });
  });
}

// Starts the devserver and resolves with its first line and the process.
function start(t, args) {
  const child = spawn(process.execPath, [DEVSERVER, ...args], { env: cleanEnv(), stdio: ['ignore', 'pipe', 'pipe'] });
  t.after(() => { if (child.exitCode === null) child.kill('SIGKILL'); });
  return new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (chunk) => {
      out += chunk;
      if (out.includes('\n')) resolve({ child, first: out.split('\n')[0] });
    });
    child.once('exit', (code) => reject(new Error(`exited with ${code} before listening`)));
  });
}

// A consent URL as the app builds it, with its redirect address on the dev backend `url`.
const consentUrl = (url, action, jwt = '') => `https://accounts.google.com/o/oauth2/v2/auth?${new URLSearchParams({
  client_id: 'tovira-dev-client', redirect_uri: `${url}/auth/google/callback`, response_type: 'code',
  state: JSON.stringify({ action, jwt }) })}`;

const routesOf = (router) => router.stack.filter((layer) => layer.route)
  .flatMap((layer) => Object.keys(layer.route.methods).map((m) => [m.toUpperCase(), layer.route.path]));

test('--port 0 prints "listening URL" first, serves there, and stops cleanly on SIGTERM', async (t) => {
  const { child, first } = await start(t, ['--port', '0', '--messages', '25', '--seed', '4', '--import-on-connect', '--rotate']);
  const match = /^listening (http:\/\/127\.0\.0\.1:(\d+))$/.exec(first);
  assert.ok(match, first);
  const url = match[1];
  assert.ok(Number(match[2]) > 0);
  const status = await (await fetch(`${url}/__control/status`)).json();
  assert.deepEqual([status.messages, status.seed, status.settings.rotate, status.settings.importOnConnect], [25, 4, true, 'once']);

  const root = await connect(t, url, '/');
  const ready = next(root, 'user-ready', 20000); // devctl is a fresh node process: slow on a busy machine
  const refused = await run(DEVCTL, ['sign-in'], { DEVSERVER_URL: url });
  assert.equal(refused.code, 1);
  assert.match(refused.stderr, /state/);
  const signIn = await run(DEVCTL, ['sign-in', `state=${consentUrl(url, 'login')}`], { DEVSERVER_URL: url });
  assert.equal(signIn.code, 0, signIn.stderr);
  const delivered = (await ready)[0].token;
  assert.ok(delivered);
  assert.ok(!signIn.stdout.includes(delivered), 'the printed answer hides the session');

  const token = await run(DEVCTL, ['token', 'expiresIn=30'], { DEVSERVER_URL: url });
  assert.match(token.stdout, /^[\w-]+\.[\w-]+\.[\w-]+\n$/, 'the bare token');
  const email = await connect(t, url, '/email');
  const mail = next(email, 'new-gmail-emails');
  assert.equal((await run(DEVCTL, ['new-mail', '{"count": 2}'], { DEVSERVER_URL: url })).code, 0);
  assert.equal((await mail)[0].length, 2);
  const requests = await run(DEVCTL, ['requests', 'since=0'], { DEVSERVER_URL: url });
  assert.deepEqual(JSON.parse(requests.stdout), []);
  const bad = await run(DEVCTL, ['new-mail', 'count=0'], { DEVSERVER_URL: url });
  assert.equal(bad.code, 1);
  assert.match(bad.stderr, /400/);

  const exited = new Promise((resolve) => child.once('exit', (code) => resolve(code)));
  root.disconnect();
  email.disconnect();
  child.kill('SIGTERM');
  assert.equal(await exited, 0);
});

test('--help names every option, every mail endpoint and every control endpoint; devctl knows them all', async () => {
  const { stdout, code } = await run(DEVSERVER, ['--help']);
  assert.equal(code, 0);
  for (const option of ['--port', '--host', '--messages', '--seed', '--trickle', '--import-on-connect', '--rotate', '--token-ttl', '--ping-interval', '--ping-timeout', '--help', 'DEVSERVER_JWT_SECRET']) {
    assert.ok(stdout.includes(option), option);
  }
  for (const [method, route] of routesOf(controlRouter({}, {}))) {
    assert.match(stdout, new RegExp(`${method} +/__control${route}\\b`), `${method} ${route}`);
  }
  const mail = routesOf(mailRouter({}));
  assert.equal(mail.length, 12);
  for (const [, route] of mail) assert.ok(stdout.includes(route), route);

  const devctl = await run(DEVCTL, ['--help']);
  for (const [, route] of routesOf(controlRouter({}, {}))) {
    const name = route.slice(1);
    assert.ok(devctl.stdout.includes(name) || name === 'fault', name);
  }
  assert.ok(devctl.stdout.includes('clear-faults'));
});

test('a non-loopback address with the development secret is refused', async () => {
  const { code, stdout, stderr } = await run(DEVSERVER, ['--host', '0.0.0.0', '--port', '0']);
  assert.equal(code, 2);
  assert.equal(stdout, '');
  assert.match(stderr, /DEVSERVER_JWT_SECRET/);
});

test('bad options stop the server with a message', async () => {
  const cases = [
    ['--port', 'x'], ['--port', '70000'], ['--messages', '-1'], ['--seed', '1.5'], ['--trickle', 'often'],
    ['--bogus'], ['--import-on-connect', 'sometimes'], ['stray'],
  ];
  for (const args of cases) {
    const { code, stderr } = await run(DEVSERVER, args);
    assert.equal(code, 2, args.join(' '));
    assert.match(stderr, /^devserver: /, args.join(' '));
  }
});

test('devctl: unknown commands and a missing server', async () => {
  const unknown = await run(DEVCTL, ['dance']);
  assert.equal(unknown.code, 2);
  assert.match(unknown.stderr, /unknown command/);
  const closed = net.createServer();
  await new Promise((resolve) => closed.listen(0, '127.0.0.1', resolve));
  const { port } = closed.address();
  await new Promise((resolve) => closed.close(resolve));
  const missing = await run(DEVCTL, ['status'], { DEVSERVER_URL: `http://127.0.0.1:${port}` });
  assert.equal(missing.code, 1);
  assert.match(missing.stderr, new RegExp(`no devserver at http://127\\.0\\.0\\.1:${port} \\(ECONNREFUSED\\)`));
});

test('devconsent plays the consent screen: it follows a loopback redirect with the state, and calls nothing else', async (t) => {
  const { first } = await start(t, ['--port', '0']);
  const url = /^listening (\S+)$/.exec(first)[1];
  const root = await connect(t, url, '/');

  const ready = next(root, 'user-ready', 20000);
  const consented = await run(DEVCONSENT, [consentUrl(url, 'login')]);
  assert.equal(consented.code, 0, consented.stderr);
  assert.ok((await ready)[0].token, 'signed in with a token');

  const refused = next(root, 'user-ready', 20000);
  assert.equal((await run(DEVCONSENT, ['--deny', consentUrl(url, 'login')])).code, 0);
  assert.deepEqual((await refused)[0], {});

  const before = (await (await fetch(`${url}/__control/status`)).json()).requests;
  for (const other of [
    'https://example.org/some/page',
    consentUrl('http://192.0.2.1:3000', 'email', 'a.session.token'),
    consentUrl(url, 'login').replace('https://accounts.google.com', 'https://accounts.google.com.example.org'),
  ]) {
    const shown = await run(DEVCONSENT, [other]);
    assert.equal(shown.code, 0);
    assert.match(shown.stdout, /open it yourself/);
  }
  assert.equal((await (await fetch(`${url}/__control/status`)).json()).requests, before, 'no request went out');
  assert.equal((await run(DEVCONSENT, ['not a url'])).code, 2);
});
