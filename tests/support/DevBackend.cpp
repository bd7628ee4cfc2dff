/*
 * Runs the backend as a node child process and turns its HTTP answers into plain return values.
 * start() has to succeed before anything else, because the address it reads from the process's
 * first output line is the base of the URLs built later. Requests go through fetch(), which keeps
 * the event loop turning while it waits. control() adds the JSON handling, and token(), requests()
 * and email() build on it; visit() and attachmentBytes() use fetch() directly, for the status and
 * the session cookie.
 */
#include "DevBackend.h"

#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTest>
#include <QUrl>

DevBackend::~DevBackend()
{
    stop();
}

QString DevBackend::start(const QStringList &options)
{
    const QString root = qEnvironmentVariable("TOVIRA_SOURCE_ROOT");
    m_process.setProgram(QStringLiteral("node"));
    // Port 0 lets the system pick a free port, which is why the real one has to be read back from
    // the output.
    m_process.setArguments(QStringList{root + QStringLiteral("/devserver/bin/devserver"), QStringLiteral("--port"),
                                       QStringLiteral("0")} + options);
    // Only stderr is passed through; stdout stays readable here for the line that names the port.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
    if (!m_process.waitForStarted())
        return QStringLiteral("node is needed for the dev backend");
    // The first line names the port; a slow machine may take a while to load the modules.
    if (!m_process.waitForReadyRead(30000))
        return QStringLiteral("the dev backend printed nothing");
    const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
    if (!line.startsWith(QStringLiteral("listening http://127.0.0.1:")))
        return QStringLiteral("unexpected first line from the dev backend: ") + line;
    m_base = line.mid(QStringLiteral("listening ").size());
    const qsizetype prefix = options.indexOf(QStringLiteral("--api-prefix"));
    // The prefix is the argument after the flag: {"--api-prefix", "/v1"} gives "/v1". If the flag
    // comes last, value() gives an empty string.
    m_apiPrefix = prefix >= 0 ? options.value(prefix + 1) : QString();
    return {};
}

void DevBackend::stop()
{
    // Makes a further call do nothing, as when the destructor follows an explicit stop().
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000))
        m_process.kill();
}

QString DevBackend::envText() const
{
    // Only the API address carries the prefix; both socket addresses are built from the bare base.
    return QStringLiteral("API_URL=%1\nWEB_SOCKET_URL=%2\nWEB_SOCKET_EMAIL_URL=%2/email\n").arg(apiBase(), m_base);
}

QByteArray DevBackend::fetch(const QByteArray &method, const QString &url, const QByteArray &body, const QByteArray &cookie,
                             int *status)
{
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    if (!cookie.isEmpty())
        request.setRawHeader("Cookie", cookie);
    QNetworkReply *reply = m_network.sendCustomRequest(request, method, body);
    // The program under test shares this event loop, so its own handlers can run before this call
    // returns. An HTTP error status also counts as an answer.
    if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 20000))
        qFatal("the dev backend did not answer %s %s", method.constData(), qPrintable(url));
    const QByteArray answer = reply->readAll();
    if (status)
        *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    return answer;
}

int DevBackend::visit(const QString &pathAndQuery)
{
    int status = 0;
    fetch("GET", m_base + pathAndQuery, {}, {}, &status);
    return status;
}

QJsonValue DevBackend::control(const QByteArray &method, const QString &path, const QJsonObject &body)
{
    // A GET sends no body and ignores `body`; other methods send at least "{}".
    const QByteArray payload = method == "GET" ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact);
    const QJsonDocument answer = QJsonDocument::fromJson(fetch(method, m_base + QStringLiteral("/__control/") + path, payload, {}));
    // An answer that is not valid JSON becomes an empty object, which callers' toArray() turns
    // into an empty array.
    return answer.isArray() ? QJsonValue(answer.array()) : QJsonValue(answer.object());
}

QString DevBackend::token()
{
    return control("POST", QStringLiteral("token")).toObject().value(QStringLiteral("token")).toString();
}

QJsonArray DevBackend::requests(const QString &pathPrefix)
{
    // Encoding keeps characters such as "&" inside the one query value; "/email" is sent as
    // "%2Femail".
    return control("GET", QStringLiteral("requests?path=") + QString::fromLatin1(QUrl::toPercentEncoding(pathPrefix)))
        .toArray();
}

QJsonObject DevBackend::email(const QString &id)
{
    for (const QJsonValue &value : control("GET", QStringLiteral("emails")).toArray()) {
        if (value.toObject().value(QStringLiteral("_id")).toString() == id)
            return value.toObject();
    }
    return {};
}

QByteArray DevBackend::attachmentBytes(const QString &emailId, const QString &attachmentId, const QString &token)
{
    const QString url = m_base + QStringLiteral("/email/download/email/%1/attachment/%2").arg(emailId, attachmentId);
    const QJsonObject answer =
        QJsonDocument::fromJson(fetch("GET", url, {}, "auth_token=" + token.toUtf8())).object();
    // Broken base64 gives empty bytes instead of a partly decoded file, and so does an answer
    // without "data".
    return QByteArray::fromBase64(answer.value(QStringLiteral("data")).toString().toLatin1(),
                                  QByteArray::AbortOnBase64DecodingErrors);
}
