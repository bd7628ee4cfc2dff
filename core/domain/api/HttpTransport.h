#pragma once

#include "HttpHeaders.h"
#include "RequestOptions.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

namespace tovira::api {

// What came back for one request: an answer with its status, headers and body, or none (no
// connection, an address that cannot be used).
struct TransportReply
{
    bool answered = false;
    int statusCode = 0;
    HttpHeaders headers;
    QByteArray body;
    QString error; // why there is no answer
};

// Sends a request exactly as the interceptors left it. The network implementation is
// NetworkTransport; unit tests put a scripted one in its place.
class HttpTransport
{
public:
    virtual ~HttpTransport() = default;
    virtual QCoro::Task<TransportReply> send(RequestOptions request) = 0;
};

} // namespace tovira::api
