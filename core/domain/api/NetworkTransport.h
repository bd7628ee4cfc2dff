#pragma once

#include "HttpTransport.h"

#include <QNetworkAccessManager>

namespace tovira::api {

// HttpTransport over QNetworkAccessManager. Cookies are left to the interceptors: the manager neither
// adds nor stores any. Redirects are followed only to the same origin, so the session cookie is never
// carried to another host. A request that outlives its time-out, or whose answer grows past its size
// bound (announced or received), is aborted and reported as unanswered.
class NetworkTransport final : public HttpTransport
{
public:
    QCoro::Task<TransportReply> send(RequestOptions request) override;

private:
    QNetworkAccessManager m_manager;
};

} // namespace tovira::api
