#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>

namespace tovira::widgets {

// The text behind an input, shared between the input and whoever reads or sets it. An input owns the
// controller it uses, including one it was handed, and releases it when the input goes away.
class TextController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)

public:
    explicit TextController(QObject *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);

    // Called by the owning input when it goes away.
    Q_INVOKABLE void release();

Q_SIGNALS:
    void textChanged();

private:
    QString m_text;
};

} // namespace tovira::widgets
