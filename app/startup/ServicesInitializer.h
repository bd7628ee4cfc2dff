#pragma once

#include <QCoroTask>

namespace tovira::system {

// Creates the long-lived services and registers them, strictly in start-up order. Each service's
// start step (`onInit`) runs as it is registered, so a service may rely on those registered before it.
class ServicesInitializer
{
public:
    static QCoro::Task<> initServices();

private:
    static QCoro::Task<> _initHiveService();
    static void _initSearchIndex();
    static QCoro::Task<> _initSharedPreferencesService();
    static void _initEmailService();
    static void _initUserService();
    static void _initAuthService();
    static void _initTextEditorController();
};

} // namespace tovira::system
