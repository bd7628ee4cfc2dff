'use strict';
// Failures the real backend can produce, and its strictness: exact paths, an API prefix, a request
// log that shows headers without credentials, a log of live connections, and the client's own rule
// for addresses.
const test = require('node:test');
const assert = require('node:assert/strict');
const { io } = require('socket.io-client');
const { isEmailAddress, splitAddressList } = require('../src/addresses');
const { startServer, call, control, connect, next, collect, sleep } = require('../testkit');

async function signedIn(t, options) {
  const s = await startServer(t, options);
  const { token } = await control(s.url, 'token');
  const [m] = await control(s.url, 'emails?limit=1', {}, 'GET');
  return { ...s, token, m, from: s.state.user.google_information[0].email };
}

test('fault rules answer with any text and content type, or drop the connection', async (t) => {
  const s = await signedIn(t);
  const cases = [
    ['HTML error page', { status: 502, rawBody: '<html><body>Bad gateway</body></html>', contentType: 'text/html' }, 502, /text\/html/, '<html><body>Bad gateway</body></html>'],
    ['malformed JSON', { status: 200, rawBody: '{"tags": [', contentType: 'application/json' }, 200, /application\/json/, '{"tags": ['],
    ['plain text', { status: 500, rawBody: 'upstream timed out' }, 500, /text\/plain/, 'upstream timed out'],
    ['Invalid Credentials under 403', { status: 403, body: { message: 'Invalid Credentials' } }, 403, /json/, '{"message":"Invalid Credentials"}'],
    ['Invalid Credentials under 500', { status: 500, body: { message: 'Invalid Credentials' } }, 500, /json/, '{"message":"Invalid Credentials"}'],
  ];
  for (const [name, rule, status, type, text] of cases) {
    await control(s.url, 'fault', { path: `/email/${s.m._id}`, times: 1, ...rule });
    const res = await call(s.url, 'GET', `/email/${s.m._id}`, { token: s.token });
    assert.deepEqual([res.status, res.text], [status, text], name);
    assert.match(res.headers.get('content-type'), type, name);
  }
  await control(s.url, 'fault', { path: '/email/*', drop: true, times: 1 });
  await assert.rejects(call(s.url, 'GET', `/email/${s.m._id}`, { token: s.token, retry: false }));
  assert.equal((await call(s.url, 'GET', `/email/${s.m._id}`, { token: s.token })).status, 200, 'the rule was used up');
  const log = await control(s.url, `requests?path=/email/${s.m._id}`, {}, 'GET');
  assert.equal(log.at(-2).status, 0, 'a dropped request is logged with status 0');
  await assert.rejects(control(s.url, 'fault', { rawBody: 5, status: 500 }), /400/);
});

test('paths match exactly: case-sensitive, without a trailing slash', async (t) => {
  const s = await signedIn(t);
  const paths = [[`/email/${s.m._id}`, 200], [`/email/${s.m._id}/`, 404], [`/Email/${s.m._id}`, 404], [`/EMAIL/pin/${s.m._id}`, 404]];
  for (const [path, status] of paths) {
    const method = path.includes('pin') ? 'PUT' : 'GET';
    assert.equal((await call(s.url, method, path, { token: s.token })).status, status, path);
  }
});

test('--api-prefix serves the mail API under the prefix only, and logs both', async (t) => {
  const s = await signedIn(t, { apiPrefix: '/api/v1' });
  assert.equal((await call(s.url, 'GET', `/api/v1/email/${s.m._id}`, { token: s.token })).status, 200);
  assert.equal((await call(s.url, 'GET', `/email/${s.m._id}`, { token: s.token })).status, 404);
  assert.equal((await call(s.url, 'GET', `/API/v1/email/${s.m._id}`, { token: s.token })).status, 404);
  const log = await control(s.url, 'requests', {}, 'GET');
  assert.deepEqual(log.map((r) => [r.url, r.status]), [
    [`/api/v1/email/${s.m._id}`, 200], [`/email/${s.m._id}`, 404], [`/API/v1/email/${s.m._id}`, 404],
  ]);
});

test('the request log keeps every header, with cookie values masked', async (t) => {
  const s = await signedIn(t);
  await call(s.url, 'GET', `/email/${s.m._id}`, { headers: { cookie: `theme=dark; auth_token=${s.token}`, 'x-client': 'tovira' } });
  const [entry] = await control(s.url, 'requests', {}, 'GET');
  assert.equal(entry.headers.cookie, 'theme=***; auth_token=***');
  assert.equal(entry.headers['x-client'], 'tovira');
  assert.ok(!JSON.stringify(entry).includes(s.token), 'the token never reaches the log');
});

test('the live connection log keeps transport, query, masked headers and auth', async (t) => {
  const s = await signedIn(t);
  await connect(t, s.url, '/email', { query: { v: '1' }, auth: { hello: 'there' }, extraHeaders: { cookie: `auth_token=${s.token}` } });
  const [entry] = await control(s.url, 'connections', {}, 'GET');
  assert.equal(entry.namespace, '/email');
  assert.equal(entry.transport, 'websocket');
  assert.equal(entry.query.v, '1');
  assert.equal(entry.query.EIO, '4');
  assert.deepEqual(entry.auth, { hello: 'there' });
  assert.equal(entry.headers.cookie, 'auth_token=***');
  await control(s.url, 'reset');
  assert.deepEqual(await control(s.url, 'connections', {}, 'GET'), []);
});

test('a refusal at the WebSocket upgrade, before any Socket.IO packet', async (t) => {
  const s = await startServer(t);
  await control(s.url, 'refuse-upgrade', { on: true, message: 'Not here' });
  await assert.rejects(connect(t, s.url, '/'), (err) => err.type === 'TransportError' || /websocket error/i.test(err.message));
  assert.deepEqual(await control(s.url, 'connections', {}, 'GET'), []);
  await control(s.url, 'refuse-upgrade', { on: false });
  await connect(t, s.url, '/');
});

test('a frozen live channel stops pinging, and the client gives the connection up', async (t) => {
  const s = await startServer(t, { pingInterval: 100, pingTimeout: 200 });
  const socket = io(s.url, { transports: ['websocket'], reconnection: false, forceNew: true });
  t.after(() => socket.disconnect());
  await new Promise((resolve) => socket.once('connect', resolve));
  const pings = collect(socket.io.engine, 'ping');
  await sleep(350);
  assert.ok(pings.length >= 2, 'pings come while the channel lives');
  const closed = new Promise((resolve) => socket.once('disconnect', resolve));
  assert.equal((await control(s.url, 'freeze', { on: true })).frozen, 1);
  const before = pings.length;
  assert.equal(await closed, 'ping timeout');
  assert.ok(pings.length <= before + 1);
  await control(s.url, 'freeze', { on: false });
});

test('--echo-sent: sent mail and replies come back as new mail, drafts do not', async (t) => {
  const s = await signedIn(t, { echoSent: true });
  const mail = await connect(t, s.url, '/email');
  const echoed = collect(mail, 'new-gmail-emails');
  const body = { to: 'amelia.hart@northwind.example.com', message: 'Hi', email_provider: 'GMAIL', send_from: s.from, attachments: [] };
  const sent = await call(s.url, 'POST', '/email/send', { token: s.token, body });
  const replied = await call(s.url, 'POST', `/email/${s.m._id}/reply`, { token: s.token, body });
  await call(s.url, 'POST', '/email/draft/create', { token: s.token, body: { subject: 'draft' } });
  for (let k = 0; k < 100 && echoed.length < 2; k++) await sleep(10);
  await sleep(50);
  assert.deepEqual(echoed.map(([batch]) => batch.map((m) => m._id)), [[sent.body._id], [replied.body._id]]);
  assert.deepEqual(echoed[0][0][0].tags, ['SENT']);
});

test('To and Cc follow the client\'s address rule, no stricter', async (t) => {
  const ok = [
    'ann@example.org', 'Ann.Lee+tag@mail.example.co.uk', "o'brien@example.ie", 'a!#$%&*/=?^_`{|}~-@example.org',
    '"john doe"@example.org', '"a,b;c"@example.org', '"esc\\"aped"@example.org', 'ann@[192.0.2.1]', 'ann@[IPv6:2001:db8::1]',
    'ann@[ipv6:::1]', 'Łukasz@Ōta.example', '用户@例子.广告', 'Ann Lee <ann@example.org>', `${'a'.repeat(64)}@example.org`,
    'x@a-b.example', `ann@${'d'.repeat(63)}.org`,
  ];
  const bad = [
    'ann', 'ann@example', '@example.org', 'ann@', 'ann..lee@example.org', '.ann@example.org', 'ann.@example.org',
    'ann lee@example.org', '"unclosed@example.org', 'ann@-example.org', 'ann@example-.org', 'ann@example.123',
    'ann@[192.0.2.256]', 'ann@[IPv6:nothex]', 'ann@[2001:db8::1]', `${'a'.repeat(65)}@example.org`,
    `ann@${'d'.repeat(64)}.org`, `${'a'.repeat(60)}@${['b', 'c', 'd', 'e'].map((x) => x.repeat(60)).join('.')}.org`, // over 254
    'ann@exa_mple.org', 'ann\u00e9@example.org', 'ünïcode@exämple.org', // Latin-1 letters are not above 255
  ];
  for (const address of ok) assert.equal(isEmailAddress(address), true, address);
  for (const address of bad) assert.equal(isEmailAddress(address), false, address);
  assert.deepEqual(splitAddressList('a@x.org, "b,c"@y.org; d@z.org,,'), ['a@x.org', '"b,c"@y.org', 'd@z.org']);

  const s = await signedIn(t);
  const send = (extra) => call(s.url, 'POST', '/email/send', { token: s.token, body: { to: 'ann@example.org', message: 'Hi', email_provider: 'GMAIL', send_from: s.from, attachments: [], ...extra } });
  assert.equal((await send({ cc: '"john doe"@example.org, ann@[IPv6:2001:db8::1]' })).status, 201);
  const refused = await send({ to: 'ann@example.org, ann@example' });
  assert.deepEqual([refused.status, refused.body.message], [400, 'Invalid address in "to": ann@example']);
});
