#pragma once

#include <QString>

#include <stdexcept>

namespace tovira::email {

// A record read from outside (JSON, the box file) that does not have the expected shape.
class RecordError : public std::runtime_error
{
public:
    explicit RecordError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

} // namespace tovira::email
