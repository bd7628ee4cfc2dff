#pragma once

#include "FakePlatform.h"
#include "InMemoryEmailStore.h"
#include "NoticeRecorder.h"
#include "ScriptedTransport.h"

#include <QString>

#include <memory>

namespace tovira::email {
class Email;
class EmailService;
}

// What a unit test of the mail service and the views over it stands on: the desktop's fakes with a
// valid session token in the fake keyring, the .env, a scripted backend, the in-memory store, the
// mail service over them, and a record of the notices shown. Make one in init() and drop it in
// cleanup(); it starts from, and leaves, the process-wide state as at launch.
class MailTestFixture
{
public:
    static constexpr auto defaultEnv = "API_URL=http://127.0.0.1:9/api\n";

    // Registered: the service is put in the service registry, where views find it; otherwise the
    // fixture owns it and nothing else can reach it.
    enum class Service { Owned, Registered };

    explicit MailTestFixture(Service service = Service::Owned, const QString &env = QString::fromLatin1(defaultEnv));
    ~MailTestFixture();
    MailTestFixture(const MailTestFixture &) = delete;
    MailTestFixture &operator=(const MailTestFixture &) = delete;

    FakePlatform &platform() { return *m_platform; }
    InMemoryEmailStore &store() { return *m_store; }
    ScriptedTransport &transport() { return *m_transport; }
    tovira::email::EmailService &service() { return *m_service; }
    QStringList &notices() { return m_notices->lines; }

    // A message both stored and listed, as after start-up.
    void keep(const std::shared_ptr<tovira::email::Email> &email);

private:
    std::unique_ptr<FakePlatform> m_platform;
    std::unique_ptr<InMemoryEmailStore> m_store;
    ScriptedTransport *m_transport = nullptr;
    std::unique_ptr<tovira::email::EmailService> m_owned;
    tovira::email::EmailService *m_service = nullptr;
    std::unique_ptr<NoticeRecorder> m_notices;
};
