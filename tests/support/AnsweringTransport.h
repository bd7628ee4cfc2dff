#pragma once

#include "domain/api/HttpTransport.h"

#include <QByteArray>
#include <QStringList>

// A backend that answers every request with 200 and a JSON body, one event-loop turn later (as a
// network would: never inside the call), and remembers each request as "METHOD path".
class AnsweringTransport final : public tovira::api::HttpTransport
{
public:
    QStringList sent;
    QByteArray answer = "{}";

    QCoro::Task<tovira::api::TransportReply> send(tovira::api::RequestOptions request) override;
};
