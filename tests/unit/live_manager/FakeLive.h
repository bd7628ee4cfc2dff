#pragma once

#include "domain/live/LiveTimer.h"
#include "domain/live/LiveTransport.h"

#include <QStringList>

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

// A clock that only moves when the test says so, and the timers that run on it.
class FakeClock final : public tovira::live::LiveTimerSource
{
public:
    class Timer final : public tovira::live::LiveTimer
    {
    public:
        explicit Timer(FakeClock *clock) : m_clock(clock) { clock->m_timers.push_back(this); }
        ~Timer() override { std::erase(m_clock->m_timers, this); }
        void start(int ms, std::function<void()> onTimeout) override
        {
            m_deadline = m_clock->m_now + ms;
            m_callback = std::move(onTimeout);
            m_active = true;
        }
        void stop() override { m_active = false; }
        bool isActive() const override { return m_active; }

        qint64 m_deadline = 0;
        std::function<void()> m_callback;
        bool m_active = false;
        FakeClock *m_clock;
    };

    std::unique_ptr<tovira::live::LiveTimer> createTimer() override { return std::make_unique<Timer>(this); }

    qint64 now() const { return m_now; }

    // Moves time forward, firing every timer that falls due, in deadline order.
    void advance(qint64 ms)
    {
        const qint64 target = m_now + ms;
        for (;;) {
            Timer *next = nullptr;
            for (Timer *timer : m_timers) {
                if (timer->m_active && timer->m_deadline <= target &&
                    (!next || timer->m_deadline < next->m_deadline))
                    next = timer;
            }
            if (!next)
                break;
            m_now = next->m_deadline;
            next->m_active = false;
            auto callback = next->m_callback; // the callback may destroy the timer
            callback();
        }
        m_now = target;
    }

    // The time until the next active timer fires, or -1 when none is armed.
    qint64 nextDeadline() const
    {
        qint64 best = std::numeric_limits<qint64>::max();
        for (const Timer *timer : m_timers) {
            if (timer->m_active)
                best = std::min(best, timer->m_deadline);
        }
        return best == std::numeric_limits<qint64>::max() ? -1 : best - m_now;
    }

private:
    qint64 m_now = 0;
    std::vector<Timer *> m_timers;
};

// WebSocket stand-ins the test plays the server through. The network keeps every transport the manager
// made, so a test can tell how many connection attempts there were and talk to the latest.
class FakeNetwork
{
public:
    class Transport final : public tovira::live::LiveTransport
    {
    public:
        explicit Transport(FakeNetwork *network) : m_network(network) { network->m_live.push_back(this); }
        ~Transport() override { std::erase(m_network->m_live, this); }

        void open(const QUrl &url, Callbacks callbacks) override
        {
            m_url = url;
            m_callbacks = std::move(callbacks);
        }
        qint64 sendText(const QString &text) override
        {
            if (m_closed)
                return -1;
            m_sent << text;
            return text.size();
        }
        void close() override { m_closed = true; }

        // Server side.
        // Copies of the callbacks: the manager destroys this transport from inside them.
        void accept()
        {
            auto callback = m_callbacks.onOpened;
            callback();
        }
        void handshake(int pingInterval = 25000, int pingTimeout = 20000, qint64 maxPayload = 1000000)
        {
            accept();
            serverText(QStringLiteral("0{\"sid\":\"engine-sid\",\"upgrades\":[],\"pingInterval\":%1,"
                                      "\"pingTimeout\":%2,\"maxPayload\":%3}")
                           .arg(pingInterval)
                           .arg(pingTimeout)
                           .arg(maxPayload));
        }
        void serverText(const QString &text)
        {
            auto callback = m_callbacks.onText;
            callback(text);
        }
        void serverBinary(const QByteArray &data)
        {
            auto callback = m_callbacks.onBinary;
            callback(data);
        }
        void serverClose(const QString &reason = QStringLiteral("transport close"))
        {
            auto callback = m_callbacks.onClosed;
            callback(reason);
        }
        // Frames sent so far, taken out of the record.
        QStringList takeSent() { return std::exchange(m_sent, {}); }

        QUrl m_url;
        Callbacks m_callbacks;
        QStringList m_sent;
        bool m_closed = false;
        FakeNetwork *m_network;
    };

    tovira::live::LiveTransportFactory factory()
    {
        return [this] {
            ++m_attempts;
            return std::make_unique<Transport>(this);
        };
    }

    int attempts() const { return m_attempts; }
    // The transport of the current attempt; null when the manager holds none.
    Transport *current() const { return m_live.empty() ? nullptr : m_live.back(); }

private:
    int m_attempts = 0;
    std::vector<Transport *> m_live;
};
