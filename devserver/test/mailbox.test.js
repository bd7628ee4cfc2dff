'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const zlib = require('node:zlib');
const { Mailbox } = require('../src/mailbox');
const { crc32 } = require('../src/files');

const EMAIL_KEYS = ['_id', 'email_preview', 'subject', 'delivered_to', 'reply_to', 'received_from', 'received_date',
  'google_labels', 'text_data', 'user', 'cc', 'bcc', 'attachments', 'provider', 'sender_name', 'text_html', 'tags',
  'provider_email_id', 'thread_id', 'reply'];
const TEXT_KEYS = EMAIL_KEYS.filter((k) => !['google_labels', 'attachments', 'tags', 'reply'].includes(k));
const utf8 = new TextDecoder('utf-8', { fatal: true });

// A Wednesday afternoon, local time.
const NOW = new Date(2024, 4, 15, 15, 30, 0).getTime();
const mailbox = (options = {}) => new Mailbox({ seed: 7, count: 300, now: NOW, ...options });
const decode = (b64) => utf8.decode(Buffer.from(b64, 'base64'));

function checkEmailForm(m, where) {
  assert.deepEqual(Object.keys(m).sort(), [...EMAIL_KEYS].sort(), where);
  for (const k of TEXT_KEYS) assert.equal(typeof m[k], 'string', `${where}.${k}`);
  for (const k of ['google_labels', 'tags']) assert.ok(Array.isArray(m[k]) && m[k].every((t) => typeof t === 'string'), `${where}.${k}`);
  for (const k of ['text_data', 'text_html']) {
    assert.equal(Buffer.from(m[k], 'base64').toString('base64'), m[k], `${where}.${k} is canonical Base64`);
    assert.doesNotThrow(() => decode(m[k]), `${where}.${k} is UTF-8`);
  }
  assert.ok(!Number.isNaN(Date.parse(m.received_date)), `${where}.received_date`);
  for (const a of m.attachments) {
    assert.deepEqual(Object.keys(a).sort(), ['attachmentId', 'filename', 'mimeType', 'size'], where);
    assert.ok(Number.isInteger(a.size) && a.size > 0);
  }
  assert.ok(m.reply === null || typeof m.reply === 'string' || typeof m.reply === 'object', where);
}

test('every message has exactly the Email JSON form, nested replies too', () => {
  for (const m of mailbox().all()) {
    checkEmailForm(m, m._id);
    if (m.reply && typeof m.reply === 'object') checkEmailForm(m.reply, `${m._id}.reply`);
  }
});

test('the same seed gives the same mail; another seed other mail', () => {
  const a = [...mailbox().all()];
  assert.deepEqual([...mailbox().all()], a);
  const nextDay = [...mailbox({ now: NOW + 86400000 }).all()];
  assert.deepEqual(nextDay.map((m) => [m._id, m.subject, m.tags]), a.map((m) => [m._id, m.subject, m.tags]));
  const other = [...mailbox({ seed: 8 }).all()];
  assert.notDeepEqual(other.map((m) => m._id), a.map((m) => m._id));
  assert.notDeepEqual(other.map((m) => m.subject), a.map((m) => m.subject));
});

// The client's grouping: today, yesterday, a weekday for the six days before, then older.
function group(dateText, now) {
  const todayStart = new Date(now);
  todayStart.setHours(0, 0, 0, 0);
  const t = Date.parse(dateText);
  if (t > todayStart.getTime()) return 'TODAY';
  if (t > todayStart.getTime() - 86400000) return 'YESTERDAY';
  if (t <= todayStart.getTime() - 7 * 86400000) return 'OLDER';
  return `DAY-${new Date(t).getDay()}`;
}

test('dates cover today, yesterday, each day of the past week and older, never the future', () => {
  for (const now of [NOW, new Date(2024, 4, 15, 0, 0, 30).getTime(), new Date(2024, 4, 15, 23, 59, 0).getTime()]) {
    const groups = new Map();
    for (const m of new Mailbox({ seed: 3, count: 300, now }).all()) {
      assert.ok(Date.parse(m.received_date) <= now, `${m.received_date} is not in the future`);
      const g = group(m.received_date, now);
      groups.set(g, (groups.get(g) ?? 0) + 1);
    }
    const weekdays = [...groups.keys()].filter((g) => g.startsWith('DAY-'));
    assert.ok(groups.get('TODAY') > 0 && groups.get('YESTERDAY') > 0 && groups.get('OLDER') > 0, JSON.stringify([...groups]));
    assert.equal(weekdays.length, 6, 'six weekday groups besides today and yesterday');
  }
});

test('folders, states and replies are all present, even in a small mailbox', () => {
  for (const count of [40, 300]) {
    const all = [...mailbox({ count }).all()];
    const tags = new Set(all.flatMap((m) => m.tags));
    for (const t of ['INBOX', 'SENT', 'DRAFT', 'SPAM', 'TRASH', 'UNREAD', 'REPLY', 'PINNED']) assert.ok(tags.has(t), `${t} in ${count}`);
    assert.ok(all.some((m) => typeof m.reply === 'string'), 'a reply given by id');
    assert.ok(all.some((m) => m.reply && typeof m.reply === 'object'), 'a reply given as the message');
  }
});

test('replies point at an older message of the mailbox, and an embedded one matches it', () => {
  const box = mailbox();
  for (const m of box.all()) {
    if (m.reply === null) {
      assert.ok(!m.tags.includes('REPLY'), m._id);
      continue;
    }
    assert.ok(m.tags.includes('REPLY'), m._id);
    const id = typeof m.reply === 'string' ? m.reply : m.reply._id;
    const original = box.get(id);
    assert.ok(original, `${m._id} answers ${id}, which exists`);
    assert.ok(Date.parse(original.received_date) < Date.parse(m.received_date));
    assert.equal(m.thread_id, original.thread_id);
    assert.match(m.subject, /^Re: /);
    if (typeof m.reply === 'object') {
      const { reply: nestedReply, ...rest } = m.reply;
      const { reply: originalReply, ...expected } = original;
      assert.deepEqual(rest, expected);
      assert.equal(nestedReply, originalReply === null ? null : typeof originalReply === 'string' ? originalReply : originalReply._id);
    }
  }
});

test('bodies carry markup, both kinds of links, blank-line runs, other scripts, and HTML', () => {
  const texts = [...mailbox().all()].map((m) => decode(m.text_data));
  const html = [...mailbox().all()].map((m) => decode(m.text_html)).filter(Boolean);
  const has = (re) => texts.some((t) => re.test(t));
  assert.ok(has(/<\/?[a-z]+[^>]*>/), 'tags');
  assert.ok(has(/<[^>@\s]+@[^>\s]+>/), 'address in angle brackets');
  assert.ok(has(/https?:\/\/\S+/), 'link with a scheme');
  assert.ok(has(/(^|\s)www\.\S+/i), 'link without a scheme');
  assert.ok(has(/HTTPS:\/\/|WWW\./), 'link in capitals');
  assert.ok(has(/\n[ \t]*\n[ \t]+\n/), 'blank-line run with spaces');
  assert.ok(has(/[\u00c0-\u024f]/) && has(/[\u3040-\u30ff\u4e00-\u9fff]/) && has(/[\u0400-\u04ff]/) && has(/\p{Extended_Pictographic}/u), 'non-ASCII');
  assert.ok(html.length > texts.length / 2 && html.every((h) => h.startsWith('<!DOCTYPE html>')));
  for (const m of mailbox().all()) assert.ok(m.email_preview.length <= 120 && !/[<>\n]/.test(m.email_preview.replace(/<[^>]*@[^>]*>/g, '')), m.email_preview);
});

// --- Attachment files are real files of their type --------------------------------------------------

function zipEntries(buf) {
  const entries = new Map();
  let at = 0;
  while (buf.readUInt32LE(at) === 0x04034b50) {
    const method = buf.readUInt16LE(at + 8);
    const crc = buf.readUInt32LE(at + 14);
    const packed = buf.readUInt32LE(at + 18);
    const size = buf.readUInt32LE(at + 22);
    const nameLength = buf.readUInt16LE(at + 26);
    const extra = buf.readUInt16LE(at + 28);
    const name = buf.toString('utf8', at + 30, at + 30 + nameLength);
    const start = at + 30 + nameLength + extra;
    const raw = buf.subarray(start, start + packed);
    const data = method === 8 ? zlib.inflateRawSync(raw) : raw;
    assert.equal(data.length, size, name);
    assert.equal(crc32(data), crc, `crc of ${name}`);
    entries.set(name, data.toString('utf8'));
    at = start + packed;
  }
  assert.equal(buf.readUInt32LE(at), 0x02014b50, 'central directory follows the entries');
  const end = buf.lastIndexOf(Buffer.from([0x50, 0x4b, 0x05, 0x06]));
  assert.equal(buf.readUInt16LE(end + 10), entries.size);
  assert.equal(buf.readUInt32LE(end + 16), at, 'central directory offset');
  return entries;
}

function checkPng(buf) {
  assert.deepEqual([...buf.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  let at = 8;
  const chunks = {};
  while (at < buf.length) {
    const length = buf.readUInt32BE(at);
    const type = buf.toString('latin1', at + 4, at + 8);
    assert.equal(crc32(buf.subarray(at + 4, at + 8 + length)), buf.readUInt32BE(at + 8 + length), `crc of ${type}`);
    chunks[type] = buf.subarray(at + 8, at + 8 + length);
    at += 12 + length;
  }
  const width = chunks.IHDR.readUInt32BE(0);
  const height = chunks.IHDR.readUInt32BE(4);
  assert.equal(zlib.inflateSync(chunks.IDAT).length, (width * 3 + 1) * height);
  assert.ok(chunks.IEND);
}

function checkPdf(buf) {
  const text = buf.toString('latin1');
  assert.ok(text.startsWith('%PDF-1.'));
  assert.ok(text.endsWith('%%EOF\n'));
  const startxref = Number(/startxref\n(\d+)\n%%EOF\n$/.exec(text)[1]);
  assert.ok(text.startsWith('xref', startxref));
  const offsets = [...text.slice(startxref).matchAll(/^(\d{10}) 00000 n $/gm)].map((x) => Number(x[1]));
  offsets.forEach((o, i) => assert.ok(text.startsWith(`${i + 1} 0 obj`, o), `object ${i + 1} at its xref offset`));
  for (const [, length, body] of text.matchAll(/\/Length (\d+)[^>]*>>\nstream\n([\s\S]*?)\nendstream/g)) assert.equal(body.length, Number(length));
}

const MAIN_PART = {
  'application/vnd.openxmlformats-officedocument.wordprocessingml.document': 'word/document.xml',
  'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet': 'xl/worksheets/sheet1.xml',
  'application/vnd.openxmlformats-officedocument.presentationml.presentation': 'ppt/slides/slide1.xml',
};

test('attachments of every kind are real files whose size is the listed size', () => {
  const box = mailbox({ count: 600 });
  const types = new Set();
  for (const m of box.all()) {
    for (const a of m.attachments) {
      const data = box.attachment(m._id, a.attachmentId);
      assert.equal(data.length, a.size, a.filename);
      types.add(a.mimeType);
      if (a.mimeType === 'application/pdf') checkPdf(data);
      else if (a.mimeType === 'image/png') checkPng(data);
      else if (a.mimeType === 'text/calendar') assert.match(data.toString('utf8'), /^BEGIN:VCALENDAR\r\n[\s\S]*END:VCALENDAR\r\n$/);
      else {
        const entries = zipEntries(data);
        if (MAIN_PART[a.mimeType]) {
          assert.ok(entries.has('[Content_Types].xml') && entries.has(MAIN_PART[a.mimeType]), a.filename);
          assert.ok(entries.get('[Content_Types].xml').includes(`/${MAIN_PART[a.mimeType].replace('worksheets/sheet1', 'workbook').replace('slides/slide1', 'presentation')}`));
        }
      }
    }
  }
  for (const t of ['application/pdf', 'image/png', 'text/calendar', 'application/zip', ...Object.keys(MAIN_PART)]) assert.ok(types.has(t), t);
  assert.equal(box.attachment([...box.all()][0]._id, 'no-such-attachment'), null);
});

// --- Size and changes -------------------------------------------------------------------------------

test('a mailbox of 100,000 messages: unique ids, each one found again by its id', () => {
  const box = new Mailbox({ seed: 11, count: 100000, now: NOW });
  const ids = new Set();
  for (const m of box.all()) ids.add(m._id);
  assert.equal(ids.size, 100000);
  assert.equal(box.size, 100000);
  for (const i of [0, 1, 49999, 99999]) assert.equal(box.get(box.gen.idOf(i))._id, box.gen.idOf(i));
  assert.equal(box.get('0'.repeat(24)), null);
  assert.equal(box.get(box.gen.idOf(5).replace(/.$/, (c) => (c === '0' ? '1' : '0'))), null);
});

test('changes, deletions and new messages stay apart from the generated mail', () => {
  const box = mailbox({ count: 30 });
  const pristine = mailbox({ count: 30 });
  const [first, second] = box.all();
  box.update(first._id, (m) => { m.tags = ['TRASH']; });
  assert.deepEqual(box.get(first._id).tags, ['TRASH']);
  assert.notDeepEqual(pristine.get(first._id).tags, ['TRASH']);
  assert.equal(box.remove(second._id), true);
  assert.equal(box.get(second._id), null);
  assert.equal(box.remove(second._id), false);
  assert.equal(box.update(second._id, () => {}), null);
  const a = box.addFresh();
  const b = box.addFresh({ account: 'someone@gmail.com', unread: false });
  assert.notEqual(a._id, b._id);
  assert.deepEqual(a.tags.slice(0, 2), ['UNREAD', 'INBOX']);
  assert.equal(b.delivered_to, 'someone@gmail.com');
  assert.ok(!b.tags.includes('UNREAD'));
  assert.ok(Math.abs(Date.parse(a.received_date) - Date.now()) < 60000);
  checkEmailForm(a, 'fresh');
  const ids = [...box.all()].map((m) => m._id);
  assert.equal(ids.length, 31);
  assert.equal(box.size, 31);
  assert.deepEqual(ids.slice(-2), [a._id, b._id]);
  assert.ok(!ids.includes(second._id));
  for (const att of a.attachments) assert.equal(box.attachment(a._id, att.attachmentId).length, att.size);
});
