#pragma once

#include "Email.h"

#include <QObject>
#include <QVariantMap>

namespace tovira::email {

// The message open in the details view. It holds the record and its details while it is open (a
// stored record reads its bodies, attachments and answered message from disk as it opens), counts
// the openings so that the last click wins, and gives views the open message as a map of its fields.
class OpenMessage : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The open record; Email::empty() when no message is open. Never null.
    const EmailPtr &email() const { return m_email; }
    QString id() const { return m_email->id; }
    bool isOpen(const EmailPtr &email) const { return email && email == m_email; }

    // A new opening begins; returns its number. One that finishes after a later one began must not
    // show (isLatest).
    quint64 beginOpening() { return ++m_openings; }
    bool isLatest(quint64 opening) const { return opening == m_openings; }

    // Opens `email` (null: none) once its details are read. When they cannot be read the user is
    // told, the message on screen stays, and false is returned.
    bool open(EmailPtr email);
    // No message open.
    void close();
    // The open record changed in place: views read it again.
    void refresh() { Q_EMIT changed(); }

    // Every field of the open message under its field name ("attachments" a list of maps with
    // filename, mimeType, attachmentId, size; "reply" null, an id text, or such a map one level
    // deep); an empty "id" means no message is open. A record whose details cannot be read shows as
    // no message rather than without its body.
    QVariantMap forViews() const;
    // Every field of `email`; answered messages are maps `replyDepth` levels deep, then ids.
    static QVariantMap viewOf(const Email &email, int replyDepth);

Q_SIGNALS:
    void changed();

private:
    // Reads the details of `email` and holds them; false (the user told) when they cannot be read.
    bool holdDetails(const EmailPtr &email);

    EmailPtr m_email = Email::empty();
    EmailDetailsPtr m_details;
    quint64 m_openings = 0;
};

} // namespace tovira::email
