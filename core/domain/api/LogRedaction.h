#pragma once

#include <QString>

namespace tovira::api {

// A backend text (an echoed request, an error page) made fit for the diagnostic log: whatever could be
// a credential is replaced by "<redacted>":
// - the value after a cookie, set-cookie, authorization or auth_token name (as a header line, a JSON
//   member or a query parameter), to the end of the value;
// - anything shaped like a JWT (three Base64 parts joined by dots, the dots possibly percent-encoded)
//   whose first part decodes to a JSON object;
// - a Base64 run whose decoded text holds such a JWT or one of those names;
// - the given token itself, plain, percent-encoded or in Base64.
QString redactCredentials(const QString &text, const QString &token = QString());

} // namespace tovira::api
