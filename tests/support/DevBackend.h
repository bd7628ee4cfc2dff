#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QString>
#include <QStringList>

// The dev backend (devserver/) as a child process on a free port, with its control API and the mail
// API as the client reaches it. Every call waits for its answer on the event loop; a backend that
// does not answer ends the test program, since nothing after that would mean anything.
class DevBackend
{
public:
    DevBackend() = default;
    ~DevBackend();
    DevBackend(const DevBackend &) = delete;
    DevBackend &operator=(const DevBackend &) = delete;

    // Starts `devserver --port 0` with the given further options; empty on success, else what failed.
    QString start(const QStringList &options);
    void stop();

    // "http://127.0.0.1:PORT"
    QString base() const { return m_base; }
    // Where the mail API lives: base() and the --api-prefix the backend was started with.
    QString apiBase() const { return m_base + m_apiPrefix; }
    // The .env text that points the client's API and both live connections at this backend.
    QString envText() const;

    // GET or POST /__control/<path> (path may carry a query).
    QJsonValue control(const QByteArray &method, const QString &path, const QJsonObject &body = {});
    // A fresh session token for the demo user.
    QString token();
    // The mail API requests the client made whose path starts with `pathPrefix`, oldest first.
    QJsonArray requests(const QString &pathPrefix);
    // The message as the backend holds it now, or an empty object.
    QJsonObject email(const QString &id);
    // A GET of `pathAndQuery` on the backend as a browser makes it (the consent screen's redirect);
    // the HTTP status, 0 when there was no answer.
    int visit(const QString &pathAndQuery);
    // An attachment's bytes exactly as the client downloads them, with the session in the cookie.
    QByteArray attachmentBytes(const QString &emailId, const QString &attachmentId, const QString &token);

private:
    QByteArray fetch(const QByteArray &method, const QString &url, const QByteArray &body, const QByteArray &cookie,
                     int *status = nullptr);

    QProcess m_process;
    QNetworkAccessManager m_network;
    QString m_base;
    QString m_apiPrefix;
};
