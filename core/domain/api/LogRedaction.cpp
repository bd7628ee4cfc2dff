#include "LogRedaction.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrl>

namespace tovira::api {

namespace {

const QString redacted = QStringLiteral("<redacted>");

QByteArray fromAnyBase64(QString text)
{
    text.remove(QRegularExpression(QStringLiteral("%3[dD]|=")));
    text.replace(QStringLiteral("%2B"), QStringLiteral("+"), Qt::CaseInsensitive);
    text.replace(QStringLiteral("%2F"), QStringLiteral("/"), Qt::CaseInsensitive);
    const QByteArray bytes = text.toLatin1();
    const auto decoded = QByteArray::fromBase64Encoding(
        bytes, QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals | QByteArray::AbortOnBase64DecodingErrors);
    if (decoded)
        return *decoded;
    const auto standard = QByteArray::fromBase64Encoding(
        bytes, QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals | QByteArray::AbortOnBase64DecodingErrors);
    return standard ? *standard : QByteArray();
}

// A JWT header: Base64 of a JSON object.
bool isJwtHeader(const QString &part)
{
    const QByteArray json = fromAnyBase64(part);
    if (!json.trimmed().startsWith('{'))
        return false;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    return error.error == QJsonParseError::NoError && document.isObject();
}

const QString base64Char = QStringLiteral("(?:[A-Za-z0-9_\\-+/]|%2[BbFf])");
const QString dot = QStringLiteral("(?:\\.|%2[Ee])");

QString redactJwts(QString text)
{
    static const QRegularExpression jwt(QStringLiteral("(%1{4,})%2%1{2,}%2%1*(?:=|%3[dD])*").arg(base64Char, dot));
    QString out;
    qsizetype last = 0;
    QRegularExpressionMatchIterator it = jwt.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        if (!isJwtHeader(match.captured(1)))
            continue;
        out += QStringView(text).mid(last, match.capturedStart() - last);
        out += redacted;
        last = match.capturedEnd();
    }
    if (last == 0)
        return text;
    out += QStringView(text).mid(last);
    return out;
}

bool holdsCredentialName(const QString &decoded)
{
    static const QRegularExpression names(QStringLiteral("auth_token|cookie|authorization"),
                                          QRegularExpression::CaseInsensitiveOption);
    return names.match(decoded).hasMatch();
}

// Base64 runs that hide a JWT or a credential.
QString redactBase64Runs(QString text)
{
    static const QRegularExpression run(QStringLiteral("%1{16,}(?:=|%3[dD]){0,2}").arg(base64Char));
    QString out;
    qsizetype last = 0;
    QRegularExpressionMatchIterator it = run.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QString decoded = QString::fromUtf8(fromAnyBase64(match.captured(0)));
        if (decoded.isEmpty() || (redactJwts(decoded) == decoded && !holdsCredentialName(decoded)))
            continue;
        out += QStringView(text).mid(last, match.capturedStart() - last);
        out += redacted;
        last = match.capturedEnd();
    }
    if (last == 0)
        return text;
    out += QStringView(text).mid(last);
    return out;
}

QString redactNamedValues(QString text)
{
    // The name, an optional closing quote, ":" or "=", optional spaces and an opening quote; then the
    // value up to a quote, a line end, or "&" in a query.
    static const QRegularExpression named(
        QStringLiteral("((?:set-cookie|cookie|authorization|auth_token|auth%5Ftoken)[\"']?\\s*(?:[:=]|%3[aAdD])\\s*[\"']?)"
                       "([^\"'\\r\\n&]+)"),
        QRegularExpression::CaseInsensitiveOption);
    return text.replace(named, QStringLiteral("\\1") + redacted);
}

} // namespace

QString redactCredentials(const QString &text, const QString &token)
{
    QString out = text;
    if (!token.isEmpty()) {
        const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(token));
        const QString dotsEncoded = QString(token).replace(QLatin1Char('.'), QStringLiteral("%2E"));
        const QByteArray utf8 = token.toUtf8();
        for (const QString &form : {token, encoded, dotsEncoded, QString::fromLatin1(utf8.toBase64()),
                                    QString::fromLatin1(utf8.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))})
            out.replace(form, redacted, Qt::CaseInsensitive);
    }
    out = redactNamedValues(out);
    out = redactJwts(out);
    out = redactBase64Runs(out);
    return out;
}

} // namespace tovira::api
