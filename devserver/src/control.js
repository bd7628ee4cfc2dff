'use strict';
// The control API under /__control/: what the demo and the tests use to play the backend's part (a
// finished sign-in, new mail, an account import, errors, refused connections, expired tokens) and to
// look at what the client did. It answers only requests that come from a loopback address.

const express = require('express');
const { isLoopbackHost } = require('./tokens');
const { withGoogleAccount } = require('./mailbox');
const { NAMESPACES } = require('./live');

class BadRequest extends Error {
  constructor(message) {
    super(message);
    this.status = 400;
  }
}

const isObject = (v) => typeof v === 'object' && v !== null && !Array.isArray(v);

function int(value, name, { min, max, fallback }) {
  if (value === undefined || value === null) return fallback;
  if (!Number.isInteger(value) || value < min || value > max) throw new BadRequest(`"${name}" must be an integer from ${min} to ${max}`);
  return value;
}

function flag(value, name) {
  if (typeof value !== 'boolean') throw new BadRequest(`"${name}" must be true or false`);
  return value;
}

function namespaceList(value) {
  if (value === undefined || value === null) return NAMESPACES;
  if (!NAMESPACES.includes(value)) throw new BadRequest(`"namespace" must be one of ${NAMESPACES.join(', ')}`);
  return [value];
}

// Resolves when `res` can take more data, or has closed.
function drained(res) {
  return new Promise((resolve) => {
    const done = () => {
      res.off('drain', done);
      res.off('close', done);
      resolve();
    };
    res.on('drain', done);
    res.on('close', done);
  });
}

function loopbackOnly(req, res, next) {
  if (isLoopbackHost(req.socket?.remoteAddress ?? '')) return next();
  return res.status(403).json({ message: 'The control API answers loopback clients only' });
}

function controlRouter(state, live) {
  const router = express.Router();
  router.use(loopbackOnly);
  router.use(express.json({ limit: '40mb' }));
  router.use((req, res, next) => {
    if (req.method === 'POST' && !isObject(req.body)) return res.status(400).json({ message: 'Request body must be a JSON object' });
    return next();
  });

  // A session token for the demo user; "expiresIn" in seconds (negative: already expired); "payload"
  // signs exactly the given payload instead.
  router.post('/token', (req, res) => {
    const { expiresIn, payload } = req.body;
    if (payload !== undefined) {
      if (!isObject(payload)) throw new BadRequest('"payload" must be an object');
      return res.json({ token: state.tokens.sign(payload) });
    }
    if (expiresIn !== undefined && !Number.isInteger(expiresIn)) throw new BadRequest('"expiresIn" must be an integer (seconds)');
    const token = state.tokens.mint(state.user, { expiresIn });
    return res.json({ token });
  });

  // Ends a pending sign-in: "user-ready" with a fresh token, the given token, or none at all.
  router.post('/sign-in', (req, res) => {
    const { token = true, fail = false } = req.body;
    if (typeof token !== 'boolean' && typeof token !== 'string') throw new BadRequest('"token" must be true, false or a token string');
    flag(fail, 'fail');
    let payload;
    if (fail || token === false) payload = {};
    else payload = { token: token === true ? state.tokens.mint(state.user) : token };
    res.json({ delivered: live.emit('/', 'user-ready', payload), payload });
  });

  // New mail on "/email": "count" generated messages, or the given "emails" exactly as they are.
  router.post('/new-mail', (req, res) => {
    const { emails } = req.body;
    let batch;
    if (emails !== undefined) {
      if (!Array.isArray(emails)) throw new BadRequest('"emails" must be an array');
      batch = emails;
      for (const e of emails) if (isObject(e) && typeof e._id === 'string') state.mailbox.add(e);
    } else {
      const count = int(req.body.count, 'count', { min: 1, max: 1000, fallback: 1 });
      batch = Array.from({ length: count }, () => state.mailbox.addFresh());
    }
    res.json({ delivered: live.emit('/email', 'new-gmail-emails', batch), ids: batch.map((e) => e?._id) });
  });

  // An account import: a further Google account joins the user, its mail goes out as "imported-emails"
  // and the session as "update-user-credentials" (unless "credentials" is false).
  router.post('/import', (req, res) => {
    const count = int(req.body.count, 'count', { min: 0, max: 5000, fallback: 25 });
    const n = state.user.google_information.length;
    const account = req.body.account ?? `dana.import${n}@gmail.com`;
    if (typeof account !== 'string' || !/^[^\s@]+@[^\s@]+$/.test(account)) throw new BadRequest('"account" must be an e-mail address');
    const credentials = req.body.credentials === undefined ? true : flag(req.body.credentials, 'credentials');
    state.user = withGoogleAccount(state.user, state.mailbox.seed, account);
    const now = Date.now();
    const emails = Array.from({ length: count }, (_, k) => state.mailbox.addFresh({
      account, date: now - k * 5.5 * 3600 * 1000, unread: k % 3 === 0, replyTo: -1,
    }));
    const delivered = live.emit('/', 'imported-emails', { emails });
    const token = credentials ? state.tokens.mint(state.user) : null;
    if (token) live.emit('/', 'update-user-credentials', token);
    res.json({ delivered, account, ids: emails.map((e) => e._id), token });
  });

  // Sends the current mailbox as "imported-emails" to every "/" socket.
  router.post('/send-mailbox', async (req, res) => {
    const sent = await live.sendMailbox();
    res.json({ sent, delivered: live.stats()['/'] });
  });

  router.post('/error', (req, res) => {
    const { message } = req.body;
    if (message !== undefined && typeof message !== 'string') throw new BadRequest('"message" must be a string');
    const payload = message === undefined ? {} : { message };
    res.json({ delivered: live.emit('/', 'error', payload), payload });
  });

  // Any event with any arguments, for payloads the other endpoints do not make.
  router.post('/emit', (req, res) => {
    const { event, args = [] } = req.body;
    const [ns] = namespaceList(req.body.namespace ?? '/');
    if (typeof event !== 'string' || event === '') throw new BadRequest('"event" must be a non-empty string');
    if (!Array.isArray(args)) throw new BadRequest('"args" must be an array');
    res.json({ delivered: live.emit(ns, event, ...args) });
  });

  // New connections to the namespace(s) get a connect error carrying {message} (and "data" when given).
  router.post('/refuse', (req, res) => {
    const on = flag(req.body.on, 'on');
    const message = req.body.message ?? 'Connection refused';
    if (typeof message !== 'string') throw new BadRequest('"message" must be a string');
    for (const ns of namespaceList(req.body.namespace)) state.refusals[ns] = on ? { message, data: req.body.data } : null;
    res.json({ refusals: state.refusals });
  });

  // The server ends live connections: a disconnect packet (the client does not come back), or with
  // "close" the underlying connection just closes (the client reconnects).
  router.post('/disconnect', (req, res) => {
    const close = req.body.close === undefined ? false : flag(req.body.close, 'close');
    const ns = req.body.namespace === undefined ? null : namespaceList(req.body.namespace)[0];
    res.json({ disconnected: live.disconnect(ns, close) });
  });

  router.post('/expire-tokens', (req, res) => {
    state.tokens.revokeAll();
    res.json({ revoked: true });
  });

  router.post('/rotate', (req, res) => {
    state.settings.rotate = flag(req.body.on, 'on');
    res.json({ rotate: state.settings.rotate });
  });

  // Fault rules for the mail API: {method?, path? ("/email/send", a prefix ending in "*", or "*"),
  // status?, body?, headers?, delayMs?, times?}. Without "status" the request goes on after the delay,
  // with the extra headers.
  router.post('/fault', (req, res) => {
    const { method, path, status, body, headers, delayMs, times } = req.body;
    if (method !== undefined && typeof method !== 'string') throw new BadRequest('"method" must be a string');
    if (path !== undefined && (typeof path !== 'string' || !(path.startsWith('/') || path === '*'))) throw new BadRequest('"path" must start with "/" or be "*"');
    int(status, 'status', { min: 100, max: 599 });
    int(delayMs, 'delayMs', { min: 0, max: 600000 });
    int(times, 'times', { min: 1, max: 1e9 });
    if (headers !== undefined && !isObject(headers)) throw new BadRequest('"headers" must be an object');
    state.faults.push({ method, path, status, body, headers, delayMs, times });
    res.json({ faults: state.faults });
  });
  router.delete('/fault', (req, res) => {
    state.faults.length = 0;
    res.json({ faults: [] });
  });

  // Every request the client made to the mail API, oldest first; "since" skips those up to that number.
  router.get('/requests', (req, res) => {
    const since = Number(req.query.since ?? 0);
    const path = req.query.path;
    res.json(state.requests.filter((r) => r.seq > since && (path === undefined || r.path.startsWith(path))));
  });

  // The mailbox as the mail API serves it; "folder" keeps the messages with that tag, "offset" and
  // "limit" page through it.
  router.get('/emails', async (req, res) => {
    const folder = req.query.folder;
    const offset = Math.max(0, Number(req.query.offset ?? 0) || 0);
    const limit = req.query.limit === undefined ? Infinity : Math.max(0, Number(req.query.limit) || 0);
    res.type('json');
    res.write('[');
    let skip = folder === undefined ? 0 : offset;
    let written = 0;
    for (const email of state.mailbox.all(folder === undefined ? offset : 0)) {
      if (written >= limit || res.destroyed) break;
      if (folder !== undefined && !email.tags.includes(folder)) continue;
      if (skip > 0) {
        skip -= 1;
        continue;
      }
      if (!res.write((written++ ? ',' : '') + JSON.stringify(email))) await drained(res);
    }
    res.end(']');
  });

  router.get('/status', (req, res) => {
    res.json({
      messages: state.mailbox.size,
      seed: state.mailbox.seed,
      user: state.user,
      settings: state.settings,
      refusals: state.refusals,
      faults: state.faults,
      requests: state.requests.length,
      connections: live.stats(),
    });
  });

  router.post('/reset', (req, res) => {
    state.reset();
    live.resetDelivery();
    res.json({ reset: true, messages: state.mailbox.size });
  });

  router.use((req, res) => res.status(404).json({ message: `No control endpoint ${req.method} ${req.path}` }));
  return router;
}

module.exports = { controlRouter, loopbackOnly };
