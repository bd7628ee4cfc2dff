'use strict';
// The mail API the client calls: every request is recorded (for the control API), may be delayed or
// failed on purpose by a fault rule, and must carry a valid session token in the "auth_token" cookie.

const crypto = require('node:crypto');
const express = require('express');

const INVALID = { message: 'Invalid Credentials' };
const NOT_FOUND = { message: 'Email not found' };
const MAX_ATTACHMENT_BYTES = 25 * 1024 * 1024;
const BASE64_RE = /^(?:[A-Za-z0-9+/]{4})*(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?$/;
const { isEmailAddress, splitAddressList } = require('./addresses');

function readCookie(header, name) {
  for (const part of String(header ?? '').split(';')) {
    const eq = part.indexOf('=');
    if (eq > 0 && part.slice(0, eq).trim() === name) {
      const value = part.slice(eq + 1).trim();
      try { return decodeURIComponent(value); } catch { return value; }
    }
  }
  return null;
}

// The request's headers as logged: the session token is masked, every other cookie name stays, so
// that a test can see how many cookies a request carried without the log holding a credential.
function maskedHeaders(headers) {
  const out = { ...headers };
  if (out.cookie !== undefined) {
    out.cookie = String(out.cookie).split(';').map((part) => {
      const eq = part.indexOf('=');
      return eq < 0 ? part.trim() : `${part.slice(0, eq).trim()}=***`;
    }).join('; ');
  }
  for (const name of ['auth_token', 'authorization']) if (out[name] !== undefined) out[name] = '***';
  return out;
}

function recorder(state) {
  return (req, res, next) => {
    const entry = { seq: 0, time: new Date().toISOString(), method: req.method, path: req.path, url: req.originalUrl, query: { ...req.query }, headers: maskedHeaders(req.headers), token: 'missing', status: 0, body: null };
    const done = () => {
      if (entry.seq) return;
      entry.status = res.writableFinished ? res.statusCode : 0; // 0: the connection was dropped
      entry.token = req.tokenCheck ?? (readCookie(req.headers.cookie, 'auth_token') === null ? 'missing' : 'unchecked');
      entry.body = req._body ? req.body : null; // set by the JSON parser when a body was read
      state.record(entry);
    };
    res.on('finish', done);
    res.on('close', done);
    next();
  };
}

function pathMatches(pattern, path) {
  if (pattern === undefined || pattern === '*') return true;
  return pattern.endsWith('*') ? path.startsWith(pattern.slice(0, -1)) : path === pattern;
}

function faults(state) {
  return async (req, res, next) => {
    const rule = state.faults.find((f) => (!f.method || f.method.toUpperCase() === req.method) && pathMatches(f.path, req.path));
    if (!rule) return next();
    if (rule.times !== undefined && --rule.times <= 0) state.faults.splice(state.faults.indexOf(rule), 1);
    if (rule.delayMs) await new Promise((resolve) => setTimeout(resolve, rule.delayMs));
    if (rule.drop) return void req.socket.destroy(); // the connection ends without an answer
    for (const [name, value] of Object.entries(rule.headers ?? {})) res.append(name, value);
    if (rule.status && rule.rawBody !== undefined) {
      return res.status(rule.status).type(rule.contentType ?? 'text/plain; charset=utf-8').send(rule.rawBody);
    }
    if (rule.status) return res.status(rule.status).json(rule.body === undefined ? { message: 'Injected failure' } : rule.body);
    return next();
  };
}

function authenticate(state) {
  return (req, res, next) => {
    const check = state.tokens.verify(readCookie(req.headers.cookie, 'auth_token'));
    req.tokenCheck = check.ok ? 'valid' : check.reason;
    if (!check.ok) return res.status(401).json(INVALID);
    req.session = check.payload;
    if (state.settings.rotate) {
      res.set('auth_token', state.tokens.mint(check.payload.user));
      if (state.settings.rotateRevokes) state.tokens.revoke(check.payload.jti);
    }
    return next();
  };
}

// --- Request bodies --------------------------------------------------------------------------------

const TEXT_KEYS = ['to', 'cc', 'bcc', 'subject', 'message', 'email_provider', 'send_from'];

function badAddress(list) {
  for (const address of splitAddressList(String(list ?? ''))) {
    if (!isEmailAddress(address)) return address;
  }
  return null;
}

// Returns an error text, or null when `body` is a valid send (draft = false) or draft (draft = true) body.
function checkBody(body, { draft, accounts }) {
  if (typeof body !== 'object' || body === null || Array.isArray(body)) return 'Request body must be a JSON object';
  for (const key of TEXT_KEYS) {
    const v = body[key];
    if (v !== undefined && v !== null && typeof v !== 'string') return `"${key}" must be a string`;
  }
  if (!draft) {
    for (const key of ['message', 'email_provider', 'send_from']) {
      if (typeof body[key] !== 'string') return `"${key}" is required`;
    }
    if (![body.to, body.cc, body.bcc].some((v) => typeof v === 'string' && v.trim() !== '')) {
      return 'At least one recipient is required in "to", "cc" or "bcc"';
    }
    if (body.email_provider !== 'GMAIL') return `Unsupported email provider "${body.email_provider}"`;
    if (!accounts.includes(body.send_from)) return `"${body.send_from}" is not an account linked to this user`;
  }
  for (const key of ['to', 'cc', 'bcc']) {
    const bad = badAddress(body[key]);
    if (bad) return `Invalid address in "${key}": ${bad}`;
  }
  const list = body.attachments ?? [];
  if (!Array.isArray(list)) return '"attachments" must be an array';
  let total = 0;
  for (const [k, a] of list.entries()) {
    if (typeof a !== 'object' || a === null || Array.isArray(a)) return `attachments[${k}] must be an object`;
    if (typeof a.name !== 'string' || a.name === '') return `attachments[${k}].name must be a non-empty string`;
    if (typeof a.mimeType !== 'string') return `attachments[${k}].mimeType must be a string`;
    if (typeof a.base64Data !== 'string' || !BASE64_RE.test(a.base64Data)) return `attachments[${k}].base64Data must be standard Base64`;
    total += Buffer.byteLength(a.base64Data, 'base64');
  }
  if (total > MAX_ATTACHMENT_BYTES) return 'Attachments exceed 25 MB in total';
  return null;
}

const b64 = (s) => Buffer.from(s ?? '', 'utf8').toString('base64');
const escapeHtml = (s) => s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');

// The stored form of a message the client sent, replied or saved as a draft.
function composed(body, session, { tags, original, userId }) {
  const id = crypto.randomBytes(12).toString('hex');
  const message = body.message ?? '';
  const files = [];
  const attachments = (body.attachments ?? []).map((a, k) => {
    const data = Buffer.from(a.base64Data, 'base64');
    files.push(data);
    return { filename: a.name, mimeType: a.mimeType, attachmentId: `ANGjdJup${id}${k}`, size: data.length };
  });
  const from = body.send_from ?? session.user.google_information?.[0]?.email ?? '';
  const email = {
    _id: id,
    email_preview: message.replace(/<[^>]*>/g, '').replace(/\s+/g, ' ').trim().slice(0, 120),
    subject: body.subject ?? '',
    delivered_to: body.to ?? '',
    reply_to: from,
    received_from: from,
    received_date: new Date().toISOString(),
    google_labels: tags.filter((t) => t === 'SENT' || t === 'DRAFT'),
    text_data: b64(message),
    user: userId,
    cc: body.cc ?? '',
    bcc: body.bcc ?? '',
    attachments,
    provider: 'GMAIL',
    sender_name: `${session.user.first_name ?? ''} ${session.user.last_name ?? ''}`.trim(),
    text_html: b64(`<div dir="ltr">${escapeHtml(message).replace(/\n/g, '<br>')}</div>`),
    tags,
    provider_email_id: crypto.randomBytes(8).toString('hex'),
    thread_id: original?.thread_id ?? crypto.randomBytes(8).toString('hex'),
    reply: original ? original._id : null,
  };
  return { email, files };
}

// --- Routes ----------------------------------------------------------------------------------------

// Paths are matched exactly: case-sensitive, and "/email/send/" is not "/email/send". With
// `refuseAll` the router only logs and answers 404 (the API then lives under a prefix).
function mailRouter(state, live, { refuseAll = false } = {}) {
  const router = express.Router({ caseSensitive: true, strict: true });
  router.use(recorder(state));
  if (refuseAll) {
    router.use((req, res) => res.status(404).json({ message: `Cannot ${req.method} ${req.path}` }));
    return router;
  }
  router.use(express.json({ limit: '40mb' }));
  router.use(faults(state));
  router.use('/email', authenticate(state));

  const accountsOf = (req) => (req.session.user.google_information ?? []).map((g) => g?.email);
  const found = (req, res) => {
    const email = state.mailbox.get(req.params.id);
    if (!email) res.status(404).json(NOT_FOUND);
    return email;
  };
  const create = (req, res, { draft, tags, original }) => {
    const error = checkBody(req.body, { draft, accounts: accountsOf(req) });
    if (error) return res.status(400).json({ message: error });
    const { email, files } = composed(req.body, req.session, { tags, original, userId: state.mailbox.gen.userId });
    state.mailbox.add(email, files);
    res.status(201).json(email);
    // The provider reports the sent message as new mail, as a push of the account's history would.
    if (state.settings.echoSent && !draft && live) live.emit('/email', 'new-gmail-emails', [structuredClone(email)]);
    return undefined;
  };
  const retag = (change) => (req, res) => {
    if (!found(req, res)) return;
    const email = state.mailbox.update(req.params.id, change);
    res.json({ tags: email.tags });
  };

  router.post('/email/send', (req, res) => create(req, res, { draft: false, tags: ['SENT'] }));
  router.post('/email/draft/create', (req, res) => create(req, res, { draft: true, tags: ['DRAFT'] }));
  router.post('/email/:id/reply', (req, res) => {
    const original = found(req, res);
    if (original) create(req, res, { draft: false, tags: ['SENT', 'REPLY'], original });
  });

  router.get('/email/download/email/:id/attachments', (req, res) => {
    const email = found(req, res);
    if (!email) return;
    res.json((email.attachments ?? []).map((a) => {
      const data = state.mailbox.attachment(email._id, a.attachmentId) ?? Buffer.alloc(0);
      return { size: data.length, data: data.toString('base64') };
    }));
  });
  router.get('/email/download/email/:id/attachment/:attachmentId', (req, res) => {
    if (!found(req, res)) return;
    const data = state.mailbox.attachment(req.params.id, req.params.attachmentId);
    if (!data) return res.status(404).json({ message: 'Attachment not found' });
    return res.json({ size: data.length, data: data.toString('base64') });
  });

  router.put('/email/pin/:id', retag((m) => { m.tags = m.tags ?? []; if (!m.tags.includes('PINNED')) m.tags.push('PINNED'); }));
  router.put('/email/unpin/:id', retag((m) => { m.tags = (m.tags ?? []).filter((t) => t !== 'PINNED'); }));
  router.put('/email/trash/:id', retag((m) => { m.tags = ['TRASH']; m.google_labels = ['TRASH']; }));
  router.put('/email/move/inbox/:id', retag((m) => { m.tags = ['INBOX']; m.google_labels = ['INBOX']; }));
  router.put('/email/:id/remove-tag', (req, res) => {
    const tag = req.body?.tag;
    if (!found(req, res)) return;
    if (typeof tag !== 'string' || tag === '') return res.status(400).json({ message: '"tag" must be a non-empty string' });
    const email = state.mailbox.update(req.params.id, (m) => {
      m.tags = (m.tags ?? []).filter((t) => t !== tag);
      m.google_labels = (m.google_labels ?? []).filter((t) => t !== tag);
    });
    return res.json({ tags: email.tags });
  });
  router.delete('/email/delete/:id', (req, res) => {
    if (!found(req, res)) return;
    state.mailbox.remove(req.params.id);
    res.json({ message: 'Email deleted' });
  });
  router.get('/email/:id', (req, res) => {
    const email = found(req, res);
    if (email) res.json(email);
  });

  router.use((req, res) => res.status(404).json({ message: `Cannot ${req.method} ${req.path}` }));
  return router;
}

// Turns body-parser failures and anything unexpected into JSON answers.
function jsonErrors(err, req, res, next) {
  if (res.headersSent) return next(err);
  if (err.type === 'entity.parse.failed') return res.status(400).json({ message: 'Malformed JSON body' });
  if (err.type === 'entity.too.large') return res.status(413).json({ message: 'Request body too large' });
  if (err.status && err.status < 500) return res.status(err.status).json({ message: err.message });
  console.error(err);
  return res.status(500).json({ message: 'Internal server error' });
}

module.exports = { mailRouter, jsonErrors, checkBody, readCookie, maskedHeaders };
