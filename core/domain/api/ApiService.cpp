/*
 * Turns each get, post, put or delete call into one pass through send, which builds the request,
 * lets the interceptors change or reject it, checks its path and address, and hands it to the
 * transport. A good answer then goes through the interceptors' onResponse, and everything else
 * goes through fail and their onError. Both end in an ApiResponse, so the caller sees one shape of
 * result. The chain is fixed in the constructor. The service must outlive every call it has
 * started, because send and fail go on using its members after their waits.
 */
#include "ApiService.h"

#include "CookieInterceptor.h"
#include "EmailEndpoint.h"
#include "ErrorHandlingInterceptor.h"
#include "NetworkTransport.h"
#include "domain/system/Config.h"
#include "domain/system/DiagnosticLog.h"
#include "domain/system/Platform.h"
#include "token_interceptor/TokenInterceptor.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace tovira::api {

// QJsonObject keeps its keys sorted, so a body whose key order matters has to come in through the
// OrderedJsonObject constructor instead.
RequestBody::RequestBody(const QJsonObject &object)
    : m_json(QJsonDocument(object).toJson(QJsonDocument::Compact))
{
}

RequestBody::RequestBody(const QJsonArray &array)
    : m_json(QJsonDocument(array).toJson(QJsonDocument::Compact))
{
}

ApiService::ApiService() : ApiService(std::make_unique<NetworkTransport>()) {}

// The cookie jar is declared before the interceptors, so it is destroyed after them and the raw
// pointer given to CookieInterceptor stays valid for that interceptor's whole life.
ApiService::ApiService(std::unique_ptr<HttpTransport> transport)
    : m_apiUrl(system::Config::apiUrl()), m_transport(std::move(transport))
{
    if (m_apiUrl.isEmpty())
        system::logDiagnostic(
            QStringLiteral("API_URL is not set: the backend has no address and every request will fail"));
    if (system::isDesktopPlatform()) {
        m_cookieJar = std::make_unique<QNetworkCookieJar>();
        m_interceptors.push_back(std::make_unique<CookieInterceptor>(m_cookieJar.get()));
    }
    // Order matters: the error interceptor can settle a failure, which ends the chain, so it comes
    // last. The cookie interceptor has then already stored the cookies of a refused answer.
    m_interceptors.push_back(std::make_unique<TokenInterceptor>());
    m_interceptors.push_back(std::make_unique<ErrorHandlingInterceptor>());
}

ApiService::~ApiService() = default;

QUrl ApiService::joinUrl(const QString &base, const QString &path)
{
    // An invalid URL is the signal here: send turns it into a failure before the transport is
    // used.
    if (base.isEmpty())
        return {};
    QString joined = base;
    // "base/" with "/email/send" loses one slash, and "base" with "email/send" gains one. An empty
    // path leaves the base unchanged.
    if (joined.endsWith(QLatin1Char('/')) && path.startsWith(QLatin1Char('/')))
        joined.chop(1);
    else if (!joined.endsWith(QLatin1Char('/')) && !path.isEmpty() && !path.startsWith(QLatin1Char('/')))
        joined += QLatin1Char('/');
    // Strict parsing makes a malformed address an invalid URL, which send refuses, instead of
    // having QUrl repair it into something else.
    return QUrl(joined + path, QUrl::StrictMode);
}

bool ApiService::hasDotSegment(const QString &path)
{
    // Each segment is decoded before the comparison, so "%2E%2e" counts as "..". Names that merely
    // contain dots, such as "a..b" or "...", pass.
    const QStringList segments = path.split(QLatin1Char('/'));
    for (const QString &segment : segments) {
        const QString decoded = QUrl::fromPercentEncoding(segment.toUtf8());
        if (decoded == QLatin1String(".") || decoded == QLatin1String(".."))
            return true;
    }
    return false;
}

QCoro::Task<ApiResponse> ApiService::get(QString path)
{
    return send("GET", std::move(path), std::nullopt);
}

QCoro::Task<ApiResponse> ApiService::post(QString path, RequestBody data)
{
    return send("POST", std::move(path), data.json());
}

QCoro::Task<ApiResponse> ApiService::put(QString path, std::optional<RequestBody> data)
{
    // An absent body stays distinct from an empty JSON one: without a body, send sets no
    // Content-Type either.
    return send("PUT", std::move(path), data ? std::optional<QByteArray>(data->json()) : std::nullopt);
}

QCoro::Task<ApiResponse> ApiService::deleteRequest(QString path)
{
    return send("DELETE", std::move(path), std::nullopt);
}

bool ApiService::decodeResponse(const TransportReply &reply, HttpResponse &response)
{
    response = HttpResponse{
        .statusCode = reply.statusCode, .headers = reply.headers, .data = {}, .body = reply.body};
    // Parameters are cut off and case is ignored, so "Application/JSON; charset=utf-8" counts as
    // JSON. A missing header gives an empty type, and the body is then treated as text.
    const QByteArray contentType = reply.headers.value("Content-Type").value_or(QByteArray());
    const QByteArray mimeType = contentType.split(';').constFirst().trimmed().toLower();
    const bool isJson =
        mimeType == "application/json" || mimeType.endsWith("+json") || mimeType == "text/json";
    // Set before any parsing, so that a body which fails to parse still leaves its text in the
    // response.
    response.data = QString::fromUtf8(reply.body);
    if (!isJson)
        return true;
    if (reply.body.trimmed().isEmpty()) {
        response.data = QJsonValue::Null;
        return true;
    }
    // Any JSON value may be a body; a one-element array lets QJsonDocument read scalars too.
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson("[" + reply.body + "]", &parseError);
    // The size check catches what the added brackets would hide: the body "1,2" parses as a
    // two-element array but is not one JSON value.
    if (parseError.error != QJsonParseError::NoError || document.array().size() != 1)
        return false;
    response.data = document.array().first();
    return true;
}

// Runs one request from start to end. The first problem fills `failure`, and each later stage is
// skipped once it is set, so all failures except a skipFollowing rejection leave through the
// single call to fail. Parameters are taken by value because the coroutine outlives the caller's
// arguments.
QCoro::Task<ApiResponse> ApiService::send(QByteArray method, QString path, std::optional<QByteArray> body)
{
    RequestOptions request;
    request.method = std::move(method);
    // The URL is built before `path` is moved into the request on the next statement.
    request.url = joinUrl(m_apiUrl, path);
    request.path = std::move(path);
    request.extra.insert(QStringLiteral("withCredentials"), true);
    if (body) {
        request.headers.set("Content-Type", "application/json");
        request.body = std::move(body);
    }

    // Every wait below is a plain statement: no co_await inside conditions or alongside temporaries.
    std::optional<ApiFailure> failure;
    for (const auto &interceptor : m_interceptors) {
        RequestStep step = co_await interceptor->onRequest(std::move(request));
        if (auto *rejected = std::get_if<RequestStep::Reject>(&step.outcome)) {
            // The call ends here without any onError step, so this rejection is not logged by the
            // error interceptor.
            if (rejected->skipFollowing)
                co_return ApiResponse{};
            failure = std::move(rejected->failure);
            break;
        }
        // The request was moved into the step, so it has to be taken back before the next
        // interceptor or the transport uses it.
        request = std::move(std::get<RequestStep::Next>(step.outcome).request);
    }

    // A path with a "." or ".." segment (however it is encoded) could name another resource once
    // normalised, and URLs cannot keep "%2E" encoded; such a request is refused, not sent.
    if (!failure && hasDotSegment(request.path))
        failure = ApiFailure{.request = request,
                             .response = std::nullopt,
                             .error = QStringLiteral("The path %1 has a dot-segment").arg(request.path),
                             .message = {}};

    // Without a base address (API_URL missing) there is nothing to send to.
    if (!failure &&
        (!request.url.isValid() || request.url.scheme().isEmpty() || request.url.host().isEmpty()))
        failure = ApiFailure{.request = request,
                             .response = std::nullopt,
                             .error = QStringLiteral("No usable backend address for %1").arg(request.path),
                             .message = {}};

    HttpResponse passed;
    if (!failure) {
        // The comparison is strict: with the default limits a body of 1,000,000 bytes still gets
        // 60 seconds, and one of 1,000,001 bytes gets ten minutes.
        const bool upload = request.body && request.body->size() > m_limits.uploadBytes;
        request.timeoutMs = upload ? m_limits.uploadTimeoutMs : m_limits.timeoutMs;
        request.maxAnswerBytes = EmailEndpoint::isAttachmentDownload(request.path)
                                     ? m_limits.maxAttachmentAnswerBytes
                                     : m_limits.maxAnswerBytes;
        // The transport gets a copy, because the request is needed afterwards for the failure or
        // for the onResponse steps.
        const TransportReply reply = co_await m_transport->send(request);
        if (!reply.answered) {
            failure =
                ApiFailure{.request = request, .response = std::nullopt, .error = reply.error, .message = {}};
        } else {
            const bool decoded = decodeResponse(reply, passed);
            // A body that breaks its declared JSON type fails the call even with status 200. The
            // response stays in the failure, so the interceptors can still read its status,
            // headers and raw body.
            if (!decoded || passed.statusCode < 200 || passed.statusCode > 299) {
                const QString error =
                    decoded ? QStringLiteral("Status %1").arg(passed.statusCode)
                            : QStringLiteral("The answer declares JSON but its body is not JSON");
                failure = ApiFailure{.request = request, .response = passed, .error = error, .message = {}};
            }
        }
    }

    if (failure) {
        // Starts at step 0 even when a later interceptor rejected the request, so every
        // interceptor may see the failure, including the one that raised it.
        ApiResponse failed = co_await fail(std::move(*failure), 0);
        co_return failed;
    }

    // Responses pass in the same order as requests, not in reverse. Each step's result replaces
    // `passed` and is what the next step receives.
    for (const auto &interceptor : m_interceptors) {
        HttpResponse next = co_await interceptor->onResponse(request, std::move(passed));
        passed = std::move(next);
    }
    co_return ApiResponse{std::move(passed)};
}

// Passes the failure along the interceptors from `firstErrorStep` on. Both exits return an empty
// response; settling only decides whether later steps still run.
QCoro::Task<ApiResponse> ApiService::fail(ApiFailure failure, std::size_t firstErrorStep)
{
    for (std::size_t i = firstErrorStep; i < m_interceptors.size(); ++i) {
        FailureStep step = co_await m_interceptors[i]->onError(std::move(failure));
        if (std::holds_alternative<FailureStep::Settled>(step.outcome))
            co_return ApiResponse{};
        failure = std::move(std::get<FailureStep::Next>(step.outcome).failure);
    }
    co_return ApiResponse{};
}

} // namespace tovira::api
