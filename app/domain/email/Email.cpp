#include "Email.h"

#include "JsonFields.h"
#include "RecordError.h"
#include "utils/TimeFormatter.h"

#include <QJsonArray>

namespace tovira::email {

namespace {

QList<Attachment> attachmentsFrom(const QJsonObject &json)
{
    // An absent key and a null both mean no attachments; any other value that is not an array is
    // an error.
    const QJsonValue value = json.value(u"attachments");
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isArray())
        throw RecordError(QStringLiteral("\"attachments\" must be an array of objects"));
    QList<Attachment> attachments;
    const QJsonArray array = value.toArray();
    attachments.reserve(array.size());
    for (const QJsonValue &element : array) {
        // One element of the wrong kind rejects the whole message, so a partial list is never
        // returned.
        if (!element.isObject())
            throw RecordError(QStringLiteral("\"attachments\" must be an array of objects"));
        attachments.append(Attachment::fromJson(element.toObject()));
    }
    return attachments;
}

// Declared ahead because decode and replyFrom call each other, one level deeper for each nested
// reply.
EmailPtr decode(const QJsonObject &json, int replyDepth);

// `replyDepth`: how many replies deep `json` itself lies (0 for the record decoded).
Reply replyFrom(const QJsonObject &json, int replyDepth)
{
    const QJsonValue value = json.value(u"reply");
    if (value.isString())
        return value.toString();
    if (value.isObject()) {
        // With the limit at 61, a message at depth 60 still decodes its reply as depth 61; an
        // object found in the reply at depth 61 is reduced to its id.
        if (replyDepth < Email::MaxReplyDepth)
            return decode(value.toObject(), replyDepth + 1);
        // The chain is cut here; the message beyond is named by its id, when it has one.
        const QJsonValue id = value.toObject().value(u"_id");
        if (id.isString() && !id.toString().isEmpty())
            return id.toString();
    }
    // Reached for an absent or null reply, for a value of another type, and for a cut message
    // without a usable id. None of these is an error, unlike a wrong type in the other fields.
    return std::monostate{};
}

EmailPtr decode(const QJsonObject &json, int replyDepth)
{
    auto email = std::make_shared<Email>();
    email->id = json::optionalText(json, u"_id");
    // The id is the record's key in the local store, where a lone surrogate would become U+FFFD and
    // two different ids the same key.
    if (replyDepth == 0 && !email->id.isValidUtf16())
        throw RecordError(QStringLiteral("\"_id\" is not valid Unicode: it holds a lone surrogate"));
    email->emailPreview = json::optionalText(json, u"email_preview");
    email->subject = json::optionalText(json, u"subject");
    email->deliveredTo = json::optionalText(json, u"delivered_to");
    email->replyTo = json::optionalText(json, u"reply_to");
    email->receivedFrom = json::optionalText(json, u"received_from");
    email->receivedDate = json::optionalText(json, u"received_date");
    email->googleLabels = json::optionalTextList(json, u"google_labels");
    email->textData = json::optionalBase64Text(json, u"text_data");
    const QString user = json::optionalText(json, u"user");
    email->user = json.value(u"user").isString() ? user : Email::defaultUserId();
    email->cc = json::optionalText(json, u"cc");
    email->bcc = json::optionalText(json, u"bcc");
    email->attachments = attachmentsFrom(json);
    email->provider = json::optionalText(json, u"provider");
    email->senderName = json::optionalText(json, u"sender_name");
    email->textHtml = json::optionalBase64Text(json, u"text_html");
    email->tags = json::optionalTextList(json, u"tags");
    email->providerEmailId = json::optionalText(json, u"provider_email_id");
    email->threadId = json::optionalText(json, u"thread_id");
    email->reply = replyFrom(json, replyDepth);
    return email;
}

} // namespace

EmailPtr Email::fromJson(const QJsonObject &json)
{
    return decode(json, 0);
}

EmailPtr Email::empty()
{
    return std::make_shared<Email>();
}

OrderedJson Email::toJson() const
{
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("email_preview"), emailPreview},
        {QStringLiteral("thread_id"), threadId},
        {QStringLiteral("subject"), subject},
        {QStringLiteral("delivered_to"), deliveredTo},
        {QStringLiteral("reply_to"), replyTo},
        {QStringLiteral("received_from"), receivedFrom},
        {QStringLiteral("received_date"), receivedDate},
        {QStringLiteral("cc"), cc},
        {QStringLiteral("bcc"), bcc},
        {QStringLiteral("google_labels"), googleLabels},
        {QStringLiteral("attachments"), QVariant::fromValue(attachments)},
        {QStringLiteral("text_data"), QString::fromLatin1(textData.toUtf8().toBase64())},
        {QStringLiteral("user"), user},
        {QStringLiteral("tags"), tags},
        {QStringLiteral("provider_email_id"), providerEmailId},
        {QStringLiteral("reply"), QVariant::fromValue(reply)},
    };
}

const Email::ReceivedDate &Email::received() const
{
    ReceivedDate &cached = parsedReceivedDate;
    // The parsed flag is needed besides the text: a fresh cache holds an empty text, which would
    // otherwise match an empty date never parsed.
    if (cached.parsed && cached.text == receivedDate)
        return cached;
    cached.text = receivedDate;
    cached.dateTime = utils::parseReceivedDate(receivedDate);
    // An invalid date gives 0, which is also the instant of the epoch itself; only
    // dateTime.isValid() tells them apart. For the weekday, 0 lies outside 1 to 7 and is
    // unambiguous.
    cached.instant = cached.dateTime.isValid() ? cached.dateTime.toMSecsSinceEpoch() : 0;
    cached.weekday = cached.dateTime.isValid() ? cached.dateTime.date().dayOfWeek() : 0;
    cached.parsed = true;
    return cached;
}

} // namespace tovira::email
