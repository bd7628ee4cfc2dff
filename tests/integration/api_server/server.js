#!/usr/bin/env node
// A scriptable HTTP server for the client's integration tests. It answers whatever status, body,
// headers and cookies a test asks for, and records every request as it arrived (raw path, header
// fields in order, body). Plain node:http, no packages.
//
//   node server.js            listens on 127.0.0.1, a free port; the first line of output is the port
//
// Control (never reached through the client under test):
//   POST /__control/rules     body: [{method?, path, status?, body?, contentType?, headers?: [[name, value], ...],
//                                     delayMs?, times?}]   replaces the rules; first match wins
//   GET  /__control/requests  the recorded requests, oldest first
//   POST /__control/reset     forgets rules and requests
// Anything else is recorded and answered by the first matching rule, else 200 {"ok":true}.
'use strict';

const http = require('node:http');

let rules = [];
let requests = [];

function readBody(req) {
  return new Promise((resolve) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => resolve(Buffer.concat(chunks)));
  });
}

function sendJson(res, status, value) {
  const body = JSON.stringify(value);
  res.writeHead(status, { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(body) });
  res.end(body);
}

function pairs(rawHeaders) {
  const list = [];
  for (let i = 0; i < rawHeaders.length; i += 2) list.push([rawHeaders[i], rawHeaders[i + 1]]);
  return list;
}

const server = http.createServer(async (req, res) => {
  const body = await readBody(req);
  if (req.url.startsWith('/__control/')) {
    if (req.method === 'POST' && req.url === '/__control/rules') {
      rules = JSON.parse(body.toString('utf8') || '[]');
      return sendJson(res, 200, { rules: rules.length });
    }
    if (req.method === 'GET' && req.url === '/__control/requests') return sendJson(res, 200, requests);
    if (req.method === 'POST' && req.url === '/__control/reset') {
      rules = [];
      requests = [];
      return sendJson(res, 200, {});
    }
    return sendJson(res, 404, { message: 'unknown control' });
  }

  requests.push({ method: req.method, url: req.url, headers: pairs(req.rawHeaders), body: body.toString('utf8') });
  const rule = rules.find((r) => r.path === req.url && (!r.method || r.method === req.method) && (r.times === undefined || r.times > 0));
  if (!rule) return sendJson(res, 200, { ok: true });
  if (rule.times !== undefined) rule.times -= 1;

  const answer = () => {
    const text = rule.body === undefined ? '' : typeof rule.body === 'string' ? rule.body : JSON.stringify(rule.body);
    const headers = [];
    if (rule.contentType !== '') headers.push('Content-Type', rule.contentType || 'application/json');
    for (const [name, value] of rule.headers || []) headers.push(name, value);
    headers.push('Content-Length', String(Buffer.byteLength(text)));
    res.writeHead(rule.status || 200, headers);
    res.end(text);
  };
  if (rule.delayMs) setTimeout(answer, rule.delayMs);
  else answer();
});

server.listen(0, '127.0.0.1', () => {
  process.stdout.write(`${server.address().port}\n`);
});

// Ends with the test that started it.
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();
