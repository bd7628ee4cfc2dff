'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const jwt = require('jsonwebtoken');
const { TokenIssuer, DEFAULT_SECRET, isLoopbackHost } = require('../src/tokens');
const { demoUser, withGoogleAccount } = require('../src/mailbox');
const { decodePayload } = require('../testkit');

const USER_KEYS = { first_name: 'string', last_name: 'string', email_address: 'string', verified_email: 'boolean' };
const ACCOUNT_KEYS = { id: 'string', picture: 'string', email: 'string', verified_email: 'boolean', refresh_token: 'string', access_token: 'string' };

test('a minted token is HS256 and carries exp and the whole user the client decodes', () => {
  const issuer = new TokenIssuer({ secret: 's3cret', ttlSeconds: 600 });
  const token = issuer.mint(demoUser(1));
  const header = JSON.parse(Buffer.from(token.split('.')[0], 'base64url').toString());
  assert.equal(header.alg, 'HS256');
  const payload = decodePayload(token);
  const now = Date.now() / 1000;
  assert.ok(Number.isInteger(payload.exp) && payload.exp > now + 590 && payload.exp <= now + 601);
  for (const [key, type] of Object.entries(USER_KEYS)) assert.equal(typeof payload.user[key], type, key);
  assert.ok(payload.user.google_information.length >= 2 && payload.user.google_information.length <= 3);
  for (const account of payload.user.google_information) {
    assert.deepEqual(Object.keys(account).sort(), Object.keys(ACCOUNT_KEYS).sort());
    for (const [key, type] of Object.entries(ACCOUNT_KEYS)) assert.equal(typeof account[key], type, key);
  }
  assert.ok(Array.isArray(payload.user.google_emails));
  assert.doesNotThrow(() => jwt.verify(token, 's3cret', { algorithms: ['HS256'] }));
});

test('an import adds one linked account, and only once', () => {
  const user = demoUser(1);
  const more = withGoogleAccount(user, 1, 'new.one@gmail.com');
  assert.equal(more.google_information.length, user.google_information.length + 1);
  assert.equal(more.google_information.at(-1).email, 'new.one@gmail.com');
  assert.deepEqual(Object.keys(more.google_information.at(-1)).sort(), Object.keys(ACCOUNT_KEYS).sort());
  assert.equal(withGoogleAccount(more, 1, 'new.one@gmail.com').google_information.length, more.google_information.length);
  assert.equal(user.google_information.length, 3, 'the original user is left alone');
});

test('verify tells each kind of bad token apart', () => {
  const issuer = new TokenIssuer({ secret: 'right' });
  const other = new TokenIssuer({ secret: 'wrong' });
  const user = demoUser(1);
  const unsigned = `${Buffer.from('{"alg":"none","typ":"JWT"}').toString('base64url')}.${Buffer.from(JSON.stringify({ exp: 9e9, user })).toString('base64url')}.`;
  const cases = [
    ['no token', null, 'missing'],
    ['empty token', '', 'missing'],
    ['not a JWT', 'hello', 'malformed'],
    ['three junk parts', 'a.b.c', 'malformed'],
    ['signed with another secret', other.mint(user), 'invalid'],
    ['alg none', unsigned, 'invalid'],
    ['expired', issuer.mint(user, { expiresIn: -5 }), 'expired'],
    ['no user in the payload', issuer.sign({ exp: Math.floor(Date.now() / 1000) + 60 }), 'invalid'],
    ['no exp', issuer.sign({ user }), 'invalid'],
  ];
  for (const [name, token, reason] of cases) {
    const result = issuer.verify(token);
    assert.equal(result.ok, false, name);
    assert.equal(result.reason, reason, name);
  }
  assert.equal(issuer.verify(issuer.mint(user)).ok, true);
});

test('revoking refuses every earlier token but not later ones, and reset lifts it', () => {
  const issuer = new TokenIssuer({ secret: 'x' });
  const user = demoUser(1);
  const before = issuer.mint(user);
  const foreign = new TokenIssuer({ secret: 'x' }).mint(user); // same secret, another server run
  issuer.revokeAll();
  const after = issuer.mint(user);
  assert.equal(issuer.verify(before).reason, 'revoked');
  assert.equal(issuer.verify(foreign).reason, 'revoked');
  assert.equal(issuer.verify(after).ok, true);
  issuer.reset();
  assert.equal(issuer.verify(before).ok, true);
});

test('the secret comes from DEVSERVER_JWT_SECRET, else the development default', () => {
  const saved = process.env.DEVSERVER_JWT_SECRET;
  try {
    process.env.DEVSERVER_JWT_SECRET = 'from-env';
    const issuer = new TokenIssuer();
    assert.equal(issuer.usesDefaultSecret, false);
    assert.doesNotThrow(() => jwt.verify(issuer.mint(demoUser(1)), 'from-env'));
    delete process.env.DEVSERVER_JWT_SECRET;
    assert.equal(new TokenIssuer().secret, DEFAULT_SECRET);
  } finally {
    if (saved === undefined) delete process.env.DEVSERVER_JWT_SECRET;
    else process.env.DEVSERVER_JWT_SECRET = saved;
  }
});

test('loopback hosts', () => {
  const cases = [
    ['127.0.0.1', true], ['127.1.2.3', true], ['localhost', true], ['::1', true], ['[::1]', true],
    ['::ffff:127.0.0.1', true], ['0.0.0.0', false], ['::', false], ['192.168.1.10', false],
    ['::ffff:10.0.0.1', false], ['example.com', false], ['127.0.0.1.example.com', false],
  ];
  for (const [host, expected] of cases) assert.equal(isLoopbackHost(host), expected, host);
});
