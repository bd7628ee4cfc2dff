#include "NetworkTransport.h"

#include <QCoroNetworkReply>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <memory>

namespace tovira::api {

namespace {

// The reply is freed from the event loop: this coroutine may resume inside the reply's own abort()
// (the time-out or the size bound), which goes on using the reply after it emits finished.
struct DeleteLater
{
    void operator()(QObject *object) const
    {
        if (object)
            object->deleteLater();
    }
};

} // namespace

QCoro::Task<TransportReply> NetworkTransport::send(RequestOptions request)
{
    if (!request.url.isValid() || request.url.scheme().isEmpty() || request.url.host().isEmpty())
        co_return TransportReply{.error = QStringLiteral("No usable address for %1").arg(request.path)};

    QNetworkRequest networkRequest(request.url);
    for (const auto &[name, value] : request.headers.fields())
        networkRequest.setRawHeader(name, value);
    networkRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    networkRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                QNetworkRequest::SameOriginRedirectPolicy);

    std::unique_ptr<QNetworkReply, DeleteLater> reply;
    if (request.body)
        reply.reset(m_manager.sendCustomRequest(networkRequest, request.method, *request.body));
    else
        reply.reset(m_manager.sendCustomRequest(networkRequest, request.method));

    // Why the reply was aborted, when it was.
    QString abortedBecause;
    QNetworkReply *raw = reply.get();
    QList<QMetaObject::Connection> watches;
    // Owned by the reply, so it goes when the reply goes.
    auto *deadline = new QTimer(raw);
    if (request.timeoutMs > 0) {
        deadline->setSingleShot(true);
        const int timeoutMs = request.timeoutMs;
        watches << QObject::connect(deadline, &QTimer::timeout, raw, [raw, &abortedBecause, timeoutMs] {
            abortedBecause = QStringLiteral("No answer within %1 ms").arg(timeoutMs);
            raw->abort();
        });
        deadline->start(request.timeoutMs);
    }
    if (request.maxAnswerBytes > 0) {
        // The announced length is checked as soon as the headers are in, the received length as the
        // body arrives, so an oversized answer never sits in memory whole.
        const qint64 limit = request.maxAnswerBytes;
        watches << QObject::connect(raw, &QNetworkReply::downloadProgress, raw,
                         [raw, limit, &abortedBecause](qint64 received, qint64 total) {
                             if (!abortedBecause.isEmpty() || (received <= limit && total <= limit))
                                 return;
                             abortedBecause = QStringLiteral("The answer is larger than %1 bytes").arg(limit);
                             raw->abort();
                         });
        watches << QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [raw, limit, &abortedBecause] {
            const QVariant length = raw->header(QNetworkRequest::ContentLengthHeader);
            if (!abortedBecause.isEmpty() || !length.isValid() || length.toLongLong() <= limit)
                return;
            abortedBecause = QStringLiteral("The answer announces more than %1 bytes").arg(limit);
            raw->abort();
        });
    }

    co_await reply.get();
    deadline->stop();
    for (const QMetaObject::Connection &watch : watches)
        QObject::disconnect(watch);

    if (!abortedBecause.isEmpty())
        co_return TransportReply{.error = abortedBecause};
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        co_return TransportReply{.error = reply->errorString()};

    TransportReply result;
    result.answered = true;
    result.statusCode = status.toInt();
    for (const auto &[name, value] : reply->rawHeaderPairs())
        result.headers.append(name, value);
    result.body = reply->readAll();
    co_return result;
}

} // namespace tovira::api
