'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loopbackOnly } = require('../src/control');
const { startServer, call, control, connect, decodePayload } = require('../testkit');

test('the control API answers loopback clients only', () => {
  const cases = [['127.0.0.1', true], ['::1', true], ['::ffff:127.0.0.1', true], ['10.0.0.5', false], ['::ffff:192.168.0.2', false], [undefined, false]];
  for (const [remoteAddress, allowed] of cases) {
    let passed = false;
    let status = 0;
    const res = { status(code) { status = code; return this; }, json() { return this; } };
    loopbackOnly({ socket: { remoteAddress } }, res, () => { passed = true; });
    assert.equal(passed, allowed, String(remoteAddress));
    assert.equal(status, allowed ? 0 : 403, String(remoteAddress));
  }
});

test('the request log holds every mail API request with its body, and only those', async (t) => {
  const { url, state } = await startServer(t);
  const { token } = await control(url, 'token');
  const [first] = await control(url, 'emails', {}, 'GET');
  const from = state.user.google_information[1].email;
  const send = { to: 'x@example.com', cc: null, bcc: null, subject: 's', message: 'm', email_provider: 'GMAIL', send_from: from, attachments: [{ name: 'a.txt', mimeType: 'text/plain', base64Data: 'aGk=' }] };
  await call(url, 'POST', '/email/send', { token, body: send });
  await call(url, 'PUT', `/email/${first._id}/remove-tag`, { token, body: { tag: 'UNREAD' } });
  await call(url, 'PUT', `/email/pin/${first._id}`, { token });
  await call(url, 'GET', `/email/${first._id}`);
  await call(url, 'GET', '/email/ffffffffffffffffffffffff', { token: 'junk' });
  await call(url, 'DELETE', '/email/delete/ffffffffffffffffffffffff', { token });

  const log = await control(url, 'requests', {}, 'GET');
  assert.deepEqual(log.map((r) => [r.seq, r.method, r.path, r.status, r.token]), [
    [1, 'POST', '/email/send', 201, 'valid'],
    [2, 'PUT', `/email/${first._id}/remove-tag`, 200, 'valid'],
    [3, 'PUT', `/email/pin/${first._id}`, 200, 'valid'],
    [4, 'GET', `/email/${first._id}`, 401, 'missing'],
    [5, 'GET', '/email/ffffffffffffffffffffffff', 401, 'malformed'],
    [6, 'DELETE', '/email/delete/ffffffffffffffffffffffff', 404, 'valid'],
  ]);
  assert.deepEqual(log[0].body, send);
  assert.deepEqual(log[1].body, { tag: 'UNREAD' });
  assert.equal(log[2].body, null, 'a PUT without a body');
  assert.deepEqual((await call(url, 'GET', '/__control/requests?since=4')).body.map((r) => r.seq), [5, 6]);
  assert.deepEqual((await call(url, 'GET', '/__control/requests?path=/email/pin/')).body.map((r) => r.seq), [3]);
});

test('minted tokens: lifetime, already expired, or exactly the payload given', async (t) => {
  const { url } = await startServer(t);
  const [first] = await control(url, 'emails', {}, 'GET');
  const { token } = await control(url, 'token', { expiresIn: 60 });
  const { exp } = decodePayload(token);
  assert.ok(Math.abs(exp - (Date.now() / 1000 + 60)) < 5);
  const expired = (await control(url, 'token', { expiresIn: -10 })).token;
  assert.equal((await call(url, 'GET', `/email/${first._id}`, { token: expired })).status, 401);
  const odd = (await control(url, 'token', { payload: { user: { last_name: 'only' }, exp: 1 } })).token;
  assert.deepEqual(decodePayload(odd), { user: { last_name: 'only' }, exp: 1 });
});

test('expire-tokens refuses every token issued so far, not later ones', async (t) => {
  const { url } = await startServer(t);
  const [first] = await control(url, 'emails', {}, 'GET');
  const old = (await control(url, 'token')).token;
  await control(url, 'expire-tokens');
  assert.equal((await call(url, 'GET', `/email/${first._id}`, { token: old })).status, 401);
  assert.equal((await call(url, 'GET', `/email/${first._id}`, { token: (await control(url, 'token')).token })).status, 200);
});

test('the mailbox listing filters by folder and pages', async (t) => {
  const { url } = await startServer(t, { messages: 80 });
  const all = await control(url, 'emails', {}, 'GET');
  assert.equal(all.length, (await control(url, 'status', {}, 'GET')).messages);
  const sent = (await call(url, 'GET', '/__control/emails?folder=SENT')).body;
  assert.deepEqual(sent, all.filter((m) => m.tags.includes('SENT')));
  assert.deepEqual((await call(url, 'GET', '/__control/emails?offset=10&limit=5')).body, all.slice(10, 15));
  assert.deepEqual((await call(url, 'GET', '/__control/emails?folder=INBOX&offset=2&limit=3')).body, all.filter((m) => m.tags.includes('INBOX')).slice(2, 5));
  assert.deepEqual((await call(url, 'GET', '/__control/emails?limit=0')).body, []);
});

test('reset brings back the mailbox, the user, the settings, the log and the tokens', async (t) => {
  const { url } = await startServer(t, { requireState: false });
  const before = await control(url, 'emails', {}, 'GET');
  const statusBefore = await control(url, 'status', {}, 'GET');
  const { token } = await control(url, 'token');
  await call(url, 'DELETE', `/email/delete/${before[0]._id}`, { token });
  await control(url, 'new-mail', { count: 2 });
  await control(url, 'import', { count: 1 });
  await control(url, 'rotate', { on: true });
  await control(url, 'refuse', { on: true });
  await control(url, 'fault', { path: '*', status: 500 });
  await control(url, 'expire-tokens');

  await control(url, 'reset');
  const status = await control(url, 'status', {}, 'GET');
  assert.deepEqual(await control(url, 'emails', {}, 'GET'), before);
  assert.deepEqual(status.user, statusBefore.user);
  assert.deepEqual([status.settings, status.refusals, status.faults, status.requests], [statusBefore.settings, statusBefore.refusals, [], 0]);
  assert.equal((await call(url, 'GET', `/email/${before[1]._id}`, { token })).status, 200, 'the old token works again');
  await connect(t, url, '/');
});

test('control bodies are checked', async (t) => {
  const { url } = await startServer(t, { requireState: false }); // so that each body is checked, not the missing state
  const cases = [
    ['token', { expiresIn: 1.5 }], ['token', { payload: [] }],
    ['sign-in', { token: 5 }], ['sign-in', { fail: 'yes' }],
    ['new-mail', { count: 0 }], ['new-mail', { count: '3' }], ['new-mail', { emails: {} }],
    ['import', { account: 'not an address' }], ['import', { count: -1 }], ['import', { credentials: 'no' }],
    ['error', { message: 3 }],
    ['emit', { event: '' }], ['emit', { event: 'x', namespace: '/other' }], ['emit', { event: 'x', args: 'y' }],
    ['refuse', {}], ['refuse', { on: true, namespace: '/x' }], ['refuse', { on: true, message: 1 }],
    ['disconnect', { close: 1 }],
    ['rotate', { on: 'yes' }],
    ['fault', { path: 'email' }], ['fault', { status: 99 }], ['fault', { headers: [] }],
  ];
  for (const [name, body] of cases) {
    const res = await call(url, 'POST', `/__control/${name}`, { body });
    assert.equal(res.status, 400, `${name} ${JSON.stringify(body)}`);
    assert.ok(res.body.message.length > 0);
  }
  assert.equal((await call(url, 'POST', '/__control/sign-in', { rawBody: '[1]' })).status, 400);
  assert.equal((await call(url, 'POST', '/__control/sign-in', { rawBody: '{' })).status, 400);
  assert.equal((await call(url, 'POST', '/__control/nothing-here', { body: {} })).status, 404);
});
