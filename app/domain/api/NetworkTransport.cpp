#include "NetworkTransport.h"

#include <QCoroNetworkReply>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>

namespace tovira::api {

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

    std::unique_ptr<QNetworkReply> reply;
    if (request.body)
        reply.reset(m_manager.sendCustomRequest(networkRequest, request.method, *request.body));
    else
        reply.reset(m_manager.sendCustomRequest(networkRequest, request.method));
    co_await reply.get();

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
