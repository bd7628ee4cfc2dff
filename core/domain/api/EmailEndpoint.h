#pragma once

#include <QString>

namespace tovira::api {

// The paths of the backend's mail API, relative to the base address. Created only through the named
// constructors, one per operation.
//
// Identifiers come from the backend and are inserted into the path as they are, except that every
// character outside the unreserved URL set (letters, digits, "-", ".", "_", "~") is percent-encoded
// (UTF-8), and an identifier made only of dots has its dots encoded too. So an identifier can never
// add a path segment, a query or a fragment: it always names one segment. URLs decode "%2E" back to
// ".", so ApiService refuses to send a path with a "." or ".." segment at all.
class EmailEndpoint
{
public:
    static EmailEndpoint sendEmail();                       // POST
    static EmailEndpoint replyEmail(const QString &id);     // POST
    static EmailEndpoint draftEmail();                      // POST
    static EmailEndpoint getEmail(const QString &id);       // GET
    static EmailEndpoint removeEmailTag(const QString &id); // PUT {"tag": "UNREAD"}
    static EmailEndpoint pinEmail(const QString &id);       // PUT
    static EmailEndpoint unpinEmail(const QString &id);     // PUT
    static EmailEndpoint trashEmail(const QString &id);     // PUT
    static EmailEndpoint moveToInbox(const QString &id);    // PUT
    static EmailEndpoint deleteEmail(const QString &id);    // DELETE
    static EmailEndpoint downloadAttachment(const QString &id, const QString &attachmentId); // GET
    static EmailEndpoint downloadAttachments(const QString &id);                             // GET

    const QString &path() const { return m_path; }

    // True for the paths of downloadAttachment and downloadAttachments, whose answers carry file
    // contents and may be larger than other answers.
    static bool isAttachmentDownload(const QString &path);

    // One path segment for an identifier, as described above.
    static QString segment(const QString &identifier);

private:
    explicit EmailEndpoint(QString path) : m_path(std::move(path)) {}
    QString m_path;
};

} // namespace tovira::api
