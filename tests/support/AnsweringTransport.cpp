/*
 * Logs each request in two lists kept index for index, picks its canned reply, and hands that over
 * once a zero-length timer has fired.
 */
#include "AnsweringTransport.h"

#include <QCoroTimer>
#include <QJsonDocument>
#include <QTimer>

QCoro::Task<tovira::api::TransportReply> AnsweringTransport::send(tovira::api::RequestOptions request)
{
    const QString key = QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path;
    sent << key;
    bodies << (request.body ? QJsonDocument::fromJson(*request.body).object() : QJsonObject());
    // Status and body are taken before the wait, so changing either while a request is pending
    // affects only later ones.
    const int status = statuses.value(key, 200);
    const QByteArray body = answer;
    QTimer turn;
    turn.setSingleShot(true);
    turn.start(0);
    co_await turn;
    tovira::api::HttpHeaders headers;
    headers.append("Content-Type", "application/json");
    co_return tovira::api::TransportReply{.answered = true, .statusCode = status, .headers = headers, .body = body, .error = {}};
}
