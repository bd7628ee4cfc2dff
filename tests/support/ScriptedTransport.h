#pragma once

#include "domain/api/HttpTransport.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>

// What held requests wait on. A signal of its own, not QTimer::timeout: a queued private signal
// reaches QCoro's awaiter with a null QPrivateSignal argument, which UBSan reports.
class ScriptedTransportGate : public QObject
{
    Q_OBJECT
signals:
    void opened();
};

// The backend of the unit tests. It remembers each request (as "METHOD path", with its options and
// its JSON body) and answers it from `answers`, looked up by "METHOD path" and then by the bare path,
// or else with `fallback` (200 with {} unless a test sets another). An answer comes one turn of the
// event loop later, as a network's would, never inside the call; `sameTurn` answers at once.
// Requests named in `held`, or all of them with `holdAll`, wait until release().
class ScriptedTransport final : public tovira::api::HttpTransport
{
public:
    static tovira::api::TransportReply json(int status, const QByteArray &body = "{}");
    // The same with the body written out from an object or an array.
    static tovira::api::TransportReply jsonOf(int status, const QJsonValue &body);
    // A reply with any content type (none when empty) and extra header fields.
    static tovira::api::TransportReply reply(int status, const QByteArray &body, const QByteArray &contentType,
                                             QList<tovira::api::HttpHeaders::Field> extra = {});
    // No answer at all: the host could not be reached.
    static tovira::api::TransportReply unanswered(const QString &error = QStringLiteral("offline"));

    QStringList sent; // "PUT /email/pin/a"
    QList<tovira::api::RequestOptions> requests;
    QList<QJsonObject> bodies; // each request's JSON body, {} when it had none

    QHash<QString, tovira::api::TransportReply> answers;
    tovira::api::TransportReply fallback = json(200);
    bool sameTurn = false;

    QSet<QString> held; // "GET /email/r"
    bool holdAll = false;
    // Lets every held request that is waiting go on, one turn later.
    void release();

    QCoro::Task<tovira::api::TransportReply> send(tovira::api::RequestOptions request) override;

private:
    ScriptedTransportGate m_gate;
};
