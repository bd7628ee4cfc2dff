#pragma once

#include "HttpHeaders.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <optional>

namespace tovira::api {

// One request as it travels through the interceptors.
struct RequestOptions
{
    QByteArray method;
    QString path; // relative to the base address
    QUrl url;     // base address + path; invalid when there is no usable base address
    HttpHeaders headers;
    std::optional<QByteArray> body;
    QVariantMap extra; // per-request options, such as "withCredentials"
    // Set by ApiService just before sending: the whole request must end within this time, and its
    // answer must not be larger than this. 0 means no bound.
    int timeoutMs = 0;
    qint64 maxAnswerBytes = 0;
};

} // namespace tovira::api
