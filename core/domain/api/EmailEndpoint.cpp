/*
 * Builds request paths as plain text, passing each identifier through segment so that it cannot
 * change the shape of the path. ApiService joins the result to the base address and uses
 * isAttachmentDownload to pick the size limit for the answer.
 */
#include "EmailEndpoint.h"

#include <QUrl>

namespace tovira::api {

// Encodes "a/b" as "a%2Fb", leaves "a.b" as it is, and turns ".." into "%2E%2E". ApiService still
// refuses that last form, since its check decodes segments first. An empty identifier gives an
// empty segment.
QString EmailEndpoint::segment(const QString &identifier)
{
    // "." and ".." are dot-segments that URL normalisation (ours, a proxy's) would resolve.
    const bool onlyDots = !identifier.isEmpty() && identifier.count(QLatin1Char('.')) == identifier.size();
    // The third argument names extra characters to encode; dots are unreserved and would otherwise
    // stay plain.
    const QByteArray encoded =
        QUrl::toPercentEncoding(identifier, QByteArray(), onlyDots ? QByteArray(".") : QByteArray());
    return QString::fromLatin1(encoded);
}

EmailEndpoint EmailEndpoint::sendEmail()
{
    return EmailEndpoint(QStringLiteral("/email/send"));
}

EmailEndpoint EmailEndpoint::replyEmail(const QString &id)
{
    // The identifier sits in the middle here: "7" gives "/email/7/reply". An unencoded slash in it
    // would move the operation name to another position.
    return EmailEndpoint(QStringLiteral("/email/") + segment(id) + QStringLiteral("/reply"));
}

EmailEndpoint EmailEndpoint::draftEmail()
{
    return EmailEndpoint(QStringLiteral("/email/draft/create"));
}

EmailEndpoint EmailEndpoint::getEmail(const QString &id)
{
    return EmailEndpoint(QStringLiteral("/email/") + segment(id));
}

EmailEndpoint EmailEndpoint::removeEmailTag(const QString &id)
{
    return EmailEndpoint(QStringLiteral("/email/") + segment(id) + QStringLiteral("/remove-tag"));
}

EmailEndpoint EmailEndpoint::pinEmail(const QString &id)
{
    return EmailEndpoint(QStringLiteral("/email/pin/") + segment(id));
}

EmailEndpoint EmailEndpoint::unpinEmail(const QString &id)
{
    return EmailEndpoint(QStringLiteral("/email/unpin/") + segment(id));
}

EmailEndpoint EmailEndpoint::trashEmail(const QString &id)
{
    return EmailEndpoint(QStringLiteral("/email/trash/") + segment(id));
}

EmailEndpoint EmailEndpoint::moveToInbox(const QString &id)
{
    return EmailEndpoint(QStringLiteral("/email/move/inbox/") + segment(id));
}

EmailEndpoint EmailEndpoint::deleteEmail(const QString &id)
{
    return EmailEndpoint(QStringLiteral("/email/delete/") + segment(id));
}

namespace {
// Identifiers are single encoded segments, so no other path can start with this.
const QString downloadPrefix = QStringLiteral("/email/download/email/");
} // namespace

bool EmailEndpoint::isAttachmentDownload(const QString &path)
{
    // Compares the path as text, so it must be given the relative path and not the full URL. Both
    // download builders use the same prefix constant, which keeps this test in step with them.
    return path.startsWith(downloadPrefix);
}

EmailEndpoint EmailEndpoint::downloadAttachment(const QString &id, const QString &attachmentId)
{
    // Both identifiers are encoded separately: "m1" and "a/b" give
    // "/email/download/email/m1/attachment/a%2Fb".
    return EmailEndpoint(downloadPrefix + segment(id) +
                         QStringLiteral("/attachment/") + segment(attachmentId));
}

EmailEndpoint EmailEndpoint::downloadAttachments(const QString &id)
{
    return EmailEndpoint(downloadPrefix + segment(id) +
                         QStringLiteral("/attachments"));
}

} // namespace tovira::api
