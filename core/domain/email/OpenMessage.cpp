#include "OpenMessage.h"

#include "EmailFields.h"
#include "MailLog.h"
#include "domain/system/NoticeSink.h"


namespace tovira::email {

namespace {

QVariantMap attachmentForViews(const Attachment &attachment)
{
    return {
        {QStringLiteral("filename"), attachment.filename},
        {QStringLiteral("mimeType"), attachment.mimeType},
        {QStringLiteral("attachmentId"), attachment.attachmentId},
        {QStringLiteral("size"), attachment.size},
    };
}

} // namespace

QVariantMap OpenMessage::viewOf(const Email &email, int replyDepth)
{
    const EmailDetailsPtr details = email.details();
    QVariantMap view;
    forEachEmailField([&](const auto &field) {
        using Value = typename std::remove_cvref_t<decltype(field)>::Value;
        const Value &value = field.get(email, *details);
        QVariant shown;
        if constexpr (std::is_same_v<Value, QList<Attachment>>) {
            QVariantList attachments;
            attachments.reserve(value.size());
            for (const Attachment &attachment : value)
                attachments.append(attachmentForViews(attachment));
            shown = attachments;
        } else if constexpr (std::is_same_v<Value, Reply>) {
            if (const auto *id = std::get_if<QString>(&value)) {
                shown = *id;
            } else if (const auto *answered = std::get_if<EmailPtr>(&value); answered && *answered) {
                // A chain of answered messages is shown one level deep; deeper levels keep only their id.
                shown = replyDepth > 0 ? QVariant(viewOf(**answered, replyDepth - 1)) : QVariant((*answered)->id);
            }
        } else {
            shown = value;
        }
        view.insert(field.name.toString(), shown);
    });
    return view;
}

QVariantMap OpenMessage::forViews() const
{
    try {
        return viewOf(*m_email, 1);
    } catch (const std::exception &error) {
        // Its body is read from the local store, which failed: no message is shown rather than this
        // one without its body.
        qCWarning(lcMail, "The open message could not be read: %s", error.what());
        return viewOf(Email(), 0);
    }
}

bool OpenMessage::holdDetails(const EmailPtr &email)
{
    // A stored message's body, HTML body, attachments and answered message are read from the local
    // store as it opens, and kept while it is open. One that cannot be read is not opened.
    try {
        m_details = email ? email->details() : nullptr;
        return true;
    } catch (const std::exception &error) {
        m_details = nullptr;
        qCWarning(lcMail, "A message could not be read from the local store: %s", error.what());
        system::notices::error(
            QStringLiteral("This message could not be read from the local store: its stored copy was changed or damaged."));
        return false;
    }
}

bool OpenMessage::open(EmailPtr email)
{
    if (!holdDetails(email))
        return false;
    m_email = email ? std::move(email) : Email::empty();
    Q_EMIT changed();
    return true;
}

void OpenMessage::close()
{
    m_email = Email::empty();
    m_details = nullptr;
    Q_EMIT changed();
}

} // namespace tovira::email
