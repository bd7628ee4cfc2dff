#pragma once

#include <QString>

#include <stdexcept>

namespace tovira::store {

// Every failure of the box store: a frame that does not decode, a file that cannot be opened, a value
// that cannot be written, a closed box. The message is meant for people (logs, toviractl, notices).
class BoxError : public std::runtime_error
{
public:
    explicit BoxError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

} // namespace tovira::store
