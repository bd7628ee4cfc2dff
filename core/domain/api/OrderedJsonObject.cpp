#include "OrderedJsonObject.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace tovira::api {

namespace {

// QJsonDocument only writes arrays and objects; a one-element array gives any value's exact text.
QByteArray valueText(const QJsonValue &value)
{
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

} // namespace

OrderedJsonObject &OrderedJsonObject::insert(const QString &key, const QJsonValue &value)
{
    m_members.append({key, valueText(value)});
    return *this;
}

OrderedJsonObject &OrderedJsonObject::insert(const QString &key, const OrderedJsonObject &value)
{
    m_members.append({key, value.toJson()});
    return *this;
}

OrderedJsonObject &OrderedJsonObject::insert(const QString &key, const QList<OrderedJsonObject> &array)
{
    QByteArray text = "[";
    for (qsizetype i = 0; i < array.size(); ++i) {
        if (i)
            text += ',';
        text += array[i].toJson();
    }
    text += ']';
    m_members.append({key, text});
    return *this;
}

QByteArray OrderedJsonObject::toJson() const
{
    QByteArray text = "{";
    for (qsizetype i = 0; i < m_members.size(); ++i) {
        if (i)
            text += ',';
        text += valueText(m_members[i].key);
        text += ':';
        text += m_members[i].json;
    }
    text += '}';
    return text;
}

QJsonObject OrderedJsonObject::toJsonObject() const
{
    return QJsonDocument::fromJson(toJson()).object();
}

QStringList OrderedJsonObject::keys() const
{
    QStringList names;
    for (const Member &member : m_members)
        names.append(member.key);
    return names;
}

} // namespace tovira::api
