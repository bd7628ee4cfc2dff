#include "ServicesInitializer.h"

#include "domain/system/AuthService.h"
#include "domain/system/ServiceRegistry.h"
#include "domain/system/SharedPreferencesService.h"
#include "domain/api/ApiService.h"
#include "domain/auth/JwtService.h"
#include "domain/email/EmailService.h"
#include "widgets/text_editor/TextEditorController.h"
#include "domain/user/UserService.h"
#include "store/HiveService.h"
#include "domain/search/SearchIndex.h"

namespace tovira::system {

QCoro::Task<> ServicesInitializer::initServices()
{
    co_await _initHiveService();
    co_await _initSharedPreferencesService();
    _initEmailService();
    _initUserService();
    _initAuthService();
    _initTextEditorController();
    _initSearchIndex();
}

QCoro::Task<> ServicesInitializer::_initHiveService()
{
    co_await ServiceRegistry::instance().putAsync<HiveService>(&HiveService::init);
}

void ServicesInitializer::_initSearchIndex()
{
    // The full-text index beside the box, a cache that follows the box from its opening on (the
    // mailbox load has started it by now). Last, after the services of the start-up order.
    HiveService *hive = ServiceRegistry::instance().find<HiveService>();
    ServiceRegistry::instance().put(std::make_unique<search::SearchIndex>(hive->store(), QString::fromLatin1(HiveService::BoxName)));
}

QCoro::Task<> ServicesInitializer::_initSharedPreferencesService()
{
    co_await ServiceRegistry::instance().putAsync<SharedPreferencesService>(&SharedPreferencesService::init);
}

void ServicesInitializer::_initEmailService()
{
    // Its own HTTP client; the service plugs its backend fetch into the store's reply completion, and
    // its start step reads the store.
    HiveService *hive = ServiceRegistry::instance().find<HiveService>();
    ServiceRegistry::instance().put(std::make_unique<email::EmailService>(hive, std::make_unique<api::ApiService>()));
}

void ServicesInitializer::_initUserService()
{
    ServiceRegistry::instance().put(std::make_unique<user::UserService>(std::make_unique<auth::JwtService>()));
}

void ServicesInitializer::_initAuthService()
{
    ServiceRegistry::instance().put(std::make_unique<AuthService>());
}

void ServicesInitializer::_initTextEditorController()
{
    // The one rich-text document of the run, shared by the compose form and the quick reply.
    ServiceRegistry::instance().put(std::make_unique<text_editor::TextEditorController>(nullptr));
}

} // namespace tovira::system
