'use strict';
// The consent callback and the session tokens: the state is read and checked as the real backend
// does, and sign-in and import through the control API can be made to need it.
const test = require('node:test');
const assert = require('node:assert/strict');
const { TokenIssuer } = require('../src/tokens');
const { startServer, call, control, connect, next, collect, decodePayload, sleep } = require('../testkit');

const stateOf = (action, jwt = '') => JSON.stringify({ action, jwt });
const callback = (url, query) => call(url, 'GET', `/auth/google/callback?${new URLSearchParams(query)}`);

test('the callback reads the state: sign-in, import, and each way they fail', async (t) => {
  const s = await startServer(t);
  const root = await connect(t, s.url, '/');
  const events = [];
  root.onAny((event, payload) => events.push([event, payload]));
  const valid = s.state.tokens.mint(s.state.user);
  const expired = s.state.tokens.mint(s.state.user, { expiresIn: -10 });
  const foreign = new TokenIssuer({ secret: 'elsewhere' }).mint(s.state.user);
  const revoked = s.state.tokens.mint(s.state.user);
  s.state.tokens.revoke(decodePayload(revoked).jti);

  const cases = [
    ['sign-in', { code: 'c1', state: stateOf('login') }, 200, ['user-ready']],
    ['import', { code: 'c2', state: stateOf('email', valid) }, 200, ['imported-emails', 'update-user-credentials']],
    ['import, expired session', { code: 'c3', state: stateOf('email', expired) }, 401, ['error']],
    ['import, foreign signature', { code: 'c4', state: stateOf('email', foreign) }, 401, ['error']],
    ['import, revoked session', { code: 'c5', state: stateOf('email', revoked) }, 401, ['error']],
    ['import, no session', { code: 'c6', state: stateOf('email') }, 401, ['error']],
    ['state not JSON', { code: 'c7', state: '{action:login' }, 400, ['error']],
    ['state without action', { code: 'c8', state: '{"jwt":""}' }, 400, ['error']],
    ['no state', { code: 'c9' }, 400, ['error']],
    ['unknown action', { code: 'c10', state: stateOf('calendar') }, 400, ['error']],
    ['sign-in refused on the consent screen', { error: 'access_denied', state: stateOf('login') }, 200, ['user-ready']],
    ['import refused on the consent screen', { error: 'access_denied', state: stateOf('email', valid) }, 200, ['error']],
    ['sign-in without a code', { state: stateOf('login') }, 200, ['user-ready']],
  ];
  for (const [name, query, status, expected] of cases) {
    events.length = 0;
    const res = await callback(s.url, query);
    assert.equal(res.status, status, name);
    assert.match(res.headers.get('content-type'), /text\/html/, name);
    for (let k = 0; k < 100 && events.length < expected.length; k++) await sleep(10);
    assert.deepEqual(events.map(([e]) => e), expected, name);
    const [event, payload] = events[0];
    if (event === 'user-ready') {
      const signedIn = name === 'sign-in';
      assert.equal(typeof payload.token === 'string' && payload.token.length > 0, signedIn, name);
      if (signedIn) assert.equal(s.state.tokens.verify(payload.token).ok, true);
    }
    if (event === 'error') assert.equal(typeof payload.message, 'string', name);
  }
});

test('control sign-in and import need the state or the whole consent URL, unless stateless is allowed', async (t) => {
  const s = await startServer(t);
  const root = await connect(t, s.url, '/');
  const ready = collect(root, 'user-ready');
  await assert.rejects(control(s.url, 'sign-in'), /400.*state/);
  await assert.rejects(control(s.url, 'import'), /400.*state/);
  assert.equal(ready.length, 0);

  const url = `https://accounts.google.com/o/oauth2/v2/auth?client_id=x&state=${encodeURIComponent(stateOf('login'))}`;
  const arrives = next(root, 'user-ready');
  const signIn = await control(s.url, 'sign-in', { state: url });
  assert.equal(signIn.outcome, 'user-ready');
  const [payload] = await arrives;
  assert.equal(payload.token, signIn.token);

  const refused = await control(s.url, 'import', { state: stateOf('email', 'not.a.jwt'), count: 2 });
  assert.deepEqual([refused.outcome, refused.message], ['error', 'Invalid Credentials']);
  const imported = await control(s.url, 'import', { state: stateOf('email', signIn.token), count: 2 });
  assert.equal(imported.outcome, 'imported-emails');
  assert.equal(imported.ids.length, 2);

  await control(s.url, 'require-state', { on: false });
  assert.equal((await control(s.url, 'sign-in')).delivered, 1);
});

test('"user-ready" may carry a null token', async (t) => {
  const s = await startServer(t, { requireState: false }); // the shortcut that delivers a chosen payload
  const root = await connect(t, s.url, '/');
  const arrives = next(root, 'user-ready');
  await control(s.url, 'sign-in', { token: null });
  assert.deepEqual((await arrives)[0], { token: null });
});

test('rotation with revocation: each answer brings a new token and the one used stops working', async (t) => {
  const s = await startServer(t);
  const { token } = await control(s.url, 'token');
  const [m] = await control(s.url, 'emails?limit=1', {}, 'GET');
  assert.deepEqual(await control(s.url, 'rotate', { on: true, revoke: true }), { rotate: true, revoke: true });
  const first = await call(s.url, 'GET', `/email/${m._id}`, { token });
  assert.equal(first.status, 200);
  const rotated = first.headers.get('auth_token');
  assert.ok(rotated && rotated !== token);
  assert.equal((await call(s.url, 'GET', `/email/${m._id}`, { token })).status, 401, 'the replaced token is revoked');
  assert.equal((await call(s.url, 'GET', `/email/${m._id}`, { token: rotated })).status, 200);

  await control(s.url, 'rotate', { on: true, revoke: false });
  const plain = await call(s.url, 'GET', `/email/${m._id}`, { token: (await control(s.url, 'token')).token });
  assert.equal(plain.status, 200);
});

test('control "user" shapes the payload of new tokens; every token carries exp, iat and jti', async (t) => {
  const s = await startServer(t);
  const cases = [
    ['google_emails null', { patch: { google_emails: null } }, (u) => u.google_emails === null],
    ['google_emails absent', { without: ['google_emails'] }, (u) => !('google_emails' in u)],
    ['no linked accounts', { patch: { google_information: [], google_emails: [] } }, (u) => u.google_information.length === 0],
    ['names in other scripts', { patch: { first_name: 'Zoë 小林', last_name: 'Łukasiewicz-Ōta 👩‍💻' } },
      (u) => u.first_name === 'Zoë 小林' && u.last_name === 'Łukasiewicz-Ōta 👩‍💻'],
  ];
  for (const [name, change, check] of cases) {
    await control(s.url, 'user', { reset: true, ...change });
    const payload = decodePayload((await control(s.url, 'token')).token);
    assert.ok(check(payload.user), name);
    assert.ok(Number.isInteger(payload.iat) && payload.exp > payload.iat && typeof payload.jti === 'string', name);
  }
  const demo = (await control(s.url, 'user', { reset: true })).user;
  assert.equal(demo.google_information.length, 3);
  await assert.rejects(control(s.url, 'user', { without: 'google_emails' }), /400/);
});
