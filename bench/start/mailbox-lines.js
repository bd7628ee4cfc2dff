#!/usr/bin/env node
'use strict';
// Prints the dev backend's generated mailbox of COUNT messages as JSON lines, in the order the backend
// sends them (newest first), for `toviractl box import`: the whole-program start bench stores the same
// mail a user of the dev backend gets, at sizes the dev backend itself never serves.
//
//   node bench/start/mailbox-lines.js COUNT [NOW_MS]
const path = require('path');
const { Mailbox } = require(path.join(__dirname, '../../devserver/src/mailbox.js'));

const count = Number(process.argv[2]);
if (!Number.isInteger(count) || count < 1) {
  process.stderr.write('usage: mailbox-lines.js COUNT [NOW_MS]\n');
  process.exit(2);
}
// A fixed moment keeps the mail the same from run to run; the list groups it against the real clock.
const now = Number(process.argv[3] ?? Date.UTC(2026, 11, 1, 12));
const mailbox = new Mailbox({ seed: 1, count, now });
const out = [];
let pending = 0;
for (const email of mailbox.all()) {
  out.push(JSON.stringify(email));
  if (++pending === 1000) {
    process.stdout.write(out.join('\n') + '\n');
    out.length = 0;
    pending = 0;
  }
}
if (out.length) process.stdout.write(out.join('\n') + '\n');
