'use strict';
// The shapes of mail the server can send besides the tidiest one: every one of them must still be a
// message the client's JSON form allows, and the same message must look the same every time.
const test = require('node:test');
const assert = require('node:assert/strict');
const { Mailbox } = require('../src/mailbox');
const { encodeBody, formatDate, ENCODINGS, DATE_FORMS, DEFAULT_VARIATIONS } = require('../src/variations');
const { startServer, control, connect, next, collect, sleep } = require('../testkit');

const NOW = new Date(2024, 4, 15, 15, 30, 0).getTime();
const mailbox = (variations, options = {}) => new Mailbox({ seed: 7, count: 200, now: NOW, variations: { ...DEFAULT_VARIATIONS, ...variations }, ...options });
const utf8 = new TextDecoder('utf-8', { fatal: true });

// What a lenient reader makes of a body: the text, or an exception.
const bodyText = (b64) => utf8.decode(Buffer.from(b64.replace(/[\r\n]/g, ''), 'base64'));

test('each body encoding carries the same text in its own form', () => {
  const text = 'Hi?>~ 👋 über';
  const forms = {
    'url-safe': (e) => /[-_]/.test(e) && !/[+/]/.test(e) && e.endsWith('=='),
    unpadded: (e) => /[+/]/.test(e) && !e.endsWith('='),
    'url-safe-unpadded': (e) => /[-_]/.test(e) && !/[+/=]/.test(e),
    wrapped: (e) => e.includes('\r\n') && e.split('\r\n').every((line) => line.length <= 76),
  };
  assert.deepEqual(Object.keys(forms).sort(), [...ENCODINGS].sort());
  for (const form of ENCODINGS) {
    const encoded = encodeBody(text.repeat(form === 'wrapped' ? 10 : 1), form);
    assert.ok(forms[form](encoded), `${form}: ${encoded}`);
    assert.equal(bodyText(encoded), text.repeat(form === 'wrapped' ? 10 : 1), form);
  }
});

test('a share of the mailbox gets other body encodings, and the texts stay the same', () => {
  const plain = [...mailbox({}).all()];
  const varied = [...mailbox({ encodings: 0.5 }).all()];
  let changed = 0;
  for (const [k, m] of varied.entries()) {
    for (const key of ['text_data', 'text_html']) {
      if (m[key] !== plain[k][key]) changed += 1;
      if (m[key]) assert.equal(bodyText(m[key]), bodyText(plain[k][key]), `${m._id}.${key}`);
    }
  }
  assert.ok(changed > 60 && changed < 300, `changed ${changed}`);
  assert.deepEqual([...mailbox({ encodings: 0.5 }).all()], varied, 'the same message always looks the same');
});

test('each date form names the same instant, except "future"', () => {
  const ms = Date.UTC(2024, 4, 15, 13, 30, 5, 123);
  const expected = {
    z: '2024-05-15T13:30:05Z',
    offset: '2024-05-15T15:30:05.123+02:00',
    'compact-offset': '2024-05-15T13:30:05+0000',
    'no-marker': '2024-05-15T13:30:05.123',
    micro: /^2024-05-15T13:30:05\.123\d{3}Z$/,
  };
  for (const form of DATE_FORMS) {
    const text = formatDate(ms, form);
    if (form === 'future') {
      assert.ok(Date.parse(text) >= ms + 2 * 3600 * 1000, text);
    } else if (expected[form] instanceof RegExp) {
      assert.match(text, expected[form]);
    } else {
      assert.equal(text, expected[form]);
    }
  }
  assert.equal(Date.parse(formatDate(ms, 'offset')), Date.parse('2024-05-15T13:30:05.123Z'));
});

test('a share of the mailbox gets other date forms, a few of them in the future', () => {
  // A fixed afternoon: today's messages lie between midnight and now, so late in the evening none of
  // those moved a few hours ahead would be past the clock any more.
  const now = NOW;
  const varied = [...new Mailbox({ seed: 3, count: 400, now, variations: { ...DEFAULT_VARIATIONS, dates: 1 } }).all()];
  const shapes = new Set(varied.map((m) => m.received_date.replace(/\d/g, 'd')));
  assert.ok(shapes.size >= 5, [...shapes].join(' '));
  const future = varied.filter((m) => Date.parse(m.received_date) > now + 3600 * 1000).length;
  assert.ok(future > 0 && future < 60, `future: ${future}`);
});

test('shape noise: nulls, missing and extra keys, odd tags and replies, still the client\'s JSON form', () => {
  const box = mailbox({ noise: true });
  const all = [...box.all()];
  const ids = new Set(all.map((m) => m._id));
  const seen = { null: 0, missing: 0, extra: 0, emptyTags: 0, twoFolders: 0, unknown: 0, dangling: 0, nested: 0 };
  const folders = ['INBOX', 'SENT', 'DRAFT', 'SPAM', 'TRASH'];
  for (const m of all) {
    assert.equal(typeof m._id, 'string');
    assert.equal(typeof m.subject, 'string');
    assert.ok(!Number.isNaN(Date.parse(m.received_date)));
    assert.ok(Array.isArray(m.tags), 'tags may be empty, never null');
    assert.ok(m.attachments === null || m.attachments === undefined || Array.isArray(m.attachments));
    if (Object.values(m).includes(null) && m.reply !== null) seen.null += 1;
    if (!('cc' in m) || !('provider' in m) || !('thread_id' in m) || !('user' in m)) seen.missing += 1;
    if ('history_id' in m) seen.extra += 1;
    if (m.tags.length === 0) seen.emptyTags += 1;
    if (m.tags.filter((t) => folders.includes(t)).length >= 2) seen.twoFolders += 1;
    if (m.tags.some((t) => !folders.includes(t) && !['UNREAD', 'REPLY', 'PINNED', 'IMPORTANT'].includes(t))) seen.unknown += 1;
    if (typeof m.reply === 'string' && !ids.has(m.reply)) seen.dangling += 1;
    if (m.reply && typeof m.reply === 'object' && m.reply.reply && typeof m.reply.reply === 'object') seen.nested += 1;
  }
  for (const [quirk, count] of Object.entries(seen)) assert.ok(count > 0, `no message shows "${quirk}"`);
  assert.deepEqual([...mailbox({ noise: true }).all()], all, 'noise is a function of the message');
  // New mail may carry the long ids some providers use; the mailbox finds them by that id.
  const fresh = Array.from({ length: 30 }, () => box.addFresh());
  const long = fresh.filter((m) => m._id.length > 100);
  assert.ok(long.length > 0);
  for (const m of long) assert.equal(box.get(m._id), m);
});

test('large HTML bodies come in the asked size', () => {
  const all = [...mailbox({ htmlBytes: 300 * 1024, htmlShare: 0.2 }).all()];
  const large = all.filter((m) => m.text_html && Buffer.from(m.text_html, 'base64').length >= 300 * 1024);
  assert.ok(large.length > 10 && large.length < 80, `large: ${large.length}`);
  for (const m of large) assert.ok(Buffer.from(m.text_html, 'base64').length < 310 * 1024);
});

test('control "vary" changes the mail made afterwards and refuses bad values', async (t) => {
  const s = await startServer(t);
  const before = await control(s.url, 'emails', {}, 'GET');
  await control(s.url, 'vary', { encodings: 1, dates: 1 });
  const after = await control(s.url, 'emails', {}, 'GET');
  // An unpadded body of whole groups looks like a standard one; most bodies change all the same.
  assert.ok(after.filter((m, k) => m.text_data !== before[k].text_data).length > after.length / 2);
  assert.ok(after.some((m, k) => m.received_date !== before[k].received_date));
  for (const bad of [{ encodings: 2 }, { dates: '1' }, { noise: 'yes' }, { htmlBytes: -1 }]) {
    await assert.rejects(control(s.url, 'vary', bad), /400/);
  }
});

test('--shape-noise mail still works through the API: pin, unpin and remove-tag on empty tags', async (t) => {
  const s = await startServer(t, { shapeNoise: true, messages: 80 });
  const { token } = await control(s.url, 'token');
  const emails = await control(s.url, 'emails', {}, 'GET');
  const bare = emails.find((m) => m.tags.length === 0);
  assert.ok(bare);
  const put = (path, body) => fetch(s.url + path, { method: 'PUT', headers: { cookie: `auth_token=${token}`, 'content-type': 'application/json' }, body: body && JSON.stringify(body) });
  assert.equal((await put(`/email/pin/${bare._id}`)).status, 200);
  assert.deepEqual(await (await put(`/email/${bare._id}/remove-tag`, { tag: 'UNREAD' })).json(), { tags: ['PINNED'] });
  assert.equal((await put(`/email/unpin/${bare._id}`)).status, 200);
});

test('imports: 10,000 messages in one event, or spread over time with the credentials last', async (t) => {
  const s = await startServer(t, { messages: 5, requireState: false }); // the events' sizes; the consent checks are elsewhere
  const root = await connect(t, s.url, '/');
  const imported = collect(root, 'imported-emails');
  const order = [];
  root.onAny((event) => order.push(event));
  const one = await control(s.url, 'import', { count: 10000 });
  assert.equal(one.events, 1);
  await next(root, 'update-user-credentials', 60000);
  assert.equal(imported.length, 1);
  assert.equal(imported[0][0].emails.length, 10000);
  assert.equal(new Set(imported[0][0].emails.map((m) => m._id)).size, 10000);

  imported.length = 0;
  order.length = 0;
  const spread = await control(s.url, 'import', { count: 2500, chunk: 1000, intervalMs: 30 });
  assert.equal(spread.events, 3);
  await next(root, 'update-user-credentials', 30000);
  assert.deepEqual(imported.map(([p]) => p.emails.length), [1000, 1000, 500]);
  assert.deepEqual(order, ['imported-emails', 'imported-emails', 'imported-emails', 'update-user-credentials']);
  await assert.rejects(control(s.url, 'import', { count: 50001 }), /400/);
});

test('--chunk decides how the mailbox goes out: in events of N, or in one event', async (t) => {
  for (const [chunk, expected] of [[0, [250]], [100, [100, 100, 50]]]) {
    const s = await startServer(t, { messages: 250, chunk });
    const root = await connect(t, s.url, '/');
    const seen = collect(root, 'imported-emails');
    assert.equal((await control(s.url, 'send-mailbox')).sent, 250);
    for (let k = 0; k < 100 && seen.length < expected.length; k++) await sleep(20);
    assert.deepEqual(seen.map(([p]) => p.emails.length), expected);
  }
});
