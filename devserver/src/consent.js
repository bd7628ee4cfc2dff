'use strict';
// The end of Google's consent screen: Google sends the browser back to the redirect address with a
// "code" and the "state" the client put into the consent URL. The state is a JSON object {action, jwt}:
// "login" ends a sign-in with "user-ready" {token}; "email" links another account to the session named
// by its jwt (checked: signature, expiry, revocation) and answers with "imported-emails" and then
// "update-user-credentials". What cannot be completed ends with "user-ready" {} for a sign-in and with
// "error" {message} for an import or an unreadable state.

const express = require('express');
const { withGoogleAccount } = require('./mailbox');

const isObject = (v) => typeof v === 'object' && v !== null && !Array.isArray(v);

// The state text out of a whole consent URL, or the text itself.
function stateText(value) {
  if (typeof value !== 'string') return null;
  if (/^https?:\/\//i.test(value)) {
    try {
      return new URL(value).searchParams.get('state');
    } catch {
      return null;
    }
  }
  return value;
}

// {action, jwt} or {error}.
function readState(value) {
  const text = stateText(value);
  if (text === null || text === '') return { error: 'Missing state' };
  let parsed;
  try {
    parsed = JSON.parse(text);
  } catch {
    return { error: 'Invalid state' };
  }
  if (!isObject(parsed) || typeof parsed.action !== 'string') return { error: 'Invalid state' };
  if (parsed.jwt !== undefined && typeof parsed.jwt !== 'string') return { error: 'Invalid state' };
  return { action: parsed.action, jwt: parsed.jwt ?? '' };
}

// Links `account` to the user, adds `count` new messages and sends them as "imported-emails" (in events
// of `chunk` messages, `intervalMs` apart), then the renewed session as "update-user-credentials".
function importAccount(state, live, { count = 25, account, credentials = true, chunk = 0, intervalMs = 0 } = {}) {
  const n = state.user.google_information.length;
  const address = account ?? `dana.import${n}@gmail.com`;
  state.user = withGoogleAccount(state.user, state.mailbox.seed, address);
  const now = Date.now();
  const emails = Array.from({ length: count }, (_, k) => state.mailbox.addFresh({
    account: address, date: now - k * 5.5 * 3600 * 1000, unread: k % 3 === 0, replyTo: -1,
  }));
  const token = credentials ? state.tokens.mint(state.user) : null;
  const size = chunk > 0 ? chunk : Math.max(emails.length, 1);
  const batches = [];
  for (let k = 0; k < emails.length; k += size) batches.push(emails.slice(k, k + size));
  if (batches.length === 0) batches.push([]);
  let delivered = 0;
  const send = (k) => {
    const reached = live.emit('/', 'imported-emails', { emails: batches[k] });
    if (k === 0) delivered = reached;
    if (k + 1 < batches.length) {
      setTimeout(() => send(k + 1), intervalMs).unref();
    } else if (token) {
      live.emit('/', 'update-user-credentials', token);
    }
  };
  send(0);
  return { delivered, account: address, ids: emails.map((e) => e._id), token, events: batches.length };
}

// Completes the flow named by `stateValue`; returns {status, outcome, ...}.
function complete(state, live, stateValue, { importOptions = {}, error } = {}) {
  const read = readState(stateValue);
  if (read.error) {
    live.emit('/', 'error', { message: read.error });
    return { status: 400, outcome: 'error', message: read.error };
  }
  if (read.action === 'login') {
    if (error) {
      live.emit('/', 'user-ready', {});
      return { status: 200, outcome: 'user-ready', token: null, message: error };
    }
    const token = state.tokens.mint(state.user);
    return { status: 200, outcome: 'user-ready', token, delivered: live.emit('/', 'user-ready', { token }) };
  }
  if (read.action === 'email') {
    const check = state.tokens.verify(read.jwt);
    const message = error ?? (check.ok ? null : 'Invalid Credentials');
    if (message) {
      live.emit('/', 'error', { message });
      return { status: check.ok ? 200 : 401, outcome: 'error', message, reason: check.ok ? undefined : check.reason };
    }
    return { status: 200, outcome: 'imported-emails', ...importAccount(state, live, importOptions) };
  }
  const message = `Unknown action "${read.action}"`;
  live.emit('/', 'error', { message });
  return { status: 400, outcome: 'error', message };
}

const page = (title, text) => `<!DOCTYPE html>\n<html><head><meta charset="utf-8"><title>${title}</title></head>` +
  `<body><h1>${title}</h1><p>${text}</p></body></html>\n`;

// GET /auth/google/callback?code=...&state=... (or ?error=access_denied&state=...), where the consent
// screen sends the browser back.
function consentRouter(state, live) {
  const router = express.Router({ caseSensitive: true, strict: true });
  router.get('/google/callback', (req, res) => {
    const { code, error } = req.query;
    let refusal;
    if (typeof error === 'string' && error !== '') refusal = error === 'access_denied' ? 'Access denied' : error;
    else if (typeof code !== 'string' || code === '') refusal = 'Missing authorisation code';
    const result = complete(state, live, req.query.state, { error: refusal });
    const ok = result.outcome !== 'error' && !refusal;
    res.status(result.status).type('html').send(ok
      ? page('Done', 'You can close this window and return to Tovira.')
      : page('Sign-in not completed', (result.message ?? refusal).replace(/[<>&"]/g, '')));
  });
  return router;
}

module.exports = { consentRouter, complete, importAccount, readState };
