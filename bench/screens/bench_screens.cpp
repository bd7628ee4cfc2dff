// The mailbox screen with 100,000 messages in the mail service's list, each figure printed as a
// ratio to sorting the same 100,000 received dates alone (parsed as the list parses them, sorted as
// milliseconds), measured in the same run:
//
//  - grouping a new list model (every date parsed once): at once on the UI thread, and on a worker
//    until the rows are there;
//  - regrouping after a tag change (pinning one message), through the service and alone;
//  - regrouping after a folder switch (inbox to sent and back);
//  - opening a read message while the list model is attached;
//  - a batch of new mail into the full list, and importing the whole mailbox in batches of 1,000
//    into an empty one (time per batch at the start and at the end: a linear import keeps it flat);
//  - the mail page (EmailPage in a window, offscreen, software renderer) from loading its QML to
//    its first rendered frame, from a pin to the next frame while it is shown, and the start: the
//    stored mailbox handed to the shown page, with the UI thread's longest gap until the first
//    frame that shows rows.
//
// Environment: TOVIRA_BENCH_RECORDS (default 100000); TOVIRA_BENCH_MODEL_ONLY=1 measures the
// baselines and the list model alone (no page, start or import).

#include "FakePlatform.h"
#include "common/Figures.h"
#include "common/UiStallWatch.h"
#include "InMemoryEmailStore.h"
#include "domain/api/ApiService.h"
#include "domain/auth/JwtService.h"
#include "domain/email/EmailService.h"
#include "domain/email/MailTags.h"
#include "domain/email/SelectedEmailMenu.h"
#include "domain/system/DotEnv.h"
#include "domain/system/ServiceRegistry.h"
#include "widgets/text_editor/TextEditorController.h"
#include "store/RunTask.h"
#include "domain/user/UserService.h"
#include "pages/email/list/GroupedEmailModel.h"
#include "utils/ScreenSize.h"
#include "utils/TimeFormatter.h"
#include "utils/HeapGrowth.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSet>
#include <QEventLoop>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QQuickItem>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <limits>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace tovira;
using email::Email;
using email::EmailPtr;
using bench::OfflineTransport;
using bench::msSince;
using bench::results;
using bench::UiStallWatch;

namespace {

constexpr int Runs = 7;
// The baseline takes about a millisecond, so it is measured often enough for its best to settle.
constexpr int BaselineRuns = 41;
constexpr int PageRuns = 5;

int recordCount()
{
    const int n = qEnvironmentVariableIntValue("TOVIRA_BENCH_RECORDS");
    return n > 0 ? n : 100000;
}

// The list fields of a mailbox spread over the last two years, newest last as they arrive: most in
// the inbox (a third unread), one in ten sent, one in twenty in the trash, a few dozen pinned, so
// every day group of the inbox has messages.
QList<EmailPtr> mailbox(int count, const QDateTime &now)
{
    static const char *const names[] = {"Ann Lee", "Bob Stone", "Chloé Martin", "Dan Wu", "Eva Novak", "Frank Ito"};
    QRandomGenerator random(5);
    std::vector<qint64> ages(static_cast<std::size_t>(count));
    for (qint64 &age : ages)
        age = qint64(random.bounded(2 * 365 * 24 * 3600));
    std::sort(ages.begin(), ages.end(), std::greater<>());
    QList<EmailPtr> emails;
    emails.reserve(count);
    for (int i = 0; i < count; ++i) {
        auto e = std::make_shared<Email>();
        e->id = QStringLiteral("65%1").arg(i, 22, 16, QLatin1Char('0'));
        const QString sender = QString::fromUtf8(names[random.bounded(6)]);
        e->senderName = sender;
        e->receivedFrom = sender.toLower().replace(QLatin1Char(' '), QLatin1Char('.')) + QStringLiteral("@example.com");
        e->setSubject(QStringLiteral("Quarterly report %1, please review").arg(i));
        e->setEmailPreview(QStringLiteral("Hello, the figures for message %1 are attached; the summary is below and the "
                                          "details follow in the second part of the document.").arg(i));
        e->setReceivedDate(now.addSecs(-ages[static_cast<std::size_t>(i)]).toUTC().toString(Qt::ISODateWithMs));
        const int kind = int(random.bounded(20));
        if (kind < 2)
            e->tags = {email::tag::Sent};
        else if (kind < 3)
            e->tags = {email::tag::Trash};
        else
            e->tags = {email::tag::Inbox};
        if (i % 3 == 0 && kind >= 3)
            e->tags.append(email::tag::Unread);
        if (i % 2500 == 7 && kind >= 3)
            e->tags.append(email::tag::Pinned);
        if (i % 4 == 0)
            e->setAttachments({email::Attachment{QStringLiteral("report-%1.pdf").arg(i), QStringLiteral("application/pdf"),
                                                 QStringLiteral("att%1").arg(i), 120000}});
        emails.append(std::move(e));
    }
    return emails;
}

// ------------------------------------------------------------------------------------- the figures

// Ends at once: tearing down half-measured services and views proves nothing.
[[noreturn]] void fail(const char *what)
{
    std::fflush(stdout);
    std::fprintf(stderr, "bench_screens: %s\n", what);
    std::_Exit(1);
}

// --------------------------------------------------------------------------------- the baseline

// The CPU time of this thread: on a busy machine the wall clock also counts the time other
// processes had the core, which the thread's own CPU time leaves out.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

void measureDateSort(const QList<EmailPtr> &emails)
{
    std::vector<qint64> parsed;
    parsed.reserve(static_cast<std::size_t>(emails.size()));
    QElapsedTimer clock;
    clock.start();
    for (const EmailPtr &email : emails)
        parsed.push_back(utils::parseReceivedDate(email->receivedDate()).toMSecsSinceEpoch());
    results()["(reference) parsing the dates"].add(msSince(clock));
    for (int run = 0; run < BaselineRuns; ++run) {
        std::vector<qint64> dates = parsed;
        clock.start();
        std::sort(dates.begin(), dates.end(), std::greater<>());
        results()["baseline: sorting the dates alone"].add(msSince(clock));
        if (!std::is_sorted(dates.begin(), dates.end(), std::greater<>()))
            fail("the dates did not sort");
    }
    // The list holds its messages in arrival order, so the dates come nearly sorted, which std::sort
    // handles fast; the same dates in random order show what a sort costs without that help.
    std::vector<qint64> shuffled = parsed;
    std::shuffle(shuffled.begin(), shuffled.end(), *QRandomGenerator::global());
    for (int run = 0; run < Runs; ++run) {
        std::vector<qint64> dates = shuffled;
        const double cpu = threadCpuMs();
        clock.start();
        std::sort(dates.begin(), dates.end(), std::greater<>());
        results()["(reference) sorting the dates in random order"].add(msSince(clock));
        results()["(reference) sorting the dates in random order, thread CPU"].add(threadCpuMs() - cpu);
    }
}

// Turns the event loop until a list grouped on a worker has its rows.
void waitForRows(const pages::GroupedEmailModel &model)
{
    while (model.isGrouping())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

// Turns the event loop until the mailbox list has read the facts of all its records.
void waitForFacts(const email::EmailListModel &list)
{
    while (!list.factsReady())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// A record as the backend sends it.
QJsonObject jsonOf(const Email &email)
{
    QJsonObject json;
    for (const auto &[key, value] : email.toJson())
        json.insert(key, QJsonValue::fromVariant(value));
    // The record's own map names the id "id" and leaves the sender's name out; the backend sends both.
    json.insert(QStringLiteral("_id"), json.take(QStringLiteral("id")));
    json.insert(QStringLiteral("sender_name"), email.senderName);
    return json;
}

// ----------------------------------------------------------------------------- the list model

void measureModel(email::EmailService &service, const QList<EmailPtr> &emails)
{
    QElapsedTimer clock;
    // The hand-over alone: the mailbox list takes the stored records (ids indexed, unread counted).
    const QList<EmailPtr> stored = emails;
    for (int run = 0; run < Runs; ++run) {
        service.emails()->replaceAll({});
        const double cpu = threadCpuMs();
        clock.start();
        service.emails()->replaceAll(stored);
        results()["replaceAll: the list takes the stored records"].add(msSince(clock));
        // A large list reads what the folder lists need of each record a slice per turn.
        waitForFacts(*service.emails());
        results()["replaceAll: until the records' facts are read"].add(msSince(clock));
        results()["replaceAll: until the records' facts are read, thread CPU"].add(threadCpuMs() - cpu);
    }
    // Grouping itself: the whole mailbox placed and sorted on this thread, as a folder switch does.
    for (int run = 0; run < Runs; ++run) {
        pages::GroupedEmailModel fresh;
        fresh.setBackgroundGroupingFrom(std::numeric_limits<int>::max());
        const double cpu = threadCpuMs();
        clock.start();
        fresh.setSource(service.emails());
        results()["grouping a new model (dates parsed)"].add(msSince(clock));
        results()["grouping a new model, thread CPU"].add(threadCpuMs() - cpu);
    }
    // What a new list of a large mailbox does: grouped on a worker, the UI thread waiting for the rows
    // in its event loop (its share is what it reads of the records for the worker).
    for (int run = 0; run < Runs; ++run) {
        pages::GroupedEmailModel fresh;
        const double cpu = threadCpuMs();
        clock.start();
        fresh.setSource(service.emails());
        waitForRows(fresh);
        results()["grouping a new model on a worker, until its rows"].add(msSince(clock));
        results()["grouping a new model on a worker, UI thread CPU"].add(threadCpuMs() - cpu);
    }

    pages::GroupedEmailModel model;
    model.setSource(service.emails());
    waitForRows(model);
    const int inboxRows = model.count();

    // The newest inbox message that is not pinned: pinning moves it between groups.
    QString id;
    for (auto it = emails.crbegin(); it != emails.crend(); ++it) {
        if ((*it)->hasTag(email::tag::Inbox) && !(*it)->hasTag(email::tag::Pinned)) {
            id = (*it)->id;
            break;
        }
    }
    int rebuilds = 0;
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&rebuilds] { ++rebuilds; });

    for (int run = 0; run < Runs; ++run) {
        clock.start();
        store::runTask(service.pinEmail(id));
        results()["pinEmail with the model attached (whole operation)"].add(msSince(clock));
        if (model.groupAt(0) != QStringLiteral("PINNED"))
            fail("the pinned message is not in the pinned group");
        clock.start();
        store::runTask(service.unpinEmail(id));
        results()["unpinEmail with the model attached (whole operation)"].add(msSince(clock));
    }

    const EmailPtr email = service.emails()->findById(id);
    for (int run = 0; run < Runs; ++run) {
        // What the service does: the changed record alone is announced.
        email->tags.append(email::tag::Pinned);
        clock.start();
        service.emails()->notifyChanged({email});
        results()["regroup after a tag change (notifyChanged of the record)"].add(msSince(clock));
        email->tags.removeOne(email::tag::Pinned);
        service.emails()->notifyChanged({email});
    }
    for (int run = 0; run < Runs; ++run) {
        // Nobody knows which record changed: every row is checked.
        email->tags.append(email::tag::Pinned);
        clock.start();
        service.emails()->notifyChanged();
        results()["regroup after a tag change (notifyChanged, every row)"].add(msSince(clock));
        email->tags.removeOne(email::tag::Pinned);
        service.emails()->notifyChanged();
    }

    for (int run = 0; run < Runs; ++run) {
        clock.start();
        model.setFolder(int(email::SelectedEmailMenu::Sent));
        results()["folder switch inbox to sent"].add(msSince(clock));
        const double cpu = threadCpuMs();
        clock.start();
        model.setFolder(int(email::SelectedEmailMenu::Inbox));
        results()["folder switch sent to inbox"].add(msSince(clock));
        results()["folder switch sent to inbox, thread CPU"].add(threadCpuMs() - cpu);
    }
    // Opening a message notifies every list observer, so the list regroups as well.
    QString readId;
    for (auto it = emails.crbegin(); it != emails.crend(); ++it) {
        if ((*it)->hasTag(email::tag::Inbox) && !(*it)->hasTag(email::tag::Unread)) {
            readId = (*it)->id;
            break;
        }
    }
    for (int run = 0; run < Runs; ++run) {
        clock.start();
        store::runTask(service.getEmail(readId));
        results()["getEmail (open a read message) with the model attached"].add(msSince(clock));
    }
    if (service.selectedEmailId() != readId)
        fail("getEmail did not open the message");

    // New mail: a batch of 20 messages newer than any listed arrives while the list is full.
    const QDateTime newest = QDateTime::currentDateTime();
    for (int run = 0; run < Runs; ++run) {
        QJsonArray batch;
        for (int i = 0; i < 20; ++i) {
            batch.append(QJsonObject{
                {QStringLiteral("_id"), QStringLiteral("77%1-%2").arg(run).arg(i)},
                {QStringLiteral("subject"), QStringLiteral("New message %1").arg(i)},
                {QStringLiteral("email_preview"), QStringLiteral("Just arrived")},
                {QStringLiteral("sender_name"), QStringLiteral("Ann Lee")},
                {QStringLiteral("received_from"), QStringLiteral("ann.lee@example.com")},
                {QStringLiteral("received_date"), newest.addSecs(-i).toUTC().toString(Qt::ISODateWithMs)},
                {QStringLiteral("tags"), QJsonArray{email::tag::Inbox, email::tag::Unread}},
            });
        }
        clock.start();
        store::runTask(service.saveIncomingEmails(batch));
        results()["new-mail batch of 20 into the full list (whole operation)"].add(msSince(clock));
    }
    for (int run = 0; run < Runs; ++run) {
        for (int i = 0; i < 20; ++i)
            store::runTask(service.deleteEmail(QStringLiteral("77%1-%2").arg(run).arg(i)));
    }

    if (model.count() != inboxRows || rebuilds < 2 * Runs) {
        std::fprintf(stderr, "bench_screens: %d inbox rows, %d at first; %d rebuilds\n", model.count(), inboxRows, rebuilds);
        fail("the model did not regroup as expected");
    }
    std::printf("bench_screens: %d inbox rows of %lld messages\n", inboxRows, qint64(emails.size()));
    std::fflush(stdout);
}

// -------------------------------------------------------------------------------- the import

// The whole mailbox imported into an empty one, 1,000 messages a batch in the order the backend
// sends them (dates in no order), through the service with the inbox's list model attached. A
// linear import spends as long on the last batches as on the first.
void measureImport(const QList<EmailPtr> &emails)
{
    constexpr int Batch = 1000;
    InMemoryEmailStore store;
    email::EmailService service(&store, std::make_unique<api::ApiService>(std::make_unique<OfflineTransport>()));
    pages::GroupedEmailModel model;
    model.setSource(service.emails());

    QList<EmailPtr> shuffled = emails;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    std::vector<QJsonArray> batches;
    for (qsizetype at = 0; at < shuffled.size(); at += Batch) {
        QJsonArray batch;
        for (qsizetype i = at; i < std::min(at + Batch, shuffled.size()); ++i)
            batch.append(jsonOf(*shuffled.at(i)));
        batches.push_back(std::move(batch));
    }
    if (batches.size() < 20)
        return; // too few batches to compare the start with the end
    std::vector<double> times;
    QElapsedTimer whole;
    whole.start();
    for (const QJsonArray &batch : batches) {
        QElapsedTimer clock;
        clock.start();
        store::runTask(service.saveEmails(batch));
        times.push_back(msSince(clock));
    }
    results()["import in batches of 1,000: all of them"].add(msSince(whole));
    QSet<QString> ids;
    for (const EmailPtr &email : emails)
        ids.insert(email->id);
    if (service.emails()->count() != ids.size()) {
        std::fprintf(stderr, "bench_screens: %lld listed of %lld messages (%lld ids)\n", qint64(service.emails()->count()),
                     qint64(emails.size()), qint64(ids.size()));
        fail("the import lost messages");
    }
    // The median of the first and the last ten batches.
    const auto median = [](std::vector<double> part) {
        std::sort(part.begin(), part.end());
        return part[part.size() / 2];
    };
    const double first = median({times.begin(), times.begin() + 10});
    const double last = median({times.end() - 10, times.end()});
    results()["import in batches of 1,000: one of the first ten"].add(first);
    results()["import in batches of 1,000: one of the last ten"].add(last);
    std::printf("bench_screens: import of %lld in batches of %d: a last batch takes %.2f x a first one (1 is linear)\n",
                qint64(emails.size()), Batch, last / first);
    std::fflush(stdout);
}

// ----------------------------------------------------------------------------------- the page

const char *const pageQml = "import QtQuick\n"
                            "import Tovira\n"
                            "Window {\n"
                            "    width: 1400\n"
                            "    height: 900\n"
                            "    visible: false\n"
                            "    EmailPage {\n"
                            "        objectName: 'page'\n"
                            "        anchors.fill: parent\n"
                            "        Component.onCompleted: connections.enabled = false\n"
                            "    }\n"
                            "}\n";

// Runs the event loop until the window has shown a frame, or gives up after a while (-1).
double untilNextFrame(QQuickWindow *window, const QElapsedTimer &clock, int timeoutMs = 20000)
{
    QEventLoop loop;
    double at = -1;
    auto swapped = QObject::connect(window, &QQuickWindow::frameSwapped, &loop, [&] {
        if (at < 0)
            at = msSince(clock);
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(swapped);
    return at;
}

void measurePage(email::EmailService &service, const QList<EmailPtr> &emails)
{
    utils::ScreenSize::instance().setScreenWidth(1400);
    utils::ScreenSize::instance().setScreenHeight(900);
    for (int run = 0; run < PageRuns; ++run) {
        auto engine = std::make_unique<QQmlApplicationEngine>();
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        QElapsedTimer clock;
        clock.start();
        engine->loadData(QByteArray(pageQml), QUrl::fromLocalFile(QDir::temp().absoluteFilePath(QStringLiteral("MailPage.qml"))));
        if (engine->rootObjects().isEmpty())
            fail("the mail page did not load");
        auto *window = qobject_cast<QQuickWindow *>(engine->rootObjects().constFirst());
        const double created = msSince(clock);
        window->show();
        const double frame = untilNextFrame(window, clock);
        if (frame < 0)
            fail("the mail page rendered no frame");
        if (run == 0) {
            results()["mail page: first frame, first time in the process"].add(frame);
        } else {
            results()["mail page: created (QML loaded)"].add(created);
            results()["mail page: first frame"].add(frame);
        }
        // A large mailbox is grouped on a worker: its rows may come a few turns after the first frame.
        auto *list = window->findChild<QObject *>(QStringLiteral("emailListView"));
        QElapsedTimer waited;
        waited.start();
        while (list && list->property("count").toInt() == 0 && waited.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        if (!list || list->property("count").toInt() == 0)
            fail("the mail page shows no message list");

        if (run == PageRuns - 1) {
            // Pinning the newest unpinned inbox message while the page is shown: it moves into the
            // pinned group at the top, in view.
            QString id;
            for (auto it = emails.crbegin(); it != emails.crend(); ++it) {
                if ((*it)->hasTag(email::tag::Inbox) && !(*it)->hasTag(email::tag::Pinned)) {
                    id = (*it)->id;
                    break;
                }
            }
            for (int pin = 0; pin < Runs; ++pin) {
                clock.start();
                store::runTask(service.pinEmail(id));
                const double pinned = untilNextFrame(window, clock, 5000);
                if (pinned >= 0)
                    results()["mail page shown: pin, until the next frame"].add(pinned);
                store::runTask(service.unpinEmail(id));
                untilNextFrame(window, clock, 5000);
            }
        }
        window->hide();
        engine.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The start as the program meets it: the mail page is shown while the mailbox is still empty, then
// the stored mailbox arrives in one hand-over (as the box's reader hands it over), and the list is
// built and painted. The UI thread's longest gap from the hand-over to the first frame with rows is
// what a user meets as a frozen window.
void measureStart(email::EmailService &service, const QList<EmailPtr> &emails)
{
    for (int run = 0; run < PageRuns; ++run) {
        service.emails()->replaceAll({});
        auto engine = std::make_unique<QQmlApplicationEngine>();
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine->loadData(QByteArray(pageQml), QUrl::fromLocalFile(QDir::temp().absoluteFilePath(QStringLiteral("MailPage.qml"))));
        if (engine->rootObjects().isEmpty())
            fail("the mail page did not load");
        auto *window = qobject_cast<QQuickWindow *>(engine->rootObjects().constFirst());
        window->show();
        QElapsedTimer clock;
        clock.start();
        if (untilNextFrame(window, clock) < 0)
            fail("the empty mail page rendered no frame");

        UiStallWatch watch;
        bool rows = false;
        QPointer<QQuickItem> list;
        auto check = QObject::connect(window, &QQuickWindow::afterAnimating, window, [&] {
            if (!list)
                list = window->findChild<QQuickItem *>(QStringLiteral("emailListView"));
            rows = rows || (list && list->property("count").toInt() > 0);
        });
        // The list's lookups are built on a worker in the program, as here before the clock starts.
        email::EmailListModel::Contents contents = email::EmailListModel::Contents::of(emails);
        watch.start();
        clock.start();
        service.emails()->replaceWith(std::move(contents));
        double frame = -1;
        for (int frames = 0; frames < 20 && !rows; ++frames)
            frame = untilNextFrame(window, clock);
        watch.stop();
        QObject::disconnect(check);
        if (!rows || frame < 0)
            fail("the mail page showed no rows after the mailbox arrived");
        results()["start: mailbox handed to the shown page, until the first frame with rows"].add(frame);
        results()["start: UI thread's longest gap until then"].add(watch.longestMs());
        window->hide();
        engine.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace

int main(int argc, char **argv)
{
    tovira::utils::growHeapInLargeSteps(); // as the program does
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    FakePlatform platform;
    resetApplicationState();
    system::DotEnv::instance().load(QStringLiteral("API_URL=http://127.0.0.1:9\n"));

    InMemoryEmailStore store;
    auto &registry = system::ServiceRegistry::instance();
    registry.put(std::make_unique<email::EmailService>(&store, std::make_unique<api::ApiService>(std::make_unique<OfflineTransport>())));
    registry.put(std::make_unique<user::UserService>(std::make_unique<auth::JwtService>()));
    // The message panel's editor, as the program has it (the pages made below use it).
    registry.put(std::make_unique<text_editor::TextEditorController>(nullptr));
    auto *service = registry.find<email::EmailService>();

    const int records = recordCount();
    const QList<EmailPtr> emails = mailbox(records, QDateTime::currentDateTime());
    for (const EmailPtr &email : emails)
        store.put(email);
    store::runTask(service->loadEmails());
    if (service->emails()->count() != records)
        fail("the service does not hold every message");
    std::printf("bench_screens: %d messages; QPA %s, Qt Quick backend %s\n", records, qgetenv("QT_QPA_PLATFORM").constData(),
                qgetenv("QT_QUICK_BACKEND").constData());
    std::fflush(stdout);

    measureDateSort(service->emails()->emails());
    measureModel(*service, service->emails()->emails());
    if (qEnvironmentVariableIntValue("TOVIRA_BENCH_MODEL_ONLY") == 0) {
        measurePage(*service, service->emails()->emails());
        const QList<EmailPtr> all = service->emails()->emails();
        measureStart(*service, all);
        measureImport(all);
    }

    const double baseline = results()["baseline: sorting the dates alone"].best();
    std::printf("\n%-56s %12s %12s %10s\n", "Measure (best and median of runs)", "best", "median", "ratio");
    for (const auto &[name, samples] : results())
        std::printf("%-56s %9.3f ms %9.3f ms %10.3g\n", name.c_str(), samples.best(), samples.median(), samples.best() / baseline);
    std::printf("(ratios: best against the best sort of the dates alone, %.3f ms)\n", baseline);
    // Grouping sorts the list's dates, which come in arrival order; against a sort of the same dates
    // in random order, as the goal for grouping is set.
    const double shuffledSort = results()["(reference) sorting the dates in random order"].best();
    std::printf("grouping a new model: %.2f x sorting the same dates in random order (%.3f ms)\n",
                results()["grouping a new model (dates parsed)"].best() / shuffledSort, shuffledSort);
    const double shuffledSortCpu = results()["(reference) sorting the dates in random order, thread CPU"].best();
    std::printf("grouping a new model, thread CPU: %.2f x sorting the same dates in random order (%.3f ms)\n",
                results()["grouping a new model, thread CPU"].best() / shuffledSortCpu, shuffledSortCpu);
    std::printf("folder switch sent to inbox, thread CPU: %.2f x sorting the same dates in random order\n",
                results()["folder switch sent to inbox, thread CPU"].best() / shuffledSortCpu);
    std::fflush(stdout);
    // The services go while the application still exists.
    resetApplicationState();
    return 0;
}
