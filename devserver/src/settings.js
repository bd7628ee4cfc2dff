'use strict';
// Defaults and address rules, kept free of dependencies so that the command line answers --help and
// option errors without loading the server.

const DEFAULT_SECRET = 'tovira-devserver-development-secret-do-not-deploy';

const DEFAULTS = {
  port: 3000,
  host: '127.0.0.1',
  messages: 300,
  seed: 1,
  trickle: 0, // seconds between new messages; 0 is off
  importOnConnect: 'off', // off | once | every
  rotate: false,
  tokenTtl: 7 * 24 * 3600,
  secret: undefined, // defaults to DEVSERVER_JWT_SECRET, then DEFAULT_SECRET
  pingInterval: 25000,
  pingTimeout: 20000,
  maxRequests: 5000, // entries kept in the request log
  // Variations of the mail the server sends (see src/variations.js).
  encodings: 0, // share of messages whose bodies use another Base64 form
  dates: 0, // share of messages whose dates use another ISO 8601 form
  shapeNoise: false, // nulls, missing and extra keys, odd tags and replies, long ids
  htmlBytes: 0, // a share of messages carry an HTML body of about this many bytes
  chunk: 1000, // messages per "imported-emails" event when the mailbox goes out; 0: all in one
  apiPrefix: '', // the mail API under this path prefix ("/api")
  // Sign-in and import through the control API need the consent URL's "state", as the real backend
  // needs it on its callback; --allow-stateless brings back the shortcut for fault-injection tests.
  requireState: true,
  echoSent: false, // sent mail and replies come back as "new-gmail-emails"
  rotateRevokes: false, // with rotation, the token a request carried stops working
};

function isLoopbackHost(host) {
  const h = String(host).replace(/^\[|\]$/g, '').toLowerCase();
  return h === 'localhost' || h === '::1' || /^127(\.\d{1,3}){3}$/.test(h) || /^::ffff:127(\.\d{1,3}){3}$/.test(h);
}

module.exports = { DEFAULTS, DEFAULT_SECRET, isLoopbackHost };
