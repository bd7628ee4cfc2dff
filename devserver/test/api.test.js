'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { TokenIssuer } = require('../src/tokens');
const { startServer, call, control, decodePayload } = require('../testkit');

const INVALID = { message: 'Invalid Credentials' };
const UNKNOWN = 'ffffffffffffffffffffffff';

async function setup(t, options) {
  const s = await startServer(t, options);
  const { token } = await control(s.url, 'token');
  const emails = await control(s.url, 'emails', {}, 'GET');
  const withFiles = emails.find((m) => m.attachments.length >= 2) ?? emails.find((m) => m.attachments.length > 0);
  const api = (method, path, options = {}) => call(s.url, method, path, { token, ...options });
  return { ...s, token, emails, withFiles, api, from: s.state.user.google_information[0].email };
}

const sendBody = (from, extra = {}) => ({
  to: 'amelia.hart@northwind.example.com', cc: null, bcc: null, subject: 'Hello', message: 'Hi there',
  email_provider: 'GMAIL', send_from: from, attachments: [], ...extra,
});

function endpoints(id, attachmentId, from) {
  return [
    ['POST', '/email/send', sendBody(from)],
    ['POST', `/email/${id}/reply`, sendBody(from)],
    ['POST', '/email/draft/create', { subject: 'draft' }],
    ['GET', `/email/${id}`],
    ['PUT', `/email/${id}/remove-tag`, { tag: 'UNREAD' }],
    ['PUT', `/email/pin/${id}`],
    ['PUT', `/email/unpin/${id}`],
    ['PUT', `/email/trash/${id}`],
    ['PUT', `/email/move/inbox/${id}`],
    ['DELETE', `/email/delete/${id}`],
    ['GET', `/email/download/email/${id}/attachment/${attachmentId}`],
    ['GET', `/email/download/email/${id}/attachments`],
  ];
}

test('every endpoint answers 401 "Invalid Credentials" without a valid session token, and changes nothing', async (t) => {
  const s = await setup(t);
  const m = s.withFiles;
  const before = await control(s.url, 'emails', {}, 'GET');
  const user = s.state.user;
  const revoked = s.state.tokens.mint(user);
  s.state.tokens.revokeAll();
  const fresh = s.state.tokens.mint(user);
  const tokens = [
    ['no cookie', {}],
    ['another cookie only', { headers: { cookie: 'session=abc' } }],
    ['empty token', { token: '' }],
    ['malformed token', { token: 'not.a.jwt' }],
    ['foreign secret', { token: new TokenIssuer({ secret: 'elsewhere' }).mint(user) }],
    ['expired', { token: s.state.tokens.mint(user, { expiresIn: -1 }) }],
    ['revoked', { token: revoked }],
  ];
  for (const [method, path, body] of endpoints(m._id, m.attachments[0].attachmentId, s.from)) {
    for (const [name, auth] of tokens) {
      const res = await call(s.url, method, path, { body, ...auth });
      assert.equal(res.status, 401, `${name}: ${method} ${path}`);
      assert.deepEqual(res.body, INVALID, `${name}: ${method} ${path}`);
    }
  }
  assert.deepEqual(await control(s.url, 'emails', {}, 'GET'), before);
  assert.equal((await call(s.url, 'GET', `/email/${m._id}`, { token: fresh })).status, 200, 'a token minted after the revocation works');
});

test('unknown message and attachment ids give 404', async (t) => {
  const s = await setup(t);
  const m = s.withFiles;
  const cases = [
    ...endpoints(UNKNOWN, m.attachments[0].attachmentId, s.from).filter(([, path]) => !path.endsWith('/send') && !path.endsWith('/create')),
    ['GET', `/email/download/email/${m._id}/attachment/nope`],
    ['GET', '/email/..%2F..%2Fetc'],
  ];
  for (const [method, path, body] of cases) {
    const res = await s.api(method, path, { body });
    assert.equal(res.status, 404, `${method} ${path}`);
    assert.equal(typeof res.body.message, 'string', `${method} ${path}`);
  }
});

test('a message and its attachments read back as listed', async (t) => {
  const s = await setup(t);
  const m = s.withFiles;
  const res = await s.api('GET', `/email/${m._id}`);
  assert.equal(res.status, 200);
  assert.match(res.headers.get('content-type'), /^application\/json/);
  assert.deepEqual(res.body, m);

  const all = await s.api('GET', `/email/download/email/${m._id}/attachments`);
  assert.equal(all.status, 200);
  assert.equal(all.body.length, m.attachments.length);
  for (const [k, a] of m.attachments.entries()) {
    const one = await s.api('GET', `/email/download/email/${m._id}/attachment/${a.attachmentId}`);
    assert.deepEqual(Object.keys(one.body).sort(), ['data', 'size']);
    assert.equal(one.body.size, a.size);
    assert.equal(Buffer.from(one.body.data, 'base64').length, a.size);
    assert.equal(Buffer.from(one.body.data, 'base64').toString('base64'), one.body.data, 'standard Base64');
    assert.deepEqual(all.body[k], one.body, 'the list keeps the order of the attachments');
  }
  const plain = s.emails.find((e) => e.attachments.length === 0);
  assert.deepEqual((await s.api('GET', `/email/download/email/${plain._id}/attachments`)).body, []);
});

test('tag changes answer with the new tags and stick', async (t) => {
  const s = await setup(t);
  const unread = s.emails.find((m) => m.tags.includes('UNREAD') && m.tags.length > 1);
  const cases = [
    ['PUT', `/email/${unread._id}/remove-tag`, { tag: 'UNREAD' }, (tags) => unread.tags.filter((x) => x !== 'UNREAD')],
    ['PUT', `/email/${unread._id}/remove-tag`, { tag: 'UNREAD' }, (tags) => tags], // already gone: unchanged
    ['PUT', `/email/pin/${unread._id}`, undefined, (tags) => [...tags, 'PINNED']],
    ['PUT', `/email/pin/${unread._id}`, undefined, (tags) => tags], // pinned once only
    ['PUT', `/email/unpin/${unread._id}`, undefined, (tags) => tags.filter((x) => x !== 'PINNED')],
    ['PUT', `/email/trash/${unread._id}`, undefined, () => ['TRASH']],
    ['PUT', `/email/move/inbox/${unread._id}`, undefined, () => ['INBOX']],
  ];
  let tags = unread.tags;
  for (const [method, path, body, expected] of cases) {
    const res = await s.api(method, path, { body });
    tags = expected(tags);
    assert.equal(res.status, 200, path);
    assert.deepEqual(res.body, { tags }, path);
    assert.deepEqual((await s.api('GET', `/email/${unread._id}`)).body.tags, tags, path);
  }
});

test('remove-tag needs a tag', async (t) => {
  const s = await setup(t);
  const id = s.emails[0]._id;
  for (const options of [{ body: {} }, { body: { tag: 5 } }, { body: { tag: '' } }, {}, { rawBody: '"UNREAD"' }]) {
    const res = await s.api('PUT', `/email/${id}/remove-tag`, options);
    assert.equal(res.status, 400, JSON.stringify(options));
    assert.ok(res.body.message.length > 0);
  }
});

test('delete removes the message', async (t) => {
  const s = await setup(t);
  const id = s.emails[3]._id;
  assert.equal((await s.api('DELETE', `/email/delete/${id}`)).status, 200);
  assert.equal((await s.api('GET', `/email/${id}`)).status, 404);
  assert.equal((await s.api('DELETE', `/email/delete/${id}`)).status, 404);
  assert.ok(!(await control(s.url, 'emails', {}, 'GET')).some((m) => m._id === id));
});

test('send, reply and draft store the message they describe, attachments included', async (t) => {
  const s = await setup(t);
  const pdf = Buffer.from('%PDF-1.4 tiny');
  const blob = Buffer.from([0, 1, 2, 250, 251, 252]);
  const body = sendBody(s.from, {
    to: 'Amelia Hart <amelia.hart@northwind.example.com>, jose.alvarez@correo.example.es',
    bcc: 'boss@example.com',
    subject: 'Ünïcödé ✓',
    message: 'Line one\n\nwww.example.org',
    attachments: [
      { name: 'a.pdf', mimeType: 'application/pdf', base64Data: pdf.toString('base64') },
      { name: 'blob', mimeType: '', base64Data: blob.toString('base64') },
    ],
  });
  const sent = await s.api('POST', '/email/send', { body });
  assert.equal(sent.status, 201);
  const stored = (await s.api('GET', `/email/${sent.body._id}`)).body;
  assert.deepEqual(stored.tags, ['SENT']);
  assert.equal(stored.delivered_to, body.to);
  assert.equal(stored.bcc, body.bcc);
  assert.equal(stored.cc, '');
  assert.equal(stored.subject, body.subject);
  assert.equal(stored.received_from, s.from);
  assert.equal(Buffer.from(stored.text_data, 'base64').toString('utf8'), body.message);
  assert.deepEqual(stored.attachments.map((a) => [a.filename, a.mimeType, a.size]), [['a.pdf', 'application/pdf', pdf.length], ['blob', '', blob.length]]);
  const files = (await s.api('GET', `/email/download/email/${stored._id}/attachments`)).body;
  assert.deepEqual(files.map((f) => Buffer.from(f.data, 'base64')), [pdf, blob]);

  const original = s.emails[5];
  const reply = await s.api('POST', `/email/${original._id}/reply`, { body: sendBody(s.from) });
  assert.equal(reply.status, 201);
  const replied = (await s.api('GET', `/email/${reply.body._id}`)).body;
  assert.deepEqual(replied.tags, ['SENT', 'REPLY']);
  assert.equal(replied.reply, original._id);
  assert.equal(replied.thread_id, original.thread_id);

  const draft = await s.api('POST', '/email/draft/create', {
    body: { to: null, cc: null, bcc: null, subject: 'Only a subject', message: null, email_provider: 'GMAIL', send_from: s.from, attachments: [] },
  });
  assert.equal(draft.status, 201);
  const drafted = (await s.api('GET', `/email/${draft.body._id}`)).body;
  assert.deepEqual([drafted.tags, drafted.subject, drafted.delivered_to, drafted.text_data], [['DRAFT'], 'Only a subject', '', '']);
  assert.equal((await s.api('POST', '/email/draft/create', { body: {} })).status, 201, 'every draft field may be absent');
});

test('bad send, reply and draft bodies get 400 with a message and store nothing', async (t) => {
  const s = await setup(t);
  const good = sendBody(s.from);
  const file = { name: 'x.txt', mimeType: 'text/plain', base64Data: 'aGk=' };
  const without = (...keys) => Object.fromEntries(Object.entries(good).filter(([k]) => !keys.includes(k)));
  const sendCases = [
    ['no recipient at all', { ...good, to: '', cc: null, bcc: null }],
    ['neither "to" nor "bcc"', without('to', 'bcc', 'cc')],
    ['no message', without('message')],
    ['no send_from', without('send_from')],
    ['no email_provider', without('email_provider')],
    ['send_from not linked to the user', { ...good, send_from: 'stranger@gmail.com' }],
    ['another provider', { ...good, email_provider: 'OUTLOOK' }],
    ['"to" not a string', { ...good, to: 5 }],
    ['"subject" not a string', { ...good, subject: ['x'] }],
    ['not an address', { ...good, to: 'amelia.hart' }],
    ['one bad address in a list', { ...good, cc: 'a@example.com, nope' }],
    ['attachments not an array', { ...good, attachments: {} }],
    ['attachment not an object', { ...good, attachments: ['x'] }],
    ['attachment without name', { ...good, attachments: [{ ...file, name: undefined }] }],
    ['attachment without mimeType', { ...good, attachments: [{ ...file, mimeType: undefined }] }],
    ['attachment with null mimeType', { ...good, attachments: [{ ...file, mimeType: null }] }],
    ['attachment data not Base64', { ...good, attachments: [{ ...file, base64Data: '%%%%' }] }],
    ['attachment data with a line break', { ...good, attachments: [{ ...file, base64Data: 'aGVs\nbG8=' }] }],
    ['attachment data without padding', { ...good, attachments: [{ ...file, base64Data: 'aGk' }] }],
    ['an array instead of an object', [good]],
  ];
  const draftCases = [
    ['"to" not a string', { to: 1 }],
    ['attachments not an array', { attachments: 'x' }],
    ['bad attachment', { attachments: [{ name: 'a' }] }],
  ];
  const before = (await control(s.url, 'status', {}, 'GET')).messages;
  const reply = `/email/${s.emails[0]._id}/reply`;
  for (const [name, body] of sendCases) {
    for (const path of ['/email/send', reply]) {
      const res = await s.api('POST', path, { body });
      assert.equal(res.status, 400, `${name} (${path})`);
      assert.ok(typeof res.body.message === 'string' && res.body.message.length > 0, name);
    }
  }
  for (const [name, body] of draftCases) assert.equal((await s.api('POST', '/email/draft/create', { body })).status, 400, name);
  const malformed = await s.api('POST', '/email/send', { rawBody: '{"to": ' });
  assert.deepEqual([malformed.status, malformed.body], [400, { message: 'Malformed JSON body' }]);
  assert.equal((await control(s.url, 'status', {}, 'GET')).messages, before);
});

test('with rotation on, authenticated answers carry a fresh valid token in "auth_token"', async (t) => {
  const s = await setup(t);
  const id = s.emails[0]._id;
  assert.equal((await s.api('GET', `/email/${id}`)).headers.get('auth_token'), null, 'off by default');
  await control(s.url, 'rotate', { on: true });
  const res = await s.api('GET', `/email/${id}`);
  const rotated = res.headers.get('auth_token');
  assert.ok(rotated && rotated !== s.token);
  assert.deepEqual(decodePayload(rotated).user, decodePayload(s.token).user);
  assert.equal((await call(s.url, 'GET', `/email/${id}`, { token: rotated })).status, 200);
  assert.equal((await call(s.url, 'GET', `/email/${id}`)).headers.get('auth_token'), null, 'not on a 401');
  await control(s.url, 'rotate', { on: false });
  assert.equal((await s.api('GET', `/email/${id}`)).headers.get('auth_token'), null);
  const started = await setup(t, { rotate: true });
  assert.ok((await started.api('GET', `/email/${started.emails[0]._id}`)).headers.get('auth_token'), '--rotate');
});

test('fault rules fail, delay or decorate matching requests', async (t) => {
  const s = await setup(t);
  const id = s.emails[0]._id;
  await control(s.url, 'fault', { method: 'GET', path: '/email/*', status: 403, body: INVALID, times: 1 });
  const refused = await s.api('GET', `/email/${id}`);
  assert.deepEqual([refused.status, refused.body], [403, INVALID]);
  assert.equal((await s.api('GET', `/email/${id}`)).status, 200, 'used up after "times"');

  await control(s.url, 'fault', { path: `/email/${id}`, headers: { 'Set-Cookie': ['tracking=1; Path=/', 'theme=dark'] }, delayMs: 150 });
  const started = Date.now();
  const decorated = await s.api('GET', `/email/${id}`);
  assert.ok(Date.now() - started >= 140);
  assert.equal(decorated.status, 200);
  assert.deepEqual(decorated.headers.getSetCookie(), ['tracking=1; Path=/', 'theme=dark']);
  assert.equal((await s.api('PUT', `/email/pin/${id}`)).headers.getSetCookie().length, 0, 'other paths untouched');

  await control(s.url, 'fault', {}, 'DELETE');
  assert.equal((await s.api('GET', `/email/${id}`)).headers.getSetCookie().length, 0);
});
