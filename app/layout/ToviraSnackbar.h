#pragma once

#include "domain/system/NoticeSink.h"
#include "domain/system/QmlSingleton.h"

#include <QColor>
#include <QObject>
#include <QQmlEngine>
#include <QString>

#include <deque>

namespace tovira::api {

// The user notices: short error, success and information messages shown one at a time, in the order
// they were requested, over whatever route is showing. Callable from anywhere through the static
// operations. The view draws `current` and reports back when it has gone (`finishCurrent`) or was
// tapped away (`dismissCurrent`); either lets the next notice in. It is the notice sink of core code:
// loading the application library installs it, so services report here without knowing the view.
class ToviraSnackbar : public QObject, public system::ProcessSingleton<ToviraSnackbar>, public system::NoticeSink
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool hasNotice READ hasNotice NOTIFY currentChanged)
    Q_PROPERTY(int kind READ kind NOTIFY currentChanged)
    Q_PROPERTY(QString text READ text NOTIFY currentChanged)
    Q_PROPERTY(QString icon READ icon NOTIFY currentChanged)
    Q_PROPERTY(QColor background READ background NOTIFY currentChanged)
    Q_PROPERTY(int radius READ radius NOTIFY currentChanged)
    Q_PROPERTY(int serial READ serial NOTIFY currentChanged)
    Q_PROPERTY(int pendingCount READ pendingCount NOTIFY pendingCountChanged)
    Q_PROPERTY(int displayTime READ displayTime CONSTANT)
    // The label of the current notice's one action ("Undo"), or empty when it offers none.
    Q_PROPERTY(QString actionLabel READ actionLabel NOTIFY currentChanged)
    Q_PROPERTY(int actionDisplayTime READ actionDisplayTime CONSTANT)

public:
    enum Kind { Error, Success, Info };
    Q_ENUM(Kind)

    struct Notice
    {
        Kind kind = Info;
        QString text;
        QString actionLabel;
        int ticket = 0;
    };

    static void showErrorSnackbar(const QString &message);
    static void showSuccessSnackbar(const QString &message);
    static void showInfoSnackbar();
    // A success notice that offers one action, such as "Undo". Returns the notice's ticket: the
    // caller hears `actionTriggered` with it when the user takes the action, and `ended` when the
    // notice went without it (its time ran out, or it was tapped or swiped away).
    static int showSuccessWithAction(const QString &message, const QString &actionLabel);

    Q_INVOKABLE void error(const QString &message) override { enqueue({Error, message}); }
    Q_INVOKABLE void success(const QString &message) override { enqueue({Success, message}); }
    Q_INVOKABLE void info() { showInfoSnackbar(); }
    void info(const QString &message) override { enqueue({Info, message}); }

    // The notice on screen has finished its time and slid out.
    Q_INVOKABLE void finishCurrent();
    // The notice on screen was tapped or swiped away.
    Q_INVOKABLE void dismissCurrent();
    // The action of the notice on screen was taken; the notice goes and the next one comes.
    Q_INVOKABLE void triggerAction();
    // Takes the notice with this ticket away, from the screen or from the queue, without `ended`.
    void withdraw(int ticket);
    // Drops every notice; for tests.
    void clear();

    bool hasNotice() const { return m_hasCurrent; }
    int kind() const { return m_current.kind; }
    QString text() const { return m_current.text; }
    QString icon() const;
    QColor background() const;
    int radius() const;
    // Grows with every notice shown, so a view can tell two identical notices apart.
    int serial() const { return m_serial; }
    int pendingCount() const { return static_cast<int>(m_pending.size()); }
    int displayTime() const { return 2000; }
    QString actionLabel() const { return m_hasCurrent ? m_current.actionLabel : QString(); }
    // A notice with an action stays longer, so that there is time to reach for it.
    int actionDisplayTime() const { return 5000; }
    // The ticket of the notice on screen, or 0.
    int currentTicket() const { return m_hasCurrent ? m_current.ticket : 0; }

    static QString iconFor(Kind kind);
    static QColor backgroundFor(Kind kind);
    static int radiusFor(Kind kind);

Q_SIGNALS:
    void currentChanged();
    void pendingCountChanged();
    // Every request, in order; for logs and tests.
    void requested(int kind, const QString &text);
    void actionTriggered(int ticket);
    void ended(int ticket);

private:
    ToviraSnackbar() = default;
    friend class system::ProcessSingleton<ToviraSnackbar>;
    void enqueue(Notice notice);
    void advance();
    // The notice on screen goes; a notice with a ticket is reported as ended.
    void endCurrent();

    std::deque<Notice> m_pending;
    Notice m_current;
    bool m_hasCurrent = false;
    int m_serial = 0;
    int m_lastTicket = 0;
};

} // namespace tovira::api
