#pragma once

#include "ApiResponse.h"
#include "HttpTransport.h"
#include "Interceptor.h"
#include "OrderedJsonObject.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkCookieJar>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace tovira::api {

// A JSON request body: an object whose keys keep their order, or any QJsonObject/QJsonArray.
class RequestBody
{
public:
    RequestBody(const OrderedJsonObject &object) : m_json(object.toJson()) {}
    RequestBody(const QJsonObject &object);
    RequestBody(const QJsonArray &array);
    const QByteArray &json() const { return m_json; }

private:
    QByteArray m_json;
};

// The bounds every request is sent with. A request that takes longer, or whose answer is larger,
// fails like any request the backend did not answer.
struct RequestLimits
{
    // Any request, from sending to the last byte of the answer.
    int timeoutMs = 60 * 1000;
    // A request whose body is larger than `uploadBytes` (a message with attached files) gets this.
    int uploadTimeoutMs = 10 * 60 * 1000;
    qint64 uploadBytes = 1000 * 1000;
    // A JSON answer; attachment downloads may be larger.
    qint64 maxAnswerBytes = 32 * 1024 * 1024;
    // An attachment download: the backend's 25 MB limit on a message's attachments, in Base64, with
    // room for the JSON around it.
    qint64 maxAttachmentAnswerBytes = (25 * 1024 * 1024) / 3 * 4 + 1024 * 1024;
};

// The backend's HTTP client. Paths are relative to API_URL; JSON bodies go out as
// "application/json". Every request passes the chain: the in-memory cookie jar (desktop only), the
// token interceptor, the error interceptor. A call never throws a request error: when anything goes
// wrong it completes with an ApiResponse without response.
class ApiService
{
public:
    // Reads API_URL (throws the configuration's not-initialised error when the configuration is not
    // loaded). A missing API_URL gives an empty base address, one diagnostic line, and failing calls.
    ApiService();
    // With another transport, for tests of the chain.
    explicit ApiService(std::unique_ptr<HttpTransport> transport);
    ~ApiService();

    QCoro::Task<ApiResponse> get(QString path);
    QCoro::Task<ApiResponse> post(QString path, RequestBody data);
    QCoro::Task<ApiResponse> put(QString path, std::optional<RequestBody> data = std::nullopt);
    QCoro::Task<ApiResponse> deleteRequest(QString path);

    QString apiUrl() const { return m_apiUrl; }
    const RequestLimits &limits() const { return m_limits; }
    void setLimits(const RequestLimits &limits) { m_limits = limits; }
    QNetworkCookieJar *cookieJar() const { return m_cookieJar.get(); }

    // Base address and path joined as text, with exactly one "/" between them.
    static QUrl joinUrl(const QString &base, const QString &path);
    // True when a segment of the path is "." or "..", plain or percent-encoded.
    static bool hasDotSegment(const QString &path);

private:
    QCoro::Task<ApiResponse> send(QByteArray method, QString path, std::optional<QByteArray> body);
    QCoro::Task<ApiResponse> fail(ApiFailure failure, std::size_t firstErrorStep);
    // False when the answer declares JSON but its body is not; the body is then kept as text.
    static bool decodeResponse(const TransportReply &reply, HttpResponse &response);

    QString m_apiUrl;
    RequestLimits m_limits;
    std::unique_ptr<HttpTransport> m_transport;
    std::unique_ptr<QNetworkCookieJar> m_cookieJar;
    std::vector<std::unique_ptr<Interceptor>> m_interceptors;
};

} // namespace tovira::api
