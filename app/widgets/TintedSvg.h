#pragma once

#include <QColor>
#include <QQmlEngine>
#include <QQuickPaintedItem>
#include <QSvgRenderer>

namespace tovira::widgets {

// A vector image scaled to fit its box and centred. With a tint every drawn pixel takes the tint's
// colour and keeps its coverage, so a black-on-clear drawing follows the theme.
class TintedSvg : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(QColor tint READ tint WRITE setTint NOTIFY tintChanged)
    Q_PROPERTY(bool valid READ isValid NOTIFY sourceChanged)

public:
    explicit TintedSvg(QQuickItem *parent = nullptr);

    QString source() const { return m_source; }
    void setSource(const QString &source);
    QColor tint() const { return m_tint; }
    void setTint(const QColor &tint);
    bool isValid() const { return m_renderer.isValid(); }

    void paint(QPainter *painter) override;

    // The drawing at the given size, tinted when the tint is valid; public for tests.
    QImage render(QSize size) const;

Q_SIGNALS:
    void sourceChanged();
    void tintChanged();

private:
    QString m_source;
    QColor m_tint;
    mutable QSvgRenderer m_renderer; // render() is not const in Qt
};

} // namespace tovira::widgets
