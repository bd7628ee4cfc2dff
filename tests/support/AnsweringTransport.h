#pragma once

#include "domain/api/HttpTransport.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QStringList>

// A backend that answers every request with a JSON body, one event-loop turn later (as a network
// would: never inside the call), and remembers each request as "METHOD path" with its JSON body.
// The status is 200 unless `statuses` names another for that "METHOD path".
class AnsweringTransport final : public tovira::api::HttpTransport
{
public:
    QStringList sent;
    QList<QJsonObject> bodies;
    QHash<QString, int> statuses;
    QByteArray answer = "{}";

    QCoro::Task<tovira::api::TransportReply> send(tovira::api::RequestOptions request) override;
};
