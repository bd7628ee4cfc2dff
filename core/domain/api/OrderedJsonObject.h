#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

namespace tovira::api {

// A JSON object whose members are written in the order they were inserted, for request bodies whose
// key order is fixed. (QJsonObject sorts its keys.)
class OrderedJsonObject
{
public:
    OrderedJsonObject &insert(const QString &key, const QJsonValue &value);
    OrderedJsonObject &insert(const QString &key, const OrderedJsonObject &value);
    OrderedJsonObject &insert(const QString &key, const QList<OrderedJsonObject> &array);

    // Compact JSON text, members in insertion order.
    QByteArray toJson() const;
    // The same members in a QJsonObject, for reading them back; the order is lost.
    QJsonObject toJsonObject() const;
    QStringList keys() const;

private:
    struct Member
    {
        QString key;
        QByteArray json;
    };
    QList<Member> m_members;
};

} // namespace tovira::api
