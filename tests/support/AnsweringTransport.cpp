#include "AnsweringTransport.h"

#include <QCoroTimer>
#include <QTimer>

QCoro::Task<tovira::api::TransportReply> AnsweringTransport::send(tovira::api::RequestOptions request)
{
    sent << QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path;
    const QByteArray body = answer;
    QTimer turn;
    turn.setSingleShot(true);
    turn.start(0);
    co_await turn;
    tovira::api::HttpHeaders headers;
    headers.append("Content-Type", "application/json");
    co_return tovira::api::TransportReply{.answered = true, .statusCode = 200, .headers = headers, .body = body, .error = {}};
}
