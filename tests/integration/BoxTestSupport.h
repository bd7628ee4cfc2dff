/*
 * Builds mail stores, opens boxes in them and makes sample emails, then looks at the outcome as a
 * test would: thrown errors as text, raw bytes on disk, and printed messages. A test passes the
 * store from mailStore() to openBox(), which blocks until the coroutine has finished. Everything
 * is inline, because several test programs can include the header. The only shared state is the
 * pointer to the live MessageCapture.
 */
#pragma once

// Helpers shared by the box tests: real files in a temporary directory, coroutines run to their end,
// and the console lines the store prints.

#include "domain/email/Email.h"
#include "store/AttachmentAdapter.h"
#include "store/BoxError.h"
#include "store/BoxStore.h"
#include "store/EmailAdapter.h"
#include "store/EmailBox.h"
#include "store/RunTask.h"

#include <QCoroTask>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTest>

#include <functional>
#include <memory>

namespace boxtest {

using tovira::email::Email;
using tovira::email::EmailPtr;
using tovira::store::BoxError;
using tovira::store::BoxKey;
using tovira::store::BoxStore;
using tovira::store::BoxValue;
using tovira::store::EmailBox;
using tovira::store::runTask;

// Both adapters are registered before the store is handed out, so a box opened from it can already
// read and write emails with their attachments.
inline std::shared_ptr<BoxStore> mailStore(const QString &directory)
{
    auto store = BoxStore::create(directory);
    store->registerAdapter(std::make_shared<tovira::store::EmailAdapter>());
    store->registerAdapter(std::make_shared<tovira::store::AttachmentAdapter>());
    return store;
}

inline std::shared_ptr<EmailBox> openBox(const std::shared_ptr<BoxStore> &store, const QString &name = QStringLiteral("emails"))
{
    return runTask(store->openBox(name));
}

// A null subject asks for the default, so makeEmail("a1") gets "Subject of a1", while an empty but
// non-null string is kept as an empty subject. The date is the same for each email made here; a
// test about order has to set its own.
inline EmailPtr makeEmail(const QString &id, const QString &subject = QString(), QStringList tags = {QStringLiteral("INBOX")})
{
    auto email = Email::empty();
    email->id = id;
    email->setSubject(subject.isNull() ? QStringLiteral("Subject of ") + id : subject);
    email->setTextData(QStringLiteral("Body of %1\nwith a second line, é ☀.").arg(id));
    email->setReceivedDate(QStringLiteral("2024-05-06T07:08:09.000Z"));
    email->tags = std::move(tags);
    return email;
}

// Turns the outcome into a string, so that one QCOMPARE covers the kind of error, its text and the
// case where nothing was thrown.
inline QString errorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const BoxError &error) {
        return error.message();
    } catch (const std::exception &error) {
        return QStringLiteral("std::exception: ") + QString::fromLocal8Bit(error.what());
    }
    return QStringLiteral("<no error>");
}

// A file that can't be opened reads as empty, just like an empty file.
inline QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

inline void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

inline qint64 fileSize(const QString &path)
{
    return QFileInfo(path).size();
}

// Collects the lines printed through Qt's message handler while it lives (and passes them on).
class MessageCapture
{
public:
    // `forward`: pass the lines on to the previous handler (the test log) too.
    explicit MessageCapture(bool forward = true) : m_forward(forward)
    {
        // Set before the handler is installed, so the first message to arrive already finds its
        // capture.
        current() = this;
        m_previous = qInstallMessageHandler(&MessageCapture::handle);
    }
    ~MessageCapture()
    {
        qInstallMessageHandler(m_previous);
        current() = nullptr;
    }
    QStringList lines;
    int count(const QString &line) const { return int(lines.count(line)); }

private:
    // Qt takes a plain function pointer as handler, so the object is reached through this static.
    static MessageCapture *&current()
    {
        static MessageCapture *capture = nullptr;
        return capture;
    }
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (MessageCapture *capture = current()) {
            capture->lines << message;
            if (capture->m_forward && capture->m_previous)
                capture->m_previous(type, context, message);
        }
    }
    bool m_forward = true;
    QtMessageHandler m_previous = nullptr;
};

} // namespace boxtest
