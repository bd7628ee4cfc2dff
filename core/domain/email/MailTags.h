#pragma once

#include <QString>

// The tags a message carries: folder tags decide where it is listed, state tags are shown or acted on.
// Tags are compared exactly (case-sensitive).
namespace tovira::email::tag {

inline const QString Inbox = QStringLiteral("INBOX");
inline const QString Sent = QStringLiteral("SENT");
inline const QString Draft = QStringLiteral("DRAFT");
inline const QString Spam = QStringLiteral("SPAM");
inline const QString Trash = QStringLiteral("TRASH");
inline const QString Pinned = QStringLiteral("PINNED");
inline const QString Unread = QStringLiteral("UNREAD");
inline const QString Reply = QStringLiteral("REPLY");

} // namespace tovira::email::tag
