#pragma once

// The fields of an Email, described once. Each line names a field's number (its place in the record
// and its number in the box file), its camelCase name (the key views read and the name box errors
// give), the JSON key fromJson reads, where its value lives, and the list role that shows it, if any.
// The JSON form, the box adapter, the list roles and the open message's view map all read this table.
//
// A field lives either in the record itself (the list shows it) or in its EmailDetails (read from
// disk on demand); only fields of the record can be list roles, so that drawing a row never reads a
// frame.

#include "Email.h"

#include <QLatin1StringView>
#include <QStringView>

#include <tuple>
#include <type_traits>

namespace tovira::email {

// How a text field is written in JSON: as it is, or as Base64 of its UTF-8 bytes (the bodies).
enum class JsonText { Plain, Base64 };

template<typename Owner, typename T>
struct EmailField
{
    using Value = T;
    static constexpr bool inList = std::is_same_v<Owner, Email>;

    int number;
    QLatin1StringView name;
    QStringView jsonKey;
    T Owner::*member;
    const char *role = nullptr; // the list role that shows it; only fields of the record have one
    JsonText json = JsonText::Plain;

    const T &of(const Email &email, const EmailDetails &details) const
    {
        if constexpr (inList)
            return email.*member;
        else
            return details.*member;
    }
    T &of(Email &email, EmailDetails &details) const
    {
        if constexpr (inList)
            return email.*member;
        else
            return details.*member;
    }
    // A field of the record, read without its details.
    const T &of(const Email &email) const
        requires inList
    {
        return email.*member;
    }

    // The same for every kind of field: the value, and setting it.
    const T &get(const Email &email, const EmailDetails &details) const { return of(email, details); }
    const T &get(const Email &email) const
        requires inList
    {
        return of(email);
    }
    void set(Email &email, EmailDetails &details, T value) const { of(email, details) = std::move(value); }
};

// A text of the record kept in its compact block (Email::packedTexts), read and set through accessors.
struct PackedTextField
{
    using Value = QString;
    static constexpr bool inList = true;

    int number;
    QLatin1StringView name;
    QStringView jsonKey;
    QString (Email::*getter)() const;
    void (Email::*setter)(const QString &);
    const char *role = nullptr;
    JsonText json = JsonText::Plain;

    QString get(const Email &email, const EmailDetails &) const { return (email.*getter)(); }
    QString get(const Email &email) const { return (email.*getter)(); }
    void set(Email &email, EmailDetails &, QString value) const { (email.*setter)(value); }
};

// Deduces a field's types from its member (spelled out for compilers that do not deduce them for
// aggregates).
template<typename Owner, typename T>
EmailField(int, QLatin1StringView, QStringView, T Owner::*, const char * = nullptr, JsonText = JsonText::Plain)
    -> EmailField<Owner, T>;

namespace fields {

using namespace Qt::StringLiterals;

inline constexpr EmailField id{0, "id"_L1, u"_id", &Email::id, "emailId"};
inline constexpr PackedTextField emailPreview{1, "emailPreview"_L1, u"email_preview", &Email::emailPreview, &Email::setEmailPreview, "emailPreview"};
inline constexpr PackedTextField subject{2, "subject"_L1, u"subject", &Email::subject, &Email::setSubject, "subject"};
inline constexpr EmailField deliveredTo{3, "deliveredTo"_L1, u"delivered_to", &EmailDetails::deliveredTo};
inline constexpr EmailField replyTo{4, "replyTo"_L1, u"reply_to", &EmailDetails::replyTo};
inline constexpr EmailField receivedFrom{5, "receivedFrom"_L1, u"received_from", &Email::receivedFrom, "receivedFrom"};
inline constexpr PackedTextField receivedDate{6, "receivedDate"_L1, u"received_date", &Email::receivedDate, &Email::setReceivedDate, "receivedDate"};
inline constexpr EmailField googleLabels{7, "googleLabels"_L1, u"google_labels", &EmailDetails::googleLabels};
inline constexpr EmailField textData{8, "textData"_L1, u"text_data", &EmailDetails::textData, nullptr, JsonText::Base64};
// Absent or null in JSON, it is Email::defaultUserId().
inline constexpr EmailField user{9, "user"_L1, u"user", &Email::user};
inline constexpr EmailField cc{10, "cc"_L1, u"cc", &EmailDetails::cc};
inline constexpr EmailField bcc{11, "bcc"_L1, u"bcc", &EmailDetails::bcc};
inline constexpr EmailField attachments{12, "attachments"_L1, u"attachments", &EmailDetails::attachments};
inline constexpr EmailField provider{13, "provider"_L1, u"provider", &EmailDetails::provider};
inline constexpr EmailField senderName{14, "senderName"_L1, u"sender_name", &Email::senderName, "senderName"};
inline constexpr EmailField textHtml{15, "textHtml"_L1, u"text_html", &EmailDetails::textHtml, nullptr, JsonText::Base64};
inline constexpr EmailField tags{16, "tags"_L1, u"tags", &Email::tags, "tags"};
inline constexpr EmailField providerEmailId{17, "providerEmailId"_L1, u"provider_email_id", &EmailDetails::providerEmailId};
inline constexpr EmailField threadId{18, "threadId"_L1, u"thread_id", &EmailDetails::threadId};
inline constexpr EmailField reply{19, "reply"_L1, u"reply", &EmailDetails::reply};

// Every field, in the order of its number.
inline constexpr auto all = std::tie(id, emailPreview, subject, deliveredTo, replyTo, receivedFrom, receivedDate,
                                     googleLabels, textData, user, cc, bcc, attachments, provider, senderName, textHtml,
                                     tags, providerEmailId, threadId, reply);

inline constexpr int count = int(std::tuple_size_v<std::remove_cvref_t<decltype(all)>>);

} // namespace fields

// Calls `visit(field)` for every field, in the order of their numbers.
template<typename Visit>
constexpr void forEachEmailField(Visit &&visit)
{
    std::apply([&](const auto &...field) { (visit(field), ...); }, fields::all);
}

namespace fields {
// Numbers run 0, 1, 2, ... in the order of `all`: the box file and the JSON reader's error order rely on it.
consteval bool numberedInOrder()
{
    int expected = 0;
    bool inOrder = true;
    forEachEmailField([&](const auto &field) { inOrder = inOrder && field.number == expected++; });
    return inOrder;
}
static_assert(numberedInOrder(), "the fields of an Email must be listed in the order of their numbers");

// A list role never reads the details.
consteval bool rolesOnlyInList()
{
    bool ok = true;
    forEachEmailField([&](const auto &field) { ok = ok && (field.role == nullptr || field.inList); });
    return ok;
}
static_assert(rolesOnlyInList(), "only a field of the record itself can be a list role");
} // namespace fields

} // namespace tovira::email
