#include "Email.h"

#include "EmailFields.h"
#include "JsonFields.h"
#include "RecordError.h"
#include "store/BoxError.h"
#include "utils/TimeFormatter.h"

#include <QDate>
#include <QJsonArray>
#include <QStringDecoder>
#include <QStringEncoder>

#include <cstring>
#include <optional>

namespace tovira::email {

namespace {

// A stored text as the box's reader decodes it: strict UTF-8, a leading byte order mark kept as a
// character (QString::fromUtf8 would drop it).
QString decodeStoredText(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

QList<Attachment> attachmentsFrom(const QJsonObject &json)
{
    const QJsonValue value = json.value(u"attachments");
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isArray())
        throw RecordError(QStringLiteral("\"attachments\" must be an array of objects"));
    QList<Attachment> attachments;
    const QJsonArray array = value.toArray();
    attachments.reserve(array.size());
    for (const QJsonValue &element : array) {
        if (!element.isObject())
            throw RecordError(QStringLiteral("\"attachments\" must be an array of objects"));
        attachments.append(Attachment::fromJson(element.toObject()));
    }
    return attachments;
}

EmailPtr decode(const QJsonObject &json, int replyDepth);

// `replyDepth`: how many replies deep `json` itself lies (0 for the record decoded).
Reply replyFrom(const QJsonObject &json, int replyDepth)
{
    const QJsonValue value = json.value(u"reply");
    if (value.isString())
        return value.toString();
    if (value.isObject()) {
        if (replyDepth < Email::MaxReplyDepth)
            return decode(value.toObject(), replyDepth + 1);
        // The chain is cut here; the message beyond is named by its id, when it has one.
        const QJsonValue id = value.toObject().value(u"_id");
        if (id.isString() && !id.toString().isEmpty())
            return id.toString();
    }
    return std::monostate{};
}

EmailPtr decode(const QJsonObject &json, int replyDepth)
{
    auto email = std::make_shared<Email>();
    EmailDetails details;
    // Fields are read in the order of their numbers: the first wrong value is the one reported.
    forEachEmailField([&](const auto &field) {
        using Value = typename std::remove_cvref_t<decltype(field)>::Value;
        const auto into = [&](Value value) { field.set(*email, details, std::move(value)); };
        if constexpr (std::is_same_v<Value, QString>) {
            if (field.json == JsonText::Base64)
                into(json::optionalBase64Text(json, field.jsonKey));
            else
                into(json::optionalText(json, field.jsonKey));
        } else if constexpr (std::is_same_v<Value, QStringList>) {
            into(json::optionalTextList(json, field.jsonKey));
        } else if constexpr (std::is_same_v<Value, QList<Attachment>>) {
            into(attachmentsFrom(json));
        } else {
            static_assert(std::is_same_v<Value, Reply>);
            into(replyFrom(json, replyDepth));
        }
        // The id is the record's key in the local store, where a lone surrogate would become U+FFFD
        // and two different ids the same key.
        if (field.number == fields::id.number && replyDepth == 0 && !email->id.isValidUtf16())
            throw RecordError(QStringLiteral("\"_id\" is not valid Unicode: it holds a lone surrogate"));
    });
    // Only a text names the user; absent or null, the message is the default user's (an empty text
    // stays empty).
    if (!json.value(fields::user.jsonKey).isString())
        email->user = Email::defaultUserId();
    email->setDetails(std::move(details));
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
    const EmailDetailsPtr d = details();
    OrderedJson json;
    auto put = [&](const auto &field) {
        const auto &value = field.get(*this, *d);
        using Value = typename std::remove_cvref_t<decltype(field)>::Value;
        QVariant written;
        if constexpr (std::is_same_v<Value, QString>)
            written = field.json == JsonText::Base64 ? QString::fromLatin1(value.toUtf8().toBase64()) : value;
        else
            written = QVariant::fromValue(value);
        // This form names the id "id", where the backend's messages name it "_id".
        const QString key = field.number == fields::id.number ? QStringLiteral("id") : field.jsonKey.toString();
        json.append({key, written});
    };
    // The map keeps an order of its own and leaves out the provider, the sender's name and the HTML
    // body; it is not the form the store writes.
    put(fields::id);
    put(fields::emailPreview);
    put(fields::threadId);
    put(fields::subject);
    put(fields::deliveredTo);
    put(fields::replyTo);
    put(fields::receivedFrom);
    put(fields::receivedDate);
    put(fields::cc);
    put(fields::bcc);
    put(fields::googleLabels);
    put(fields::attachments);
    put(fields::textData);
    put(fields::user);
    put(fields::tags);
    put(fields::providerEmailId);
    put(fields::reply);
    return json;
}

std::recursive_mutex &Email::detailsMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

EmailDetailsPtr Email::details() const
{
    std::lock_guard lock(detailsMutex());
    if (m_details)
        return m_details;
    if (EmailDetailsPtr read = m_read.lock())
        return read;
    if (!m_source) {
        if (m_detailsInFrame)
            throw store::BoxError(QStringLiteral("The message \"%1\" was read without its details, and no box file "
                                                 "is known to hold them.")
                                      .arg(id));
        static const EmailDetailsPtr none = std::make_shared<const EmailDetails>();
        return none;
    }
    EmailDetailsPtr read = m_source->readDetails(id, m_offset, m_length);
    m_read = read;
    return read;
}

bool Email::detailsInMemory() const
{
    std::lock_guard lock(detailsMutex());
    return m_details || !m_read.expired() || (!m_source && !m_detailsInFrame);
}

namespace {

// The details apart from their control block, never with std::make_shared: a record keeps a weak
// pointer to the details it last read, and a weak pointer keeps the whole block of a make_shared
// object allocated after the object itself is gone (some 300 bytes a record, for every record a
// search index rebuild or an export has read).
template<typename... Args>
std::shared_ptr<EmailDetails> newDetails(Args &&...args)
{
    return std::shared_ptr<EmailDetails>(new EmailDetails(std::forward<Args>(args)...));
}

} // namespace

void Email::editDetails(const std::function<void(EmailDetails &)> &edit)
{
    // Copied, never changed in place: whoever holds the details read before keeps them as they were.
    auto edited = newDetails(*details());
    edit(*edited);
    m_hasAttachments = !edited->attachments.isEmpty();
    std::lock_guard lock(detailsMutex());
    m_details = std::move(edited);
    m_read.reset();
}

void Email::setDetails(EmailDetails details)
{
    m_hasAttachments = !details.attachments.isEmpty();
    EmailDetailsPtr replaced = newDetails(std::move(details));
    std::lock_guard lock(detailsMutex());
    m_details = std::move(replaced);
    m_read.reset();
    m_detailsInFrame = false;
}

void Email::leaveDetailsInFrame(bool hasAttachments)
{
    std::lock_guard lock(detailsMutex());
    m_hasAttachments = hasAttachments;
    m_details.reset();
    m_read.reset();
    m_detailsInFrame = true;
}

void Email::setDeliveredTo(QString value)
{
    editDetails([&](EmailDetails &d) { d.deliveredTo = std::move(value); });
}

void Email::setReplyTo(QString value)
{
    editDetails([&](EmailDetails &d) { d.replyTo = std::move(value); });
}

void Email::setGoogleLabels(QStringList value)
{
    editDetails([&](EmailDetails &d) { d.googleLabels = std::move(value); });
}

void Email::setTextData(QString value)
{
    editDetails([&](EmailDetails &d) { d.textData = std::move(value); });
}

void Email::setCc(QString value)
{
    editDetails([&](EmailDetails &d) { d.cc = std::move(value); });
}

void Email::setBcc(QString value)
{
    editDetails([&](EmailDetails &d) { d.bcc = std::move(value); });
}

void Email::setAttachments(QList<Attachment> value)
{
    editDetails([&](EmailDetails &d) { d.attachments = std::move(value); });
}

void Email::setProvider(QString value)
{
    editDetails([&](EmailDetails &d) { d.provider = std::move(value); });
}

void Email::setTextHtml(QString value)
{
    editDetails([&](EmailDetails &d) { d.textHtml = std::move(value); });
}

void Email::setProviderEmailId(QString value)
{
    editDetails([&](EmailDetails &d) { d.providerEmailId = std::move(value); });
}

void Email::setThreadId(QString value)
{
    editDetails([&](EmailDetails &d) { d.threadId = std::move(value); });
}

void Email::setReply(Reply value)
{
    editDetails([&](EmailDetails &d) { d.reply = std::move(value); });
}


void Email::keepDetailsIn(std::shared_ptr<const EmailDetailsSource> source, qint64 offset, quint32 length,
                          const EmailDetails *written)
{
    std::lock_guard lock(detailsMutex());
    // Details changed since the frame was encoded stay in memory: the next write stores them.
    if (!written || m_details.get() == written) {
        m_read = m_details;
        m_details.reset();
    }
    m_source = std::move(source);
    m_offset = offset;
    m_length = length;
}

void Email::moveFrame(std::shared_ptr<const EmailDetailsSource> source, qint64 offset, quint32 length)
{
    std::lock_guard lock(detailsMutex());
    m_source = std::move(source);
    m_offset = offset;
    m_length = length;
}

QString Email::packedText(int which) const
{
    const qsizetype begin = which == 0 ? 0 : qsizetype(m_textEnd[which - 1]);
    const qsizetype end = which < 2 ? qsizetype(m_textEnd[which]) : m_texts.size();
    if (end <= begin)
        return {};
    const char *at = m_texts.constData() + begin;
    if (m_textsWide)
        return QString(reinterpret_cast<const QChar *>(at), (end - begin) / qsizetype(sizeof(QChar)));
    return decodeStoredText(QByteArrayView(at, end - begin));
}

void Email::setPackedText(int which, const QString &value)
{
    const qsizetype begin = which == 0 ? 0 : qsizetype(m_textEnd[which - 1]);
    const qsizetype end = which < 2 ? qsizetype(m_textEnd[which]) : m_texts.size();
    const bool wide = m_textsWide || !value.isValidUtf16();
    if (wide != m_textsWide) {
        // A lone surrogate: every text goes to UTF-16 (they do not come back, which costs nothing).
        QString texts[3] = {packedText(0), packedText(1), packedText(2)};
        texts[which] = value;
        QByteArray block;
        for (int i = 0; i < 3; ++i) {
            block.append(reinterpret_cast<const char *>(texts[i].constData()), texts[i].size() * qsizetype(sizeof(QChar)));
            if (i < 2)
                m_textEnd[i] = quint32(block.size());
        }
        m_texts = std::move(block);
        m_textsWide = true;
        return;
    }
    // The other texts keep their bytes: only this one is encoded.
    const QByteArray encoded = wide ? QByteArray(reinterpret_cast<const char *>(value.constData()),
                                                 value.size() * qsizetype(sizeof(QChar)))
                                    : value.toUtf8();
    QByteArray block;
    block.reserve(m_texts.size() - (end - begin) + encoded.size());
    block.append(m_texts.constData(), begin);
    block.append(encoded);
    block.append(m_texts.constData() + end, m_texts.size() - end);
    const qint64 shift = qint64(encoded.size()) - qint64(end - begin);
    for (int i = which; i < 2; ++i)
        m_textEnd[i] = quint32(qint64(m_textEnd[i]) + shift);
    m_texts = std::move(block);
}

namespace {
// The form the backend writes every date in (JavaScript's toISOString, "2026-11-25T12:44:00.000Z"),
// written out by hand: the box's reader compares it with every stored date, and QDateTime's
// formatting would cost more than the rest of reading the record. Empty outside the years 0 to 9999.
QString backendDateText(qint64 instant)
{
    constexpr qint64 msPerDay = 86400000;
    qint64 days = instant / msPerDay;
    qint64 ms = instant % msPerDay;
    if (ms < 0) {
        ms += msPerDay;
        --days;
    }
    // The civil date of a day count (days since 1970-01-01), in the proleptic Gregorian calendar.
    days += 719468;
    const qint64 era = (days >= 0 ? days : days - 146096) / 146097;
    const qint64 dayOfEra = days - era * 146097;
    const qint64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const qint64 shifted = (5 * dayOfYear + 2) / 153;
    const qint64 day = dayOfYear - (153 * shifted + 2) / 5 + 1;
    const qint64 month = shifted < 10 ? shifted + 3 : shifted - 9;
    const qint64 year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    if (year < 0 || year > 9999)
        return {};
    QString text(24, Qt::Uninitialized);
    QChar *out = text.data();
    const auto put = [&out](qint64 value, int digits) {
        for (int i = digits - 1; i >= 0; --i, value /= 10)
            out[i] = QChar(u'0' + char16_t(value % 10));
        out += digits;
    };
    const auto mark = [&out](char16_t c) { *out++ = QChar(c); };
    put(year, 4), mark(u'-'), put(month, 2), mark(u'-'), put(day, 2), mark(u'T');
    put(ms / 3600000, 2), mark(u':'), put(ms / 60000 % 60, 2), mark(u':'), put(ms / 1000 % 60, 2), mark(u'.');
    put(ms % 1000, 3), mark(u'Z');
    return text;
}


// Whether the date's text is the backend's form of its instant to the letter: reading it back from the
// instant then always gives the same text.
bool isBackendDate(const QString &text, const Email::ReceivedDate &date)
{
    return date.valid && date.utc && text.size() == 24 && backendDateText(date.instant) == text;
}

// A date in the backend's own form ("2026-11-25T12:44:00.000Z", from the year 1601 on), read from its
// bytes as parseReceivedDate reads its text, and so written again from its instant alone: nothing for
// any other text, which is read the general way. (Parsing the date with QDateTime took a tenth of
// the decoding of a stored record.)
std::optional<Email::ReceivedDate> backendDate(QByteArrayView text)
{
    static constexpr char Shape[] = "dddd-dd-ddTdd:dd:dd.dddZ";
    if (text.size() != qsizetype(sizeof Shape - 1))
        return std::nullopt;
    const char *c = text.data();
    for (std::size_t i = 0; i + 1 < sizeof Shape; ++i) {
        if (Shape[i] == 'd' ? (c[i] < '0' || c[i] > '9') : c[i] != Shape[i])
            return std::nullopt;
    }
    const auto number = [c](int from, int digits) {
        int value = 0;
        for (int i = from; i < from + digits; ++i)
            value = value * 10 + (c[i] - '0');
        return value;
    };
    const int year = number(0, 4);
    const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2), ms = number(20, 3);
    // (A leap second, or the 24:00 that ISO dates allow, is read the general way.)
    const QDate day(year, number(5, 2), number(8, 2));
    if (year < 1601 || !day.isValid() || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    constexpr qint64 JulianDayOf1970 = 2440588;
    const qint64 days = day.toJulianDay() - JulianDayOf1970;
    Email::ReceivedDate date;
    date.instant = days * 86400000 + qint64(hour) * 3600000 + minute * 60000 + second * 1000 + ms;
    date.weekday = quint8(day.dayOfWeek());
    date.valid = true;
    date.utc = true;
    date.parsed = true;
    return date;
}

// The length of a valid UTF-16 text in UTF-8.
qsizetype utf8Length(QStringView text)
{
    qsizetype bytes = 0;
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        bytes += unit < 0x80 ? 1 : unit < 0x800 || QChar::isSurrogate(unit) ? 2 : 3;
    }
    return bytes;
}
} // namespace

void Email::setReceivedDate(const QString &value)
{
    m_received = parsedDate(value);
    m_dateFromInstant = isBackendDate(value, m_received);
    setPackedText(2, m_dateFromInstant ? QString() : value);
}

void Email::setListTexts(const QString &preview, const QString &subject, const QString &receivedDate)
{
    m_received = parsedDate(receivedDate);
    m_dateFromInstant = isBackendDate(receivedDate, m_received);
    const QStringView texts[3] = {preview, subject, m_dateFromInstant ? QStringView() : QStringView(receivedDate)};
    if (!preview.isValidUtf16() || !subject.isValidUtf16() || !receivedDate.isValidUtf16()) {
        // Rare: the texts one at a time, which puts them in UTF-16.
        m_texts.clear();
        m_textEnd[0] = m_textEnd[1] = 0;
        m_textsWide = false;
        for (int i = 0; i < 3; ++i)
            setPackedText(i, texts[i].toString());
        return;
    }
    // Encoded straight into a block of the exact size: no text is copied twice.
    const qsizetype lengths[3] = {utf8Length(texts[0]), utf8Length(texts[1]), utf8Length(texts[2])};
    QByteArray block(lengths[0] + lengths[1] + lengths[2], Qt::Uninitialized);
    QStringEncoder encoder(QStringEncoder::Utf8);
    char *out = block.data();
    for (int i = 0; i < 3; ++i) {
        out = encoder.appendToBuffer(out, texts[i]);
        if (i < 2)
            m_textEnd[i] = quint32(out - block.constData());
    }
    m_texts = std::move(block);
    m_textsWide = false;
}

void Email::setListTextsFromUtf8(QByteArrayView preview, QByteArrayView subject, QByteArrayView receivedDate)
{
    if (const std::optional<ReceivedDate> date = backendDate(receivedDate)) {
        m_received = *date;
        m_dateFromInstant = true;
    } else {
        const QString text = decodeStoredText(receivedDate);
        m_received = parsedDate(text);
        m_dateFromInstant = isBackendDate(text, m_received);
    }
    // Strict UTF-8 holds no lone surrogate: the block is always the UTF-8 one, of the texts' own bytes.
    const QByteArrayView texts[3] = {preview, subject, m_dateFromInstant ? QByteArrayView() : receivedDate};
    QByteArray block(texts[0].size() + texts[1].size() + texts[2].size(), Qt::Uninitialized);
    char *out = block.data();
    for (int i = 0; i < 3; ++i) {
        if (!texts[i].isEmpty())
            std::memcpy(out, texts[i].data(), std::size_t(texts[i].size()));
        out += texts[i].size();
        if (i < 2)
            m_textEnd[i] = quint32(out - block.constData());
    }
    m_texts = std::move(block);
    m_textsWide = false;
}

QString Email::receivedDate() const
{
    return m_dateFromInstant ? backendDateText(m_received.instant) : packedText(2);
}

const Email::ReceivedDate &Email::received() const
{
    if (!m_received.parsed)
        m_received = parsedDate(receivedDate());
    return m_received;
}

Email::ReceivedDate Email::parsedDate(const QString &text)
{
    ReceivedDate cached;
    const QDateTime date = utils::parseReceivedDate(text);
    cached.valid = date.isValid();
    cached.utc = cached.valid && date.timeSpec() == Qt::UTC;
    cached.instant = cached.valid ? date.toMSecsSinceEpoch() : 0;
    cached.weekday = cached.valid ? quint8(date.date().dayOfWeek()) : 0;
    cached.parsed = true;
    return cached;
}

QDateTime Email::ReceivedDate::dateTime() const
{
    // parseReceivedDate gives a UTC date for a text with an offset, else a local one: the instant and
    // that choice are all it holds. (Kept as a number, a date costs no allocation per record.)
    if (!valid)
        return {};
    return utc ? QDateTime::fromMSecsSinceEpoch(instant, Qt::UTC) : QDateTime::fromMSecsSinceEpoch(instant);
}

} // namespace tovira::email
