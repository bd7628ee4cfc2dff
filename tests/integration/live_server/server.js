// Socket.IO 4 server for the live channel's integration tests.
//
// Prints the port it listens on (loopback, chosen by the system) as its first line, then reads one JSON
// command per line on stdin and answers each with one JSON line on stdout. It exits when stdin closes,
// so a crashed test never leaves it behind.
//
// Namespaces: "/" and "/email" (refused by middleware while `refuse` is on); any other is unknown.
// Every namespace answers "echo" through its ack, which the tests use to check emitted events.
"use strict";

const http = require("http");
const readline = require("readline");
const { Server } = require("socket.io");

const pingInterval = Number(process.env.LIVE_PING_INTERVAL || 300);
const pingTimeout = Number(process.env.LIVE_PING_TIMEOUT || 200);

let port = 0;
let httpServer = null;
let io = null;
let refuseEmail = false;
// The largest message the server accepts, announced as maxPayload in the handshake.
let maxHttpBufferSize = 1e6;
const stats = { engineConnections: 0, connections: { "/": 0, "/email": 0 }, received: [] };

function attachNamespace(nsp) {
  nsp.on("connection", (socket) => {
    stats.connections[nsp.name] += 1;
    socket.on("echo", (...args) => {
      stats.received.push({ nsp: nsp.name, event: "echo", args: args.filter((a) => typeof a !== "function") });
      const ack = args[args.length - 1];
      if (typeof ack === "function") ack(...args.slice(0, -1));
    });
  });
}

function start(listenPort, done) {
  httpServer = http.createServer();
  io = new Server(httpServer, { pingInterval, pingTimeout, maxHttpBufferSize, transports: ["websocket"] });
  io.engine.on("connection", () => {
    stats.engineConnections += 1;
  });
  attachNamespace(io.of("/"));
  const email = io.of("/email");
  email.use((socket, next) => {
    if (!refuseEmail) return next();
    const error = new Error("not authorized for mail");
    error.data = { reason: "test refusal" };
    next(error);
  });
  attachNamespace(email);
  httpServer.listen(listenPort, "127.0.0.1", () => done(httpServer.address().port));
}

function connectedCount(name) {
  return io ? io.of(name).sockets.size : 0;
}

const commands = {
  emit({ nsp = "/", event, data }) {
    io.of(nsp).emit(event, data);
    return {};
  },
  // Several arguments, or none.
  emitArgs({ nsp = "/", event, args = [] }) {
    io.of(nsp).emit(event, ...args);
    return {};
  },
  // Several events in one go, so that they reach the client in one read.
  burst({ nsp = "/", event, count = 3 }) {
    for (let i = 0; i < count; i += 1) io.of(nsp).emit(event, i);
    return {};
  },
  // One event whose payload is a text of `bytes` characters.
  emitLarge({ nsp = "/", event, bytes }) {
    io.of(nsp).emit(event, "x".repeat(bytes));
    return {};
  },
  emitBinary({ nsp = "/", event, base64, extra }) {
    io.of(nsp).emit(event, { file: Buffer.from(base64, "base64"), extra });
    return {};
  },
  // Socket.IO's own DISCONNECT for every socket of the namespace: a server-side disconnect.
  disconnect({ nsp = "/" }) {
    io.of(nsp).disconnectSockets();
    return {};
  },
  refuse({ on }) {
    refuseEmail = Boolean(on);
    return {};
  },
  stats() {
    return {
      engineConnections: stats.engineConnections,
      connections: stats.connections,
      connected: { "/": connectedCount("/"), "/email": connectedCount("/email") },
      received: stats.received,
    };
  },
  // Shuts the server down (every WebSocket closes, no Socket.IO packet is sent) and listens again on
  // the same port after downMs, announcing `maxPayload` when given.
  restart({ downMs = 200, maxPayload }, reply) {
    if (maxPayload !== undefined) maxHttpBufferSize = maxPayload;
    const old = io;
    io = null;
    old.close(() => {
      setTimeout(() => start(port, () => reply({ restarted: true })), downMs);
    });
    return undefined;
  },
};

start(0, (chosen) => {
  port = chosen;
  process.stdout.write(`${port}\n`);
  const lines = readline.createInterface({ input: process.stdin });
  lines.on("line", (line) => {
    let request;
    try {
      request = JSON.parse(line);
    } catch (e) {
      process.stdout.write(JSON.stringify({ error: "bad JSON" }) + "\n");
      return;
    }
    const reply = (result) => process.stdout.write(JSON.stringify({ id: request.id, ...result }) + "\n");
    const command = commands[request.cmd];
    if (!command) return reply({ error: `unknown command ${request.cmd}` });
    try {
      const result = command(request, reply);
      if (result !== undefined) reply(result);
    } catch (e) {
      reply({ error: String(e) });
    }
  });
  lines.on("close", () => process.exit(0));
});
