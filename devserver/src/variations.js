'use strict';
// The shapes a real backend may give a message besides the tidiest one: bodies in another Base64 form,
// dates in other ISO 8601 forms, nulls, missing and extra keys, odd tags, dangling and deep replies,
// long provider ids, large HTML bodies. Each message's variation is a pure function of its id, so the
// same message always looks the same, whichever way it is asked for.

const { hash32, rng } = require('./rng');

const ENCODINGS = ['url-safe', 'unpadded', 'url-safe-unpadded', 'wrapped'];
const DATE_FORMS = ['z', 'offset', 'compact-offset', 'no-marker', 'micro', 'future'];

// Keys a message may carry as null or leave out; the sender, the date, the subject and the bodies stay.
const OPTIONAL_KEYS = ['email_preview', 'delivered_to', 'reply_to', 'google_labels', 'user', 'cc', 'bcc', 'provider',
  'sender_name', 'provider_email_id', 'thread_id', 'text_html'];
const FOLDERS = ['INBOX', 'SENT', 'DRAFT', 'SPAM', 'TRASH'];
const UNKNOWN_TAGS = ['STARRED', 'CATEGORY_SOCIAL', 'Label_4820193856', 'IMPORTANT'];

const DEFAULT_VARIATIONS = {
  encodings: 0, // share of messages whose bodies use another Base64 form
  dates: 0, // share of messages whose date uses another form (a few of them in the future)
  noise: false, // shape noise on about half of the messages
  htmlBytes: 0, // when > 0, a share of messages get an HTML body of about this many bytes
  htmlShare: 0.1,
};

// Base64 of `text` in the given form.
function encodeBody(text, form) {
  const standard = Buffer.from(text, 'utf8').toString('base64');
  switch (form) {
    case 'url-safe': return standard.replace(/\+/g, '-').replace(/\//g, '_');
    case 'unpadded': return standard.replace(/=+$/, '');
    case 'url-safe-unpadded': return Buffer.from(text, 'utf8').toString('base64url');
    case 'wrapped': return standard.replace(/.{1,76}/g, '$&\r\n');
    default: return standard;
  }
}

const pad = (n, width = 2) => String(n).padStart(width, '0');

// The instant `ms` in the given ISO 8601 form. "no-marker" writes the UTC clock time without a zone, as
// backends that store naive UTC times do; "future" moves the message a few hours ahead.
function formatDate(ms, form, r = Math.random) {
  const d = new Date(ms);
  const clock = (x) => `${x.getUTCFullYear()}-${pad(x.getUTCMonth() + 1)}-${pad(x.getUTCDate())}T${pad(x.getUTCHours())}:${pad(x.getUTCMinutes())}:${pad(x.getUTCSeconds())}`;
  switch (form) {
    case 'z': return `${clock(d)}Z`;
    case 'offset': return `${clock(new Date(ms + 2 * 3600 * 1000))}.${pad(d.getUTCMilliseconds(), 3)}+02:00`;
    case 'compact-offset': return `${clock(d)}+0000`;
    case 'no-marker': return `${clock(d)}.${pad(d.getUTCMilliseconds(), 3)}`;
    case 'micro': return `${clock(d)}.${pad(d.getUTCMilliseconds(), 3)}${pad(Math.floor(r() * 1000), 3)}Z`;
    case 'future': return new Date(ms + (2 + Math.floor(r() * 20)) * 3600 * 1000).toISOString();
    default: return d.toISOString();
  }
}

// A body of HTML of about `bytes` bytes, built from `paragraphs`.
function largeHtml(paragraphs, bytes) {
  const escape = (s) => s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
  const rows = paragraphs.map((p) => `<tr><td style="padding:4px 8px;border-bottom:1px solid #ddd">${escape(p)}</td></tr>`);
  const head = '<!DOCTYPE html>\n<html><head><meta charset="utf-8"></head><body><table style="width:100%">\n';
  const tail = '</table></body></html>';
  const parts = [head];
  let size = Buffer.byteLength(head) + tail.length;
  for (let k = 0; size < bytes; k++) {
    const row = `${rows[k % rows.length]}\n`;
    parts.push(row);
    size += Buffer.byteLength(row);
  }
  parts.push(tail);
  return parts.join('');
}

// A provider-style id: long, URL-safe Base64 with its padding, as some mail services hand them out.
function providerId(r) {
  const alphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_';
  return `AAMkAG${Array.from({ length: 140 }, () => alphabet[r.int(64)]).join('')}AAA=`;
}

// Applies the variations to `email` (in place) and returns it. `lookup(k)` gives another message of the
// mailbox (for deep replies), `dangling()` an id that names no message; `fresh` marks new or imported
// mail, whose id may be given the provider's long form.
function vary(email, v, { lookup, dangling, fresh = false, html } = {}) {
  const r = rng(hash32('vary', email._id));
  if (v.encodings > 0 && r() < v.encodings) {
    const form = ENCODINGS[r.int(ENCODINGS.length)];
    for (const key of ['text_data', 'text_html']) {
      if (typeof email[key] === 'string' && email[key] !== '') {
        email[key] = encodeBody(Buffer.from(email[key], 'base64').toString('utf8'), form);
      }
    }
  }
  if (v.htmlBytes > 0 && html && r() < v.htmlShare) email.text_html = encodeBody(largeHtml(html, v.htmlBytes), 'standard');
  if (v.dates > 0 && r() < v.dates) {
    const form = DATE_FORMS[r.int(DATE_FORMS.length)];
    email.received_date = formatDate(Date.parse(email.received_date), form === 'future' && !r.chance(0.3) ? 'z' : form, r);
  }
  if (v.noise && r() < 0.5) noise(email, r, { lookup, dangling, fresh });
  return email;
}

function noise(email, r, { lookup, dangling, fresh }) {
  const quirks = ['null', 'missing', 'extra', 'empty-tags', 'two-folders', 'unknown-tags', 'dangling-reply', 'nested-reply'];
  const chosen = new Set([quirks[r.int(quirks.length)], quirks[r.int(quirks.length)]]);
  if (chosen.has('null')) for (const key of OPTIONAL_KEYS) if (r.chance(0.3)) email[key] = null;
  if (chosen.has('missing')) for (const key of OPTIONAL_KEYS) if (r.chance(0.3)) delete email[key];
  if (chosen.has('null') && (email.attachments ?? []).length === 0) email.attachments = r.chance(0.5) ? null : undefined;
  if (email.attachments === undefined) delete email.attachments;
  if (chosen.has('extra')) {
    email.history_id = String(1e9 + r.int(1e9));
    email.size_estimate = 2000 + r.int(80000);
    email.internal_date = Date.parse(email.received_date) || 0;
    email.label_ids = ['CATEGORY_PERSONAL'];
    email.payload = { mimeType: 'multipart/alternative', headers: [{ name: 'X-Mailer', value: 'devserver' }], parts: [] };
    email.is_read = !(email.tags ?? []).includes('UNREAD');
  }
  if (chosen.has('empty-tags')) email.tags = [];
  else if (chosen.has('two-folders')) {
    const own = FOLDERS.find((f) => email.tags.includes(f));
    email.tags.push(FOLDERS.filter((f) => f !== own)[r.int(FOLDERS.length - 1)]);
  }
  if (chosen.has('unknown-tags') && Array.isArray(email.tags)) email.tags.push(UNKNOWN_TAGS[r.int(UNKNOWN_TAGS.length)]);
  if (chosen.has('dangling-reply') && dangling) {
    email.reply = dangling(r);
    if (Array.isArray(email.tags) && !email.tags.includes('REPLY')) email.tags.push('REPLY');
  } else if (chosen.has('nested-reply') && lookup) {
    const middle = lookup(r);
    const deepest = lookup(r);
    if (middle && deepest) {
      middle.reply = deepest;
      email.reply = middle;
    }
  }
  if (fresh && r.chance(0.5)) email._id = providerId(r);
  return email;
}

module.exports = { vary, encodeBody, formatDate, largeHtml, providerId, ENCODINGS, DATE_FORMS, DEFAULT_VARIATIONS, OPTIONAL_KEYS };
