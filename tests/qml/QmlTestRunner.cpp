// Runs one Qt Quick Test file with the application's QML module and the platform fakes in place.

#include "FakePlatform.h"
#include "domain/system/DotEnv.h"

#include <QQmlEngine>
#include <QtQuickTest>

#include <memory>

class Setup : public QObject
{
    Q_OBJECT
public slots:
    void applicationAvailable()
    {
        m_platform = std::make_unique<FakePlatform>();
        resetApplicationState();
        tovira::system::DotEnv::instance().load(QStringLiteral("API_URL=http://127.0.0.1:9\n"));
    }

    void qmlEngineAvailable(QQmlEngine *engine) { engine->addImportPath(QStringLiteral("qrc:/qt/qml")); }

    void cleanupTestCase()
    {
        resetApplicationState(); // the services the fixture registered, once their work has ended
        m_platform.reset();
    }

private:
    std::unique_ptr<FakePlatform> m_platform;
};

QUICK_TEST_MAIN_WITH_SETUP(tovira_qml, Setup)

#include "QmlTestRunner.moc"
