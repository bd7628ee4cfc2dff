'use strict';
// The address rule the client applies to To and Cc, and no stricter: 1 to 254 characters; a local part
// of at most 64 characters, dot-atoms or one quoted string; a domain of two or more labels, or an
// address literal in brackets ([192.0.2.1], [IPv6:2001:db8::1], the prefix in any case).

const net = require('node:net');

const ATOM_CHAR = /[A-Za-z0-9!#$%&'*+\-/=?^_`{|}~]/;
const LABEL_CHAR = /[A-Za-z0-9-]/;

// Characters above 255 count as letters in local parts and domain labels (internationalised mail).
const wide = (c) => c.codePointAt(0) > 255;

function isDotAtom(text) {
  if (text === '' || text.startsWith('.') || text.endsWith('.') || text.includes('..')) return false;
  for (const c of text) if (c !== '.' && !ATOM_CHAR.test(c) && !wide(c)) return false;
  return true;
}

function isQuotedString(text) {
  if (text.length < 2 || !text.startsWith('"') || !text.endsWith('"')) return false;
  const inner = text.slice(1, -1);
  for (let k = 0; k < inner.length; k++) {
    const c = inner[k];
    if (c === '\\') {
      k += 1;
      if (k >= inner.length) return false;
      continue;
    }
    if (c === '"' || c.charCodeAt(0) < 32 || c.charCodeAt(0) === 127) return false;
  }
  return true;
}

function isLabel(label) {
  if (label.length < 1 || label.length > 63 || label.startsWith('-') || label.endsWith('-')) return false;
  for (const c of label) if (!LABEL_CHAR.test(c) && !wide(c)) return false;
  return true;
}

function isDomain(domain) {
  if (domain.startsWith('[') && domain.endsWith(']')) {
    const literal = domain.slice(1, -1);
    if (/^ipv6:/i.test(literal)) return net.isIPv6(literal.slice(5));
    const parts = literal.split('.');
    return parts.length === 4 && parts.every((p) => /^\d{1,3}$/.test(p) && Number(p) <= 255);
  }
  const labels = domain.split('.');
  return labels.length >= 2 && labels.every(isLabel) && !/^\d+$/.test(labels[labels.length - 1]);
}

function isBareAddress(address) {
  if (address.length < 1 || address.length > 254) return false;
  const at = address.lastIndexOf('@');
  if (at <= 0) return false;
  const local = address.slice(0, at);
  const domain = address.slice(at + 1);
  if (local.length > 64) return false;
  return (isDotAtom(local) || isQuotedString(local)) && isDomain(domain);
}

// A bare address, or one in angle brackets after a display name ("Ann Lee <ann@example.org>").
function isEmailAddress(text) {
  const address = text.trim();
  const open = address.lastIndexOf('<');
  if (address.endsWith('>') && open >= 0 && !isQuotedString(address)) return isBareAddress(address.slice(open + 1, -1).trim());
  return isBareAddress(address);
}

// The addresses of a list separated by commas or semicolons; separators inside quotes do not count.
function splitAddressList(list) {
  const out = [];
  let current = '';
  let quoted = false;
  for (let k = 0; k < list.length; k++) {
    const c = list[k];
    if (c === '\\' && quoted) {
      current += c + (list[k + 1] ?? '');
      k += 1;
      continue;
    }
    if (c === '"') quoted = !quoted;
    if (!quoted && (c === ',' || c === ';')) {
      out.push(current);
      current = '';
    } else {
      current += c;
    }
  }
  out.push(current);
  return out.map((a) => a.trim()).filter(Boolean);
}

module.exports = { isEmailAddress, isBareAddress, splitAddressList };
