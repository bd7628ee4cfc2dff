/*
 * Answers HTTP requests from a table that a test fills. A request is recorded on entry, may wait a
 * turn and then at the gate, and picks its answer only at the end, so an answer set while it is
 * held still counts.
 */
#include "ScriptedTransport.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

using tovira::api::HttpHeaders;
using tovira::api::TransportReply;

TransportReply ScriptedTransport::reply(int status, const QByteArray &body, const QByteArray &contentType,
                                        QList<HttpHeaders::Field> extra)
{
    HttpHeaders headers(std::move(extra));
    if (!contentType.isEmpty())
        headers.append("Content-Type", contentType);
    return {.answered = true, .statusCode = status, .headers = headers, .body = body, .error = {}};
}

TransportReply ScriptedTransport::json(int status, const QByteArray &body)
{
    return reply(status, body, "application/json");
}

TransportReply ScriptedTransport::jsonOf(int status, const QJsonValue &body)
{
    // A value that is neither array nor object is written as {}.
    return json(status, body.isArray() ? QJsonDocument(body.toArray()).toJson() : QJsonDocument(body.toObject()).toJson());
}

TransportReply ScriptedTransport::unanswered(const QString &error)
{
    return {.answered = false, .statusCode = 0, .headers = {}, .body = {}, .error = error};
}

void ScriptedTransport::release()
{
    // With the gate as context, the pending call is dropped if the transport is destroyed first.
    // The hold itself stays: later requests under the same key wait for another release().
    QTimer::singleShot(0, &m_gate, [this] { emit m_gate.opened(); });
}

QCoro::Task<TransportReply> ScriptedTransport::send(tovira::api::RequestOptions request)
{
    const QString key = QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path;
    sent << key;
    // One entry per request, even without a body, keeps sent, bodies and requests aligned by
    // index.
    bodies << (request.body ? QJsonDocument::fromJson(*request.body).object() : QJsonObject());
    // Copied because the next line moves the request away.
    const QString path = request.path;
    requests << std::move(request);
    if (!sameTurn) {
        QTimer turn;
        turn.setSingleShot(true);
        turn.start(0);
        co_await turn;
    }
    if (holdAll || held.contains(key))
        co_await qCoro(&m_gate, &ScriptedTransportGate::opened);
    co_return answers.value(key, answers.value(path, fallback));
}
