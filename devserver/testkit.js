'use strict';
// Helpers shared by the tests in test/: a server on a free port, calls to the mail and control APIs,
// and Socket.IO peers. (Kept outside test/ so that the test runner does not take it for a test file.)

const { io } = require('socket.io-client');
const { createServer } = require('./src/server');

async function startServer(t, options = {}) {
  const dev = createServer({ messages: 60, ...options, port: 0, host: '127.0.0.1' });
  const url = await dev.listen();
  t.after(() => dev.close());
  return { url, dev, state: dev.state };
}

async function call(url, method, path, { token, body, headers = {}, rawBody, retry = true } = {}) {
  const h = { ...headers };
  if (token !== undefined) h.cookie = `auth_token=${token}`;
  let payload;
  if (rawBody !== undefined) {
    payload = rawBody;
    h['content-type'] ??= 'application/json';
  } else if (body !== undefined) {
    payload = JSON.stringify(body);
    h['content-type'] = 'application/json';
  }
  let res;
  try {
    res = await fetch(url + path, { method, headers: h, body: payload });
  } catch (err) {
    // A kept-alive connection that the server closed just as it was reused: once more on a new one.
    if (!retry || !['ECONNRESET', 'UND_ERR_SOCKET'].includes(err.cause?.code)) throw err;
    res = await fetch(url + path, { method, headers: h, body: payload });
  }
  const text = await res.text();
  let json;
  try { json = JSON.parse(text); } catch { json = undefined; }
  return { status: res.status, headers: res.headers, body: json, text };
}

const control = async (url, name, body = {}, method = 'POST') => {
  const res = await call(url, method, `/__control/${name}`, method === 'GET' ? {} : { body });
  if (res.status !== 200) throw new Error(`control ${name}: ${res.status} ${res.text}`);
  return res.body;
};

// A connected Socket.IO client on a namespace, websocket only like the application; rejects with the
// connect error. Closed when the test ends.
function connect(t, url, namespace = '/', options = {}) {
  const socket = io(url + (namespace === '/' ? '' : namespace), { transports: ['websocket'], reconnection: false, forceNew: true, ...options });
  t.after(() => socket.disconnect());
  return new Promise((resolve, reject) => {
    socket.once('connect', () => resolve(socket));
    socket.once('connect_error', (err) => reject(err));
  });
}

// The arguments of the next `event` on `socket`, or a rejection after `ms`.
function next(socket, event, ms = 3000) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      socket.off(event, on);
      reject(new Error(`no "${event}" within ${ms} ms`));
    }, ms);
    function on(...args) {
      clearTimeout(timer);
      resolve(args);
    }
    socket.once(event, on);
  });
}

// Collects every `event` on `socket` into an array.
function collect(socket, event) {
  const seen = [];
  socket.on(event, (...args) => seen.push(args));
  return seen;
}

const decodePayload = (token) => JSON.parse(Buffer.from(token.split('.')[1], 'base64url').toString('utf8'));
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

module.exports = { startServer, call, control, connect, next, collect, decodePayload, sleep };
