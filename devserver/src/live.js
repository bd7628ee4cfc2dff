'use strict';
// The live channel: Socket.IO namespaces "/" (sign-in, import, credentials, errors) and "/email" (new
// mail) on the default path "/socket.io". The client only listens; everything here is pushed by the
// control API, the trickle or the mailbox delivery.

const { Server } = require('socket.io');
const { maskedHeaders } = require('./routes');

const NAMESPACES = ['/', '/email'];
const PAIRING_MS = 1000;

function attachLive(httpServer, state, { pingInterval = 25000, pingTimeout = 20000 } = {}) {
  // A refusal at the WebSocket upgrade: the HTTP request that opens the connection is answered with an
  // error status, before any Socket.IO packet.
  const allowRequest = (req, callback) => {
    const refusal = state.settings.refuseUpgrade;
    if (refusal) return callback(refusal.message, false); // engine.io answers 403 with it
    return callback(null, true);
  };
  const io = new Server(httpServer, { serveClient: false, pingInterval, pingTimeout, allowRequest });

  // A frozen connection stops its pings and stops checking for the answers, as a server that hangs.
  const freeze = (conn) => {
    if (conn.devFrozen) return;
    conn.devFrozen = true;
    clearTimeout(conn.pingIntervalTimer);
    clearTimeout(conn.pingTimeoutTimer);
    conn.pingIntervalTimer = { refresh() {} }; // a late pong must not re-arm the cleared timer
    conn.pingTimeoutTimer = null;
    conn.schedulePing = () => {};
    conn.resetPingTimeout = () => {};
  };
  io.engine.on('connection', (conn) => {
    if (state.settings.frozen) freeze(conn);
  });
  const root = io.of('/');
  const mail = io.of('/email');
  const namespaces = { '/': root, '/email': mail };

  // Every live connection is logged with its transport, query, handshake headers (cookies masked) and
  // auth payload, so that tests can see that the client sends no credentials there.
  for (const name of NAMESPACES) {
    namespaces[name].use((socket, next) => {
      state.recordConnection({
        time: new Date().toISOString(),
        namespace: name,
        transport: socket.conn.transport.name,
        query: { ...socket.handshake.query },
        headers: maskedHeaders(socket.handshake.headers),
        auth: socket.handshake.auth ?? {},
      });
      next();
    });
    namespaces[name].use((socket, next) => {
      const refusal = state.refusals[name];
      if (!refusal) return next();
      const err = new Error(refusal.message);
      if (refusal.data !== undefined) err.data = refusal.data;
      return next(err);
    });
  }

  // Sends the whole mailbox as "imported-emails" to the given "/" sockets, in chunks, yielding between
  // chunks so that a large mailbox does not stall the server.
  async function sendMailbox(sockets) {
    if (sockets.length === 0) return 0;
    let chunk = [];
    let sent = 0;
    const flush = () => {
      for (const s of sockets) s.emit('imported-emails', { emails: chunk });
      sent += chunk.length;
      chunk = [];
    };
    const size = state.settings.chunk > 0 ? state.settings.chunk : Infinity;
    for (const email of state.mailbox.all()) {
      chunk.push(email);
      if (chunk.length >= size) {
        flush();
        await new Promise(setImmediate);
      }
    }
    if (chunk.length > 0 || sent === 0) flush();
    return sent;
  }

  // "--import-on-connect once": the mailbox goes out once, when the mail page shows up. The mail page is
  // the one client that opens "/email"; its "/" socket is the one on the same connection, which may come
  // a moment after. Without such a partner (a client that does not share connections) it goes to every
  // "/" socket, or to the next one that connects.
  let waiting = null; // {conn, timer} while a delivery waits for its "/" partner
  let deliverToNextRoot = false;

  function deliverOnce(emailSocket) {
    state.mailboxPending = false;
    const partners = [...root.sockets.values()].filter((s) => s.conn === emailSocket.conn);
    if (partners.length > 0) return void sendMailbox(partners);
    const timer = setTimeout(() => {
      waiting = null;
      const all = [...root.sockets.values()];
      if (all.length > 0) sendMailbox(all);
      else deliverToNextRoot = true;
    }, PAIRING_MS);
    timer.unref();
    waiting = { conn: emailSocket.conn, timer };
  }

  root.on('connection', (socket) => {
    if (state.settings.importOnConnect === 'every') return void sendMailbox([socket]);
    if ((waiting && waiting.conn === socket.conn) || deliverToNextRoot) {
      if (waiting) clearTimeout(waiting.timer);
      waiting = null;
      deliverToNextRoot = false;
      sendMailbox([socket]);
    }
  });
  mail.on('connection', (socket) => {
    if (state.settings.importOnConnect === 'once' && state.mailboxPending) deliverOnce(socket);
  });

  return {
    io,
    namespaces,
    sendMailbox: () => sendMailbox([...root.sockets.values()]),
    // Emits on a namespace and returns how many sockets it reached.
    emit(name, event, ...args) {
      const ns = namespaces[name];
      ns.emit(event, ...args);
      return ns.sockets.size;
    },
    // A disconnect packet per socket (the client stays away), or with `drop` the underlying connections
    // simply close, as on a network failure (the client reconnects).
    disconnect(name, drop = false) {
      const sockets = (name ? [name] : NAMESPACES).flatMap((x) => [...namespaces[x].sockets.values()]);
      if (drop) new Set(sockets.map((s) => s.conn)).forEach((conn) => conn.close());
      else sockets.forEach((s) => s.disconnect());
      return sockets.length;
    },
    // Stops (or resumes for new connections) the pings of every live connection.
    freeze(on) {
      state.settings.frozen = on;
      if (!on) return 0;
      const conns = Object.values(io.engine.clients);
      conns.forEach(freeze);
      return conns.length;
    },
    stats() {
      return { engine: io.engine.clientsCount, '/': root.sockets.size, '/email': mail.sockets.size };
    },
    resetDelivery() {
      if (waiting) clearTimeout(waiting.timer);
      waiting = null;
      deliverToNextRoot = false;
    },
    close: () => new Promise((resolve) => {
      if (waiting) clearTimeout(waiting.timer);
      io.close(() => resolve());
    }),
  };
}

module.exports = { attachLive, NAMESPACES };
