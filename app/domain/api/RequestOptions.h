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
};

} // namespace tovira::api
