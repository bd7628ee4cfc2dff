'use strict';
// Session tokens: HS256 JWTs whose payload is {exp, iat, jti, user}. The client decodes the payload to
// learn who is signed in and when the session ends; this server is the only judge of validity.

const crypto = require('node:crypto');
const jwt = require('jsonwebtoken');
const { DEFAULTS, DEFAULT_SECRET, isLoopbackHost } = require('./settings');

class TokenIssuer {
  constructor({ secret = process.env.DEVSERVER_JWT_SECRET || DEFAULT_SECRET, ttlSeconds = DEFAULTS.tokenTtl } = {}) {
    this.secret = secret;
    this.ttlSeconds = ttlSeconds;
    this.bootId = crypto.randomBytes(4).toString('hex');
    this.serial = 0;
    this.validFromSerial = 0; // tokens with a lower serial (or from another run) are revoked once this is > 0
    this.revoked = new Set(); // single tokens revoked by their jti
  }

  get usesDefaultSecret() {
    return this.secret === DEFAULT_SECRET;
  }

  // A token for `user`; `expiresIn` (seconds, may be negative for an already expired token) overrides the TTL.
  mint(user, { expiresIn } = {}) {
    const now = Math.floor(Date.now() / 1000);
    const ttl = Number.isFinite(expiresIn) ? Math.trunc(expiresIn) : this.ttlSeconds;
    this.serial += 1;
    // The signer would drop "iat" under noTimestamp; minted tokens carry it.
    return jwt.sign({ exp: now + ttl, iat: now, jti: `${this.bootId}.${this.serial}`, user }, this.secret, { algorithm: 'HS256' });
  }

  // Signs an arbitrary payload as it is (tests use this for odd payloads).
  sign(payload) {
    return jwt.sign(payload, this.secret, { algorithm: 'HS256', noTimestamp: true });
  }

  // Every token issued so far stops being accepted; later ones work.
  revokeAll() {
    this.validFromSerial = this.serial + 1;
  }

  // One token stops being accepted (rotation that revokes the token it replaces).
  revoke(jti) {
    if (jti !== undefined) this.revoked.add(String(jti));
  }

  reset() {
    this.validFromSerial = 0;
    this.revoked.clear();
  }

  // {ok: true, payload} or {ok: false, reason} with reason one of missing, malformed, expired, invalid, revoked.
  verify(token) {
    if (!token) return { ok: false, reason: 'missing' };
    let payload;
    try {
      payload = jwt.verify(token, this.secret, { algorithms: ['HS256'] });
    } catch (err) {
      if (err.name === 'TokenExpiredError') return { ok: false, reason: 'expired' };
      if (/malformed|jwt must be|invalid token|unexpected token/i.test(err.message)) return { ok: false, reason: 'malformed' };
      return { ok: false, reason: 'invalid' };
    }
    if (typeof payload !== 'object' || payload === null || typeof payload.user !== 'object' || payload.user === null) {
      return { ok: false, reason: 'invalid' };
    }
    if (typeof payload.exp !== 'number') return { ok: false, reason: 'invalid' };
    if (this.validFromSerial > 0 && !this.#issuedSinceRevocation(payload.jti)) return { ok: false, reason: 'revoked' };
    if (this.revoked.has(String(payload.jti))) return { ok: false, reason: 'revoked' };
    return { ok: true, payload };
  }

  #issuedSinceRevocation(jti) {
    const [boot, serial] = String(jti ?? '').split('.');
    return boot === this.bootId && Number(serial) >= this.validFromSerial;
  }
}

module.exports = { TokenIssuer, DEFAULT_SECRET, isLoopbackHost };
