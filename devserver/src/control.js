'use strict';
// The control API under /__control/: what the demo and the tests use to play the backend's part (a
// finished sign-in, new mail, an account import, errors, refused connections, expired tokens) and to
// look at what the client did. It answers only requests that come from a loopback address.

const express = require('express');
const { isLoopbackHost } = require('./tokens');
const { demoUser } = require('./mailbox');
const { complete, importAccount } = require('./consent');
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

  const needsNoState = () => {
    if (state.settings.requireState) throw new BadRequest('"state" is required: the consent URL\'s state, or the URL itself');
  };
  const importOptions = (body) => {
    const account = body.account;
    if (account !== undefined && (typeof account !== 'string' || !/^[^\s@]+@[^\s@]+$/.test(account))) throw new BadRequest('"account" must be an e-mail address');
    return {
      count: int(body.count, 'count', { min: 0, max: 50000, fallback: 25 }),
      account,
      credentials: body.credentials === undefined ? true : flag(body.credentials, 'credentials'),
      chunk: int(body.chunk, 'chunk', { min: 0, max: 50000, fallback: 0 }),
      intervalMs: int(body.intervalMs, 'intervalMs', { min: 0, max: 600000, fallback: 0 }),
    };
  };
  // The consent callback's checks and answer, for a flow that the caller expects to be `action`.
  const completeFlow = (consentState, action, options = {}) => {
    if (typeof consentState !== 'string') throw new BadRequest('"state" must be a string');
    const result = complete(state, live, consentState, { importOptions: options });
    return { expected: action, ...result };
  };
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

  // Ends a pending sign-in: "user-ready" with a fresh token, the given token, null, or none at all.
  // With "state" (the consent URL's state, or the whole URL) it goes through the consent callback's
  // checks instead. Without "state" it is refused unless --allow-stateless (or require-state off).
  router.post('/sign-in', (req, res) => {
    const { token = true, fail = false, state: consentState } = req.body;
    if (consentState !== undefined) return res.json(completeFlow(consentState, 'login'));
    needsNoState();
    if (token !== null && typeof token !== 'boolean' && typeof token !== 'string') throw new BadRequest('"token" must be true, false, null or a token string');
    flag(fail, 'fail');
    let payload;
    if (fail || token === false) payload = {};
    else payload = { token: token === true ? state.tokens.mint(state.user) : token };
    return res.json({ delivered: live.emit('/', 'user-ready', payload), payload });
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
  // (all in one event, or in events of "chunk" messages "intervalMs" apart) and the session as
  // "update-user-credentials" (unless "credentials" is false). "state" as for sign-in.
  router.post('/import', (req, res) => {
    const options = importOptions(req.body);
    if (req.body.state !== undefined) return res.json(completeFlow(req.body.state, 'email', options));
    needsNoState();
    return res.json(importAccount(state, live, options));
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

  // {on, revoke?}: with "revoke" the token a request carried stops working once its successor is out.
  router.post('/rotate', (req, res) => {
    state.settings.rotate = flag(req.body.on, 'on');
    if (req.body.revoke !== undefined) state.settings.rotateRevokes = flag(req.body.revoke, 'revoke');
    res.json({ rotate: state.settings.rotate, revoke: state.settings.rotateRevokes });
  });

  // The shapes of the mail sent from now on: {encodings?, dates?, htmlShare? (shares 0..1), noise?,
  // htmlBytes?}. Messages already changed keep the shape they had.
  router.post('/vary', (req, res) => {
    const v = state.settings.variations;
    const share = (value, name) => {
      if (value === undefined) return undefined;
      if (typeof value !== 'number' || !(value >= 0 && value <= 1)) throw new BadRequest(`"${name}" must be a number from 0 to 1`);
      return value;
    };
    const next = {
      encodings: share(req.body.encodings, 'encodings'),
      dates: share(req.body.dates, 'dates'),
      htmlShare: share(req.body.htmlShare, 'htmlShare'),
      noise: req.body.noise === undefined ? undefined : flag(req.body.noise, 'noise'),
      htmlBytes: int(req.body.htmlBytes, 'htmlBytes', { min: 0, max: 8 * 1024 * 1024 }),
    };
    for (const [key, value] of Object.entries(next)) if (value !== undefined) v[key] = value;
    res.json({ variations: v });
  });

  // Changes the demo user of the tokens minted from now on: {patch?: {key: value}, without?: [keys]}
  // at the top of the "user" object ("google_emails": null, no linked accounts, names in any script);
  // {reset: true} brings back the demo user.
  router.post('/user', (req, res) => {
    const { patch = {}, without = [], reset = false } = req.body;
    if (!isObject(patch)) throw new BadRequest('"patch" must be an object');
    if (!Array.isArray(without) || !without.every((k) => typeof k === 'string')) throw new BadRequest('"without" must be an array of key names');
    const user = flag(reset, 'reset') ? demoUser(state.mailbox.seed) : structuredClone(state.user);
    Object.assign(user, structuredClone(patch));
    for (const key of without) delete user[key];
    state.user = user;
    res.json({ user });
  });

  // The next live connections are refused at the WebSocket upgrade with 403: {on, message?}.
  router.post('/refuse-upgrade', (req, res) => {
    const on = flag(req.body.on, 'on');
    const message = req.body.message ?? 'Forbidden';
    if (typeof message !== 'string') throw new BadRequest('"message" must be a string');
    state.settings.refuseUpgrade = on ? { message } : null;
    res.json({ refuseUpgrade: state.settings.refuseUpgrade });
  });

  // {on}: the live connections (and new ones) stop sending pings and stop waiting for answers.
  router.post('/freeze', (req, res) => {
    res.json({ frozen: live.freeze(flag(req.body.on, 'on')) });
  });

  // {on}: sent mail and replies come back on "/email" as "new-gmail-emails".
  router.post('/echo-sent', (req, res) => {
    state.settings.echoSent = flag(req.body.on, 'on');
    res.json({ echoSent: state.settings.echoSent });
  });

  // {on}: sign-in and import through this API need the consent URL's "state".
  router.post('/require-state', (req, res) => {
    state.settings.requireState = flag(req.body.on, 'on');
    res.json({ requireState: state.settings.requireState });
  });

  // Fault rules for the mail API: {method?, path? ("/email/send", a prefix ending in "*", or "*"),
  // status?, body? (JSON), rawBody? and contentType? (any text: an HTML error page, broken JSON),
  // headers?, delayMs?, times?, drop? (the connection closes without an answer)}. Without "status" or
  // "drop" the request goes on after the delay, with the extra headers.
  router.post('/fault', (req, res) => {
    const { method, path, status, body, headers, delayMs, times, rawBody, contentType, drop } = req.body;
    if (rawBody !== undefined && typeof rawBody !== 'string') throw new BadRequest('"rawBody" must be a string');
    if (contentType !== undefined && typeof contentType !== 'string') throw new BadRequest('"contentType" must be a string');
    if (drop !== undefined) flag(drop, 'drop');
    if (method !== undefined && typeof method !== 'string') throw new BadRequest('"method" must be a string');
    if (path !== undefined && (typeof path !== 'string' || !(path.startsWith('/') || path === '*'))) throw new BadRequest('"path" must start with "/" or be "*"');
    int(status, 'status', { min: 100, max: 599 });
    int(delayMs, 'delayMs', { min: 0, max: 600000 });
    int(times, 'times', { min: 1, max: 1e9 });
    if (headers !== undefined && !isObject(headers)) throw new BadRequest('"headers" must be an object');
    state.faults.push({ method, path, status, body, headers, delayMs, times, rawBody, contentType, drop });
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

  // Every live connection since the last reset: namespace, transport, query, headers (cookies
  // masked) and auth payload.
  router.get('/connections', (req, res) => {
    res.json(state.connections);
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
