/*
 * Builds the mail service on fakes in dependency order and takes it apart in reverse. The service
 * uses the store through a raw pointer, so the store has to outlive it, whether the fixture or the
 * registry owns the service.
 */
#include "MailTestFixture.h"

#include "TestTokens.h"
#include "domain/api/ApiService.h"
#include "domain/email/EmailService.h"
#include "domain/system/DotEnv.h"
#include "domain/system/ServiceRegistry.h"
#include "domain/user/SessionTokenStore.h"

#include <QtGlobal>

using namespace tovira;

MailTestFixture::MailTestFixture(Service service, const QString &env)
{
    resetApplicationState();
    m_platform = std::make_unique<FakePlatform>();
    // Stored before the service is made, so the session is there from its first look.
    m_platform->secureStore.entries[user::SessionTokenStore::key()] = testtokens::validToken();
    if (!system::DotEnv::instance().load(env))
        qFatal("MailTestFixture: the .env text does not load: %s", qPrintable(env));
    auto transport = std::make_unique<ScriptedTransport>();
    // Ownership moves into the ApiService below; this pointer keeps the script reachable and is
    // valid only while the service lives.
    m_transport = transport.get();
    m_store = std::make_unique<InMemoryEmailStore>();
    auto made = std::make_unique<email::EmailService>(m_store.get(), std::make_unique<api::ApiService>(std::move(transport)));
    if (service == Service::Registered) {
        m_service = system::ServiceRegistry::instance().put(std::move(made));
    } else {
        m_owned = std::move(made);
        m_service = m_owned.get();
    }
    m_notices = std::make_unique<NoticeRecorder>();
}

MailTestFixture::~MailTestFixture()
{
    // Stops recording first, so notices raised during teardown are not written down.
    m_notices.reset();
    m_owned.reset();
    m_service = nullptr;
    resetApplicationState(); // a registered service goes here, before its store
    m_store.reset();
    m_platform.reset();
}

void MailTestFixture::keep(const email::EmailPtr &email)
{
    m_store->put(email);
    m_service->emails()->append({email});
}
