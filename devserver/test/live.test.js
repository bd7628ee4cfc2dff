'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { Manager } = require('socket.io-client');
const { startServer, call, control, connect, next, collect, decodePayload, sleep } = require('../testkit');

// The mail page: "/" and "/email" over one shared connection, as the application opens them.
function mailPage(t, url) {
  const manager = new Manager(url, { transports: ['websocket'], reconnection: false });
  const root = manager.socket('/');
  const email = manager.socket('/email');
  t.after(() => { root.disconnect(); email.disconnect(); manager.engine?.close(); });
  return { manager, root, email };
}

const connected = (socket) => (socket.connected ? Promise.resolve() : next(socket, 'connect'));

test('sign-in: "user-ready" on "/" with a fresh token, a given token, or none', async (t) => {
  const { url } = await startServer(t, { requireState: false }); // the shortcut that delivers a chosen payload
  const root = await connect(t, url, '/');
  const email = await connect(t, url, '/email');
  const strays = collect(email, 'user-ready');

  let event = next(root, 'user-ready');
  await control(url, 'sign-in');
  const [fresh] = await event;
  assert.deepEqual(Object.keys(fresh), ['token']);
  assert.equal(decodePayload(fresh.token).user.first_name, 'Dana');
  const any = (await control(url, 'emails', {}, 'GET'))[0]._id;
  assert.equal((await call(url, 'GET', `/email/${any}`, { token: fresh.token })).status, 200);

  const cases = [[{ token: false }, {}], [{ fail: true }, {}], [{ token: 'given.token.here' }, { token: 'given.token.here' }], [{ token: '' }, { token: '' }]];
  for (const [body, payload] of cases) {
    event = next(root, 'user-ready');
    await control(url, 'sign-in', body);
    assert.deepEqual((await event)[0], payload, JSON.stringify(body));
  }
  await sleep(50);
  assert.equal(strays.length, 0, 'nothing on "/email"');
});

test('new mail: "new-gmail-emails" on "/email" with an array of messages that the API then serves', async (t) => {
  const { url } = await startServer(t);
  const root = await connect(t, url, '/');
  const email = await connect(t, url, '/email');
  const strays = collect(root, 'new-gmail-emails');
  const { token } = await control(url, 'token');

  let event = next(email, 'new-gmail-emails');
  const answer = await control(url, 'new-mail', { count: 3 });
  const [batch] = await event;
  assert.ok(Array.isArray(batch) && batch.length === 3);
  assert.deepEqual(batch.map((m) => m._id), answer.ids);
  assert.equal(new Set(answer.ids).size, 3);
  for (const m of batch) {
    assert.ok(m.tags.includes('INBOX') && m.tags.includes('UNREAD'));
    assert.deepEqual((await call(url, 'GET', `/email/${m._id}`, { token })).body, m);
  }

  const handMade = [{ _id: 'hand-made-1', subject: 'As given', tags: ['INBOX'] }, { no: 'id' }];
  event = next(email, 'new-gmail-emails');
  await control(url, 'new-mail', { emails: handMade });
  assert.deepEqual((await event)[0], handMade);
  assert.equal((await call(url, 'GET', '/email/hand-made-1', { token })).body.subject, 'As given');
  await sleep(50);
  assert.equal(strays.length, 0, 'nothing on "/"');
});

test('import: "imported-emails" then "update-user-credentials" with the new account in the token', async (t) => {
  const { url } = await startServer(t, { requireState: false }); // the events' shapes; the consent checks are in consent.test.js
  const root = await connect(t, url, '/');
  const order = [];
  root.onAny((event, ...args) => order.push([event, ...args]));

  await control(url, 'import', { count: 4, account: 'dana.new@gmail.com' });
  await sleep(100);
  assert.deepEqual(order.map(([e]) => e), ['imported-emails', 'update-user-credentials']);
  const [, { emails }] = order[0];
  assert.equal(emails.length, 4);
  assert.ok(emails.every((m) => m.delivered_to === 'dana.new@gmail.com'));
  const [, token] = order[1];
  assert.equal(typeof token, 'string');
  const accounts = decodePayload(token).user.google_information;
  assert.deepEqual(accounts.map((a) => a.email).at(-1), 'dana.new@gmail.com');
  assert.deepEqual(Object.keys(accounts.at(-1)).sort(), ['access_token', 'email', 'id', 'picture', 'refresh_token', 'verified_email']);
  assert.equal((await call(url, 'GET', `/email/${emails[0]._id}`, { token })).status, 200);
  assert.equal(decodePayload((await control(url, 'token')).token).user.google_information.length, accounts.length, 'later tokens keep the account');

  order.length = 0;
  await control(url, 'import', { count: 0, credentials: false });
  await sleep(100);
  assert.deepEqual(order, [['imported-emails', { emails: [] }]]);
});

test('"error" on "/" with the message, or with an empty object', async (t) => {
  const { url } = await startServer(t);
  const root = await connect(t, url, '/');
  for (const [body, payload] of [[{ message: 'Import failed' }, { message: 'Import failed' }], [{}, {}]]) {
    const event = next(root, 'error');
    await control(url, 'error', body);
    assert.deepEqual((await event)[0], payload);
  }
});

test('refused connections get a connect error with the message; the other namespace still connects', async (t) => {
  const { url } = await startServer(t);
  await control(url, 'refuse', { namespace: '/email', message: 'Mail is closed', on: true });
  await assert.rejects(connect(t, url, '/email'), { message: 'Mail is closed' });
  await connect(t, url, '/');
  await control(url, 'refuse', { on: true, data: { code: 42 } });
  await assert.rejects(connect(t, url, '/'), (err) => err.message === 'Connection refused' && err.data.code === 42);
  await control(url, 'refuse', { on: false });
  await connect(t, url, '/');
  await connect(t, url, '/email');
  await assert.rejects(connect(t, url, '/elsewhere'), { message: 'Invalid namespace' });
});

test('one shared connection carries both namespaces', async (t) => {
  const { url } = await startServer(t);
  const page = mailPage(t, url);
  await Promise.all([connected(page.root), connected(page.email)]);
  assert.deepEqual((await control(url, 'status', {}, 'GET')).connections, { engine: 1, '/': 1, '/email': 1 });
});

test('server-side disconnects: a disconnect packet, or a dropped connection the client comes back from', async (t) => {
  const { url } = await startServer(t);
  const root = await connect(t, url, '/', { reconnection: true, reconnectionDelay: 50 });
  const email = await connect(t, url, '/email');
  let reason = next(email, 'disconnect');
  await control(url, 'disconnect', { namespace: '/email' });
  assert.equal((await reason)[0], 'io server disconnect');
  assert.ok(root.connected, '"/" stays');
  reason = next(root, 'disconnect');
  await control(url, 'disconnect', { close: true });
  const back = next(root.io, 'reconnect');
  assert.equal((await reason)[0], 'transport close');
  await back;
  await connected(root);
});

test('emit sends any event with any arguments', async (t) => {
  const { url } = await startServer(t);
  const root = await connect(t, url, '/');
  const email = await connect(t, url, '/email');
  const cases = [
    [email, { namespace: '/email', event: 'new-gmail-emails', args: [{ not: 'an array' }] }, [{ not: 'an array' }]],
    [root, { event: 'update-user-credentials', args: [42] }, [42]],
    [root, { event: 'imported-emails', args: ['x', 'y'] }, ['x', 'y']],
  ];
  for (const [socket, body, args] of cases) {
    const event = next(socket, body.event);
    await control(url, 'emit', body);
    assert.deepEqual(await event, args);
  }
});

test('import on connect "once": the first mail page gets the mailbox, the login page and later pages do not', async (t) => {
  const { url } = await startServer(t, { importOnConnect: 'once' });
  const all = await control(url, 'emails', {}, 'GET');
  const login = await connect(t, url, '/');
  const loginGot = collect(login, 'imported-emails');

  const page = mailPage(t, url);
  const [payload] = await next(page.root, 'imported-emails');
  assert.deepEqual(payload.emails.map((m) => m._id), all.map((m) => m._id));

  const second = mailPage(t, url);
  const secondGot = collect(second.root, 'imported-emails');
  await Promise.all([connected(second.root), connected(second.email)]);
  await sleep(200);
  assert.equal(secondGot.length, 0, 'once only');
  assert.equal(loginGot.length, 0, 'the login page is not the mail page');

  await control(url, 'reset');
  const third = mailPage(t, url);
  assert.equal((await next(third.root, 'imported-emails'))[0].emails.length, all.length, 'a reset arms it again');
});

test('import on connect "every": each "/" connection gets the whole mailbox, in chunks', async (t) => {
  const { url } = await startServer(t, { importOnConnect: 'every', messages: 2300 });
  for (let round = 0; round < 2; round++) {
    const root = await connect(t, url, '/', { autoConnect: true });
    const got = collect(root, 'imported-emails');
    // Generating 2,300 messages takes a while on a busy machine: wait for the chunks, then a little more.
    for (let waited = 0; got.length < 3 && waited < 15000; waited += 100) await sleep(100);
    await sleep(200);
    const ids = got.flatMap(([p]) => p.emails.map((m) => m._id));
    assert.deepEqual(got.map(([p]) => p.emails.length), [1000, 1000, 300]);
    assert.equal(new Set(ids).size, 2300);
  }
});

test('send-mailbox delivers the current mailbox, changes included', async (t) => {
  const { url } = await startServer(t);
  const root = await connect(t, url, '/');
  const { token } = await control(url, 'token');
  const first = (await control(url, 'emails', {}, 'GET'))[0];
  await call(url, 'DELETE', `/email/delete/${first._id}`, { token });
  const event = next(root, 'imported-emails');
  assert.equal((await control(url, 'send-mailbox')).sent, 59);
  const [{ emails }] = await event;
  assert.equal(emails.length, 59);
  assert.ok(!emails.some((m) => m._id === first._id));
});

test('the trickle delivers one new message at a time', async (t) => {
  const { url } = await startServer(t, { trickle: 1 });
  const email = await connect(t, url, '/email');
  const [batch] = await next(email, 'new-gmail-emails', 2500);
  assert.equal(batch.length, 1);
  assert.ok(batch[0].tags.includes('INBOX'));
});
