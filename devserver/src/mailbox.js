'use strict';
// The demo mailbox. Message number i of a mailbox is a pure function of (seed, i, count, the day the
// mailbox was made), so a mailbox of 100,000 messages costs nothing until a message is asked for, and
// the same seed always gives the same mail. Changes (tags, deletions, new messages) are kept apart as
// an overlay on top of the generated messages.

const { file } = require('./files');
const T = require('./text');

const HOUR = 3600 * 1000;
const DAY = 24 * HOUR;

const { hash32, rng } = require('./rng');
const { vary } = require('./variations');

const hex = (...parts) => hash32(...parts).toString(16).padStart(8, '0');

// --- The user --------------------------------------------------------------------------------------

function googleAccount(seed, email, n) {
  const r = rng(hash32(seed, 'account', email));
  const digits = Array.from({ length: 21 }, (_, i) => (i === 0 ? 1 : r.int(10))).join('');
  const token = (len) => Array.from({ length: len }, () => 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_'[r.int(64)]).join('');
  return {
    id: digits,
    picture: `https://avatars.example.com/a/${hex(seed, email)}=s96-c`,
    email,
    verified_email: n !== 2, // one linked account whose address Google has not verified
    refresh_token: `1//0${token(100)}`,
    access_token: `ya29.${token(160)}`,
  };
}

function demoUser(seed) {
  const emails = ['dana.whitfield@gmail.com', 'dana.w.studio@gmail.com', 'whitfield.family@gmail.com'];
  const accounts = emails.map((e, n) => googleAccount(seed, e, n));
  return {
    first_name: 'Dana',
    last_name: 'Whitfield',
    email_address: emails[0],
    verified_email: true,
    google_information: accounts,
    google_emails: [...emails],
  };
}

// A copy of `user` with one more linked Google account (what an account import does to the session).
function withGoogleAccount(user, seed, email) {
  if (user.google_information.some((g) => g.email === email)) return structuredClone(user);
  const next = structuredClone(user);
  next.google_information.push(googleAccount(seed, email, next.google_information.length));
  next.google_emails = [...(next.google_emails ?? []), email];
  return next;
}

// --- Message pieces --------------------------------------------------------------------------------

const b64 = (s) => Buffer.from(s, 'utf8').toString('base64');
const escapeHtml = (s) => s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
const LINK_RE = /(https?:\/\/\S+|www\.\S+)/gi;

function preview(text) {
  return text.replace(/<[^>]*>/g, '').replace(/\s+/g, ' ').trim().slice(0, 120);
}

function toHtml(paragraphs) {
  const body = paragraphs.map((p) => {
    const html = escapeHtml(p).replace(LINK_RE, (url) => `<a href="${/^www\./i.test(url) ? 'http://' : ''}${url}">${url}</a>`);
    return `<p>${html.replace(/\n/g, '<br>')}</p>`;
  }).join('\n');
  return `<!DOCTYPE html>\n<html><head><meta charset="utf-8"></head><body><div dir="ltr" style="font-family:Arial,sans-serif">\n${body}\n</div></body></html>`;
}

function personOf(r) {
  const [first, last, domain] = r.pick(T.PEOPLE);
  const local = `${first}.${last}`.normalize('NFD').replace(/[\u0300-\u036f]/g, '').replace(/ł/gi, 'l').replace(/ı/g, 'i').replace(/ø/gi, 'o').toLowerCase();
  return { name: `${first} ${last}`, first, email: `${local}@${domain}` };
}

const fmtDate = (ms) => new Date(ms).toUTCString().replace(/ GMT$/, '');

// Plain-text body: a list of paragraphs joined by blank lines, some joined by long blank runs.
function bodyText(r, { greeting, signature, spam, quote, key }) {
  if (spam) return { text: r.pick(T.SPAM_BODIES), paragraphs: [r.pick(T.SPAM_BODIES)] };
  const paras = [greeting];
  const n = 1 + r.int(3);
  for (let k = 0; k < n; k++) paras.push(r.pick(T.PARAGRAPHS));
  if (r.chance(0.45)) paras.splice(1 + r.int(paras.length - 1), 0, r.pick(T.LINKS)(key));
  if (r.chance(0.3)) paras.splice(1 + r.int(paras.length - 1), 0, r.pick(T.MARKUP));
  if (r.chance(0.3)) paras.push(r.pick(T.FOREIGN));
  paras.push(signature);
  let text = paras[0];
  for (let k = 1; k < paras.length; k++) text += (r.chance(0.25) ? '\n\n   \n\n\n  ' : '\n\n') + paras[k];
  if (quote) {
    text += `\n\n${quote.header}\n${quote.lines.map((l) => `> ${l}`).join('\n')}`;
    paras.push(quote.header, quote.lines.join('\n'));
  }
  return { text, paragraphs: paras };
}

// One cycle of twenty message profiles, shuffled per seed: any twenty consecutive messages hold every
// folder, replies of both kinds and attachments.
const PROFILES = [
  { folder: 'INBOX', reply: 'id' }, { folder: 'INBOX', reply: 'object' }, { folder: 'INBOX', files: true },
  { folder: 'INBOX', files: true }, { folder: 'INBOX', pin: true }, { folder: 'INBOX', service: true },
  { folder: 'INBOX', unread: true }, { folder: 'INBOX' }, { folder: 'INBOX' }, { folder: 'INBOX' },
  { folder: 'INBOX' }, { folder: 'INBOX' }, { folder: 'INBOX', service: true }, { folder: 'INBOX' },
  { folder: 'SENT' }, { folder: 'SENT', reply: 'id' }, { folder: 'DRAFT' }, { folder: 'SPAM' },
  { folder: 'TRASH' }, { folder: 'TRASH', files: true },
];

const FILE_KINDS = ['pdf', 'pdf', 'docx', 'xlsx', 'pptx', 'png', 'png', 'ics', 'zip'];

class Generator {
  constructor({ seed, count, now, user, variations = null }) {
    this.variations = variations; // the live settings object: changes apply to messages made afterwards
    this.seed = seed;
    this.count = count;
    this.now = now;
    this.user = user;
    this.mask = hash32(seed, 'mask');
    this.userId = `${hex(seed, 'user')}${hex(seed, 'user2')}${hex('user', seed)}`;
    const start = new Date(now);
    start.setHours(0, 0, 0, 0);
    this.todayStart = start.getTime();
    const r = rng(hash32(seed, 'cycle'));
    this.cycle = PROFILES.map((p, k) => [r(), k]).sort((a, b) => a[0] - b[0]).map(([, k]) => PROFILES[k]);
    // Day buckets, newest first: today, yesterday, the six days before, then everything older.
    const share = (f) => Math.max(1, Math.round(count * f));
    this.buckets = [share(0.07), share(0.07), ...Array(6).fill(share(0.045))];
  }

  // The 24-hex id of generated message i: 16 hex digits tied to the seed and i, then i under a mask.
  idOf(i) {
    return hex(this.seed, 'id', i) + hex(this.seed, 'id2', i) + ((i ^ this.mask) >>> 0).toString(16).padStart(8, '0');
  }

  indexOf(id) {
    if (typeof id !== 'string' || !/^[0-9a-f]{24}$/.test(id)) return -1;
    const i = (parseInt(id.slice(16), 16) ^ this.mask) >>> 0;
    return i < this.count && this.idOf(i) === id ? i : -1;
  }

  dateOf(i) {
    let k = i;
    for (let day = 0; day < this.buckets.length; day++) {
      const m = this.buckets[day];
      if (k < m) {
        if (day === 0) {
          const span = Math.max(this.now - this.todayStart, 2000);
          return this.now - Math.round(((k + 0.5) / m) * (span - 1000));
        }
        const dayStart = this.todayStart - day * DAY;
        return dayStart + 20 * HOUR - Math.round(((k + 0.5) / m) * 12 * HOUR);
      }
      k -= m;
    }
    const older = Math.max(1, this.count - this.buckets.reduce((a, b) => a + b, 0));
    const spanDays = Math.min(1500, Math.max(30, Math.round(older / 3)));
    // Spread evenly, newest first, between 22:00 and 07:00 of each older day.
    const position = (k / older) * spanDays;
    const day = Math.floor(position);
    return this.todayStart - (8 + day) * DAY + 22 * HOUR - Math.round((position - day) * 15 * HOUR / 1000) * 1000;
  }

  // The message that message i answers (a little older), or -1.
  targetOf(i) {
    if (!this.cycle[i % this.cycle.length].reply || i + 1 >= this.count) return -1;
    return i + 1 + rng(hash32(this.seed, 'target', i)).int(Math.min(8, this.count - i - 1));
  }

  // The first message of the conversation that message i belongs to.
  rootOf(i) {
    let root = i;
    for (let next = this.targetOf(i); next >= 0; next = this.targetOf(next)) root = next;
    return root;
  }

  topicOf(i, spam) {
    return rng(hash32(this.seed, 'topic', i)).pick(spam ? T.SPAM_TOPICS : T.TOPICS);
  }

  accountOf(r) {
    const accounts = this.user.google_information;
    const x = r();
    return accounts[x < 0.6 || accounts.length === 1 ? 0 : x < 0.85 || accounts.length === 2 ? 1 : 2 + r.int(accounts.length - 2)].email;
  }

  // {email, files}: generated message i. Level 1 is the form embedded in a reply (its own "reply" is an
  // id); level 2 is only read for its sender and first lines, so it skips quoting what it answers.
  message(i, level = 0) {
    const r = rng(hash32(this.seed, 'msg', i));
    const profile = this.cycle[i % this.cycle.length];
    const target = this.targetOf(i);
    return this.build({
      r,
      id: this.idOf(i),
      key: i,
      date: this.dateOf(i),
      folder: profile.folder,
      unread: profile.unread || (profile.folder === 'INBOX' && r.chance(0.35)) || (profile.folder === 'SPAM' && r.chance(0.5)),
      pinned: profile.pin && i < 100,
      service: profile.service,
      files: profile.files || r.chance(0.06) ? 1 + r.int(3) : 0,
      topic: this.topicOf(this.rootOf(i), profile.folder === 'SPAM'),
      thread: this.rootOf(i),
      reply: target < 0 ? null : { mode: level > 0 ? 'id' : profile.reply, index: target },
      level,
      account: this.accountOf(r),
    });
  }

  // A message that is not part of the generated mailbox (new mail, imported mail).
  fresh(n, { date, account, folder = 'INBOX', unread = true, replyTo = -1 } = {}) {
    const r = rng(hash32(this.seed, 'fresh', n));
    return this.build({
      r,
      id: (hex(this.seed, 'fresh', n) + hex(n, 'fresh2') + hex(this.seed, n, 'fresh3')).slice(0, 24),
      key: `n${n}`,
      date,
      folder,
      unread,
      pinned: false,
      service: r.chance(0.2),
      files: r.chance(0.25) ? 1 + r.int(2) : 0,
      topic: replyTo >= 0 ? this.topicOf(this.rootOf(replyTo)) : r.pick(T.TOPICS),
      thread: replyTo >= 0 ? this.rootOf(replyTo) : `n${n}`,
      reply: replyTo >= 0 ? { mode: 'id', index: replyTo } : null,
      account: account ?? this.accountOf(r),
    });
  }

  build(shape) {
    const made = this.plain(shape);
    if (this.variations) {
      vary(made.email, this.variations, {
        html: made.paragraphs,
        fresh: typeof shape.key === 'string',
        lookup: (shape.level ?? 0) === 0 && this.count > 0 ? (r) => this.message(r.int(this.count), 1).email : undefined,
        dangling: (r) => hex(this.seed, 'dangling', r.int(1e9)) + hex(r.int(1e9), 'gone') + hex('gone', r.int(1e9)),
      });
    }
    return { email: made.email, files: made.files };
  }

  plain({ r, id, key, date, folder, unread, pinned, service, files, topic, thread, reply, account, level = 0 }) {
    const me = { name: `${this.user.first_name} ${this.user.last_name}`, first: this.user.first_name, email: account };
    const spam = folder === 'SPAM';
    const outgoing = folder === 'SENT' || folder === 'DRAFT';
    let other;
    if (spam) {
      const [name, email] = r.pick(T.SPAMMERS);
      other = { name, first: name, email };
    } else if (service && !outgoing) {
      const [name, email] = r.pick(T.SERVICES);
      other = { name, first: name, email };
    } else {
      other = personOf(r);
    }
    const from = outgoing ? me : other;
    const to = outgoing ? other : me;
    let replyValue = null;
    let quote = null;
    if (reply) replyValue = reply.mode === 'object' ? this.message(reply.index, 1).email : this.idOf(reply.index);
    if (reply && level < 2) {
      const original = reply.mode === 'object' ? replyValue : this.message(reply.index, 2).email;
      const name = original.sender_name || original.received_from;
      quote = {
        header: `On ${fmtDate(this.dateOf(reply.index))}, ${name} <${original.received_from}> wrote:`,
        lines: Buffer.from(original.text_data, 'base64').toString('utf8').split('\n').slice(0, 4),
      };
    }
    const { text, paragraphs } = bodyText(r, {
      greeting: service ? 'Hello,' : r.pick([`Hi ${to.first},`, 'Hello team,', `Dear ${to.first},`, 'Hallo zusammen,', `${to.first} —`]),
      signature: service ? `— ${from.name}\nYou receive this e-mail because of your account settings.` : `Best,\n${from.name}`,
      spam,
      quote,
      key: hex(this.seed, 'link', key),
    });
    const cc = !spam && r.chance(0.2) ? [personOf(r), personOf(r)].map((p) => p.email).join(', ') : '';
    const bcc = folder === 'SENT' && r.chance(0.2) ? personOf(r).email : '';
    const draftWithoutRecipient = folder === 'DRAFT' && r.chance(0.3);

    const tags = [];
    if (unread) tags.push('UNREAD');
    tags.push(folder);
    if (reply) tags.push('REPLY');
    if (pinned) tags.push('PINNED');
    if (folder === 'INBOX' && r.chance(0.05)) tags.push('IMPORTANT');
    const labels = [...tags.filter((t) => t !== 'PINNED' && t !== 'REPLY'), ...(folder === 'INBOX' ? [service ? 'CATEGORY_UPDATES' : 'CATEGORY_PERSONAL'] : [])];

    const attachments = [];
    const fileData = [];
    for (let k = 0; k < files; k++) {
      const kind = r.chance(0.03) ? 'scan' : r.pick(FILE_KINDS);
      const f = file(kind, r.int(1000));
      const attachmentId = `ANGjdJ${hex(id, 'att', k)}${hex(id, k, 'att')}${hex(k, id)}_${k}`;
      attachments.push({ filename: f.filename, mimeType: f.mimeType, attachmentId, size: f.data.length });
      fileData.push(f.data);
    }

    const email = {
      _id: id,
      email_preview: preview(text),
      subject: draftWithoutRecipient && r.chance(0.5) ? '' : `${reply && !/^Re: /.test(topic) ? 'Re: ' : ''}${topic}`,
      delivered_to: draftWithoutRecipient ? '' : to.email,
      reply_to: from.email,
      received_from: from.email,
      received_date: new Date(date).toISOString(),
      google_labels: labels,
      text_data: b64(text),
      user: this.userId,
      cc,
      bcc,
      attachments,
      provider: 'GMAIL',
      sender_name: from.name,
      text_html: spam || r.chance(0.85) ? b64(toHtml(paragraphs)) : '',
      tags,
      provider_email_id: hex(this.seed, 'gmail', key) + hex(key, 'gmail'),
      thread_id: hex(this.seed, 'thread', thread) + hex(thread, 'thread'),
      reply: replyValue,
    };
    return { email, files: fileData, paragraphs };
  }
}

// --- The mailbox with its changes ------------------------------------------------------------------

class Mailbox {
  constructor({ seed = 1, count = 300, now = Date.now(), user = demoUser(seed), variations = null } = {}) {
    this.gen = new Generator({ seed, count, now, user, variations });
    this.changed = new Map(); // id -> changed or added message, or null once deleted
    this.added = []; // ids of messages that are not generated, in the order they came
    this.addedIds = new Set();
    this.uploads = new Map(); // attachmentId -> Buffer, for messages that are not generated
    this.freshCount = 0;
  }

  get seed() { return this.gen.seed; }

  get(id) {
    if (this.changed.has(id)) return this.changed.get(id);
    const i = this.gen.indexOf(id);
    return i < 0 ? null : this.gen.message(i).email;
  }

  has(id) {
    return this.get(id) !== null;
  }

  // Applies `change` to a private copy of the message and keeps it; returns the copy, or null.
  update(id, change) {
    const current = this.get(id);
    if (!current) return null;
    const copy = this.changed.has(id) ? current : structuredClone(current);
    change(copy);
    this.changed.set(id, copy);
    return copy;
  }

  remove(id) {
    if (!this.has(id)) return false;
    this.changed.set(id, null);
    return true;
  }

  // Adds a message (replacing one with the same id); `files` are the contents of its attachments.
  add(email, files = []) {
    if (this.gen.indexOf(email._id) < 0 && !this.addedIds.has(email._id)) {
      this.added.push(email._id);
      this.addedIds.add(email._id);
    }
    this.changed.set(email._id, email);
    (email.attachments ?? []).forEach((a, k) => { if (files[k]) this.uploads.set(a.attachmentId, files[k]); });
    return email;
  }

  // A new message dated now (or at `date`), not yet added.
  fresh(options = {}) {
    const n = this.freshCount++;
    const replyTo = options.replyTo ?? (n % 4 === 3 && this.gen.count > 0 ? (n * 7) % this.gen.count : -1);
    const { email, files } = this.gen.fresh(n, { date: Date.now(), ...options, replyTo });
    return { email, files };
  }

  addFresh(options) {
    const { email, files } = this.fresh(options);
    return this.add(email, files);
  }

  attachment(id, attachmentId) {
    const email = this.get(id);
    const k = email ? (email.attachments ?? []).findIndex((a) => a.attachmentId === attachmentId) : -1;
    if (k < 0) return null;
    if (this.uploads.has(attachmentId)) return this.uploads.get(attachmentId);
    const i = this.gen.indexOf(id);
    return i < 0 ? null : this.gen.message(i).files[k] ?? null;
  }

  // Every message, generated ones first (newest first), then the added ones in the order they came;
  // the first `skip` are passed over without being generated.
  * all(skip = 0) {
    for (let i = 0; i < this.gen.count; i++) {
      const id = this.gen.idOf(i);
      const m = this.changed.has(id) ? this.changed.get(id) : undefined;
      if (m === null) continue;
      if (skip > 0) {
        skip -= 1;
        continue;
      }
      yield m ?? this.gen.message(i).email;
    }
    for (const id of this.added) {
      const m = this.changed.get(id);
      if (!m || this.gen.indexOf(id) >= 0) continue;
      if (skip > 0) skip -= 1;
      else yield m;
    }
  }

  get size() {
    let n = this.gen.count;
    for (const [id, m] of this.changed) {
      const generated = this.gen.indexOf(id) >= 0;
      if (generated && m === null) n -= 1;
      if (!generated && m !== null) n += 1;
    }
    return n;
  }
}

module.exports = { Mailbox, Generator, demoUser, withGoogleAccount, hash32, rng };
