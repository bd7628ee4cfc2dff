#pragma once

#include <QString>

namespace tovira::email {

// The syntax check of one e-mail address:
// - 1 to 254 characters in all; a local part of 1 to 64 characters, the at sign, then the domain;
// - the local part is either atoms joined by single dots (ASCII letters, digits, any character above
//   code 255, and !#$%&'*+-/=?^_`{|}~) or one quoted string (printable ASCII other than the quote and
//   the backslash, characters above code 255, and backslash pairs);
// - the domain is either two or more labels joined by dots (ASCII letters, digits, "-" and
//   characters above code 255, 1 to 63 characters, not starting or ending with "-", the last one not
//   made of digits only), or an address literal in square brackets: IPv4 in dotted decimal, or IPv6
//   after the prefix "ipv6:" in any letter case.
// Nothing around the address is tolerated: no spaces, no display name, no list.
bool isValidEmailAddress(const QString &address);

// The compose form's validators: the message shown under the field, or the empty text.
namespace validation {

inline QString toMissingText() { return QStringLiteral("Please enter a valid email address in either To or Bcc"); }
inline QString toInvalidText() { return QStringLiteral("Please enter a valid email address"); }
inline QString bccInvalidText() { return QStringLiteral("Please enter valid email addresses separated by commas"); }

// To holds exactly one address; it may be empty only when Bcc holds something.
QString toError(const QString &to, const QString &bcc);
// Bcc is empty, or addresses separated by commas (white space around each is allowed).
QString bccError(const QString &bcc);

} // namespace validation

} // namespace tovira::email
