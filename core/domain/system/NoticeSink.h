#pragma once

#include <QString>

namespace tovira::system {

// Where core code sends the short notices the user should see ("Email not found.", "Session expired,
// please log in again."). Core only reports; the shell decides how a notice is shown. The notice queue
// of the views implements this and installs itself when the application library is loaded, so that a
// service never reaches up into a view to report something.
class NoticeSink
{
public:
    virtual ~NoticeSink() = default;

    virtual void error(const QString &message) = 0;
    virtual void success(const QString &message) = 0;
    virtual void info(const QString &message) = 0;

    // The sink is found on first use, not at installation, so that a notice queue living in a view
    // library is made only when something is reported. Null until one is installed. Returns the
    // provider it replaces.
    using Provider = NoticeSink *(*)();
    static Provider install(Provider provider);
    static NoticeSink *current();
};

// The calls core code makes. With no sink installed the notice goes to the log instead of being lost.
namespace notices {
void error(const QString &message);
void success(const QString &message);
void info(const QString &message);
} // namespace notices

} // namespace tovira::system
