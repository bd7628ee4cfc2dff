/*
 * Role names and role values both come from walking the same field table, and both number a
 * field's role as Qt::UserRole plus its number, so the two stay matched.
 */
#include "EmailRoles.h"

#include "MailTags.h"
#include "utils/TimeFormatter.h"

namespace tovira::email {

QHash<int, QByteArray> EmailRoles::names()
{
    static const QHash<int, QByteArray> all = [] {
        QHash<int, QByteArray> names{
            {HasAttachmentsRole, "hasAttachments"},
            {TimeTextRole, "timeText"},
            {IsTrashedRole, "isTrashed"},
            {IsPinnedRole, "isPinned"},
            {GroupRole, "group"},
        };
        forEachEmailField([&names](const auto &field) {
            // A field with a null role name gets no entry.
            if (field.role)
                names.insert(Qt::UserRole + field.number, field.role);
        });
        return names;
    }();
    return all;
}

QVariant EmailRoles::data(const Email &email, int role)
{
    switch (role) {
    case HasAttachmentsRole:
        return email.hasAttachments();
    case TimeTextRole:
        return utils::TimeFormatter::formatUTCAsLocalTimeWithAmPm(email.received().dateTime());
    case IsTrashedRole:
        return email.hasTag(tag::Trash);
    case IsPinnedRole:
        return email.hasTag(tag::Pinned);
    default:
        break;
    }
    // Stays invalid when no field matches, which is also how GroupRole ends.
    QVariant value;
    forEachEmailField([&](const auto &field) {
        // For a field not marked inList this branch is discarded at compile time, so its role
        // yields an invalid QVariant even when names() lists it.
        if constexpr (std::remove_cvref_t<decltype(field)>::inList) {
            if (field.role && role == Qt::UserRole + field.number)
                value = QVariant::fromValue(field.get(email));
        }
    });
    return value;
}

} // namespace tovira::email
