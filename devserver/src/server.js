'use strict';
// Puts the pieces together: the shared state, the mail API, the control API, the live channel and the
// optional trickle of new mail.

const http = require('node:http');
const express = require('express');
const { TokenIssuer } = require('./tokens');
const { DEFAULTS } = require('./settings');
const { Mailbox, demoUser } = require('./mailbox');
const { DEFAULT_VARIATIONS } = require('./variations');
const { consentRouter } = require('./consent');
const { mailRouter, jsonErrors } = require('./routes');
const { controlRouter } = require('./control');
const { attachLive } = require('./live');

class State {
  constructor(options) {
    this.options = options;
    this.startedAt = Date.now(); // the mailbox's dates are relative to this, also after a reset
    this.tokens = new TokenIssuer({ secret: options.secret, ttlSeconds: options.tokenTtl });
    this.requests = [];
    this.seq = 0;
    this.faults = [];
    this.reset();
  }

  reset() {
    const { seed, messages, rotate, importOnConnect, encodings, dates, shapeNoise, htmlBytes, requireState, echoSent,
      rotateRevokes, chunk } = this.options;
    this.user = demoUser(seed);
    const variations = { ...DEFAULT_VARIATIONS, encodings, dates, noise: shapeNoise, htmlBytes };
    this.settings = { rotate, rotateRevokes, importOnConnect, requireState, echoSent, chunk, variations, refuseUpgrade: null, frozen: false };
    this.mailbox = new Mailbox({ seed, count: messages, now: this.startedAt, user: this.user, variations });
    this.connections = [];
    this.mailboxPending = importOnConnect === 'once';
    this.refusals = { '/': null, '/email': null };
    this.faults.length = 0;
    this.requests = [];
    this.seq = 0;
    this.tokens.reset();
  }

  record(entry) {
    entry.seq = ++this.seq;
    this.requests.push(entry);
    if (this.requests.length > this.options.maxRequests) this.requests.splice(0, this.requests.length - this.options.maxRequests);
  }

  recordConnection(entry) {
    this.connections.push(entry);
    if (this.connections.length > this.options.maxRequests) this.connections.splice(0, this.connections.length - this.options.maxRequests);
  }
}

function createServer(options = {}) {
  const opts = { ...DEFAULTS, ...Object.fromEntries(Object.entries(options).filter(([, v]) => v !== undefined)) };
  const state = new State(opts);
  const app = express();
  app.disable('x-powered-by');
  app.set('etag', false);
  app.set('case sensitive routing', true);
  app.set('strict routing', true);
  const server = http.createServer(app);
  const live = attachLive(server, state, opts);

  app.use('/__control', controlRouter(state, live));
  app.use('/auth', consentRouter(state, live));
  if (opts.apiPrefix) app.use(opts.apiPrefix, mailRouter(state, live));
  app.use(mailRouter(state, live, { refuseAll: Boolean(opts.apiPrefix) }));
  app.use(jsonErrors);

  let trickle = null;
  if (opts.trickle > 0) {
    trickle = setInterval(() => live.emit('/email', 'new-gmail-emails', [state.mailbox.addFresh()]), opts.trickle * 1000);
    trickle.unref();
  }

  return {
    app,
    server,
    state,
    live,
    io: live.io,
    // Resolves with the base URL once the server listens.
    listen(port = opts.port, host = opts.host) {
      return new Promise((resolve, reject) => {
        server.once('error', reject);
        server.listen(port, host, () => {
          server.off('error', reject);
          const { port: actual } = server.address();
          resolve(`http://${host.includes(':') ? `[${host}]` : host}:${actual}`);
        });
      });
    },
    async close() {
      if (trickle) clearInterval(trickle);
      const closed = live.close(); // also closes the HTTP server
      server.closeAllConnections();
      await closed;
    },
  };
}

module.exports = { createServer, DEFAULTS };
