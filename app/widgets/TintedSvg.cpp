/*
 * Draws an SVG as a scene item, optionally recoloured to a single tint. Setting the source loads
 * the file and takes its natural size as the implicit size; painting renders an image at device
 * resolution and draws it at logical size.
 */
#include "TintedSvg.h"

#include <QPainter>
#include <QQuickWindow>
#include <QtMath>

namespace tovira::widgets {

TintedSvg::TintedSvg(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void TintedSvg::setSource(const QString &source)
{
    if (source == m_source)
        return;
    m_source = source;
    // Accept "qrc:/x", ":/x" and plain paths alike.
    QString path = source;
    // Dropping three characters turns "qrc:/x" into ":/x", the form the renderer can open.
    if (path.startsWith(QLatin1String("qrc:")))
        path = path.mid(3);
    m_renderer.load(path);
    if (m_renderer.isValid()) {
        const QSize natural = m_renderer.defaultSize();
        setImplicitSize(natural.width(), natural.height());
    }
    Q_EMIT sourceChanged();
    update();
}

void TintedSvg::setTint(const QColor &tint)
{
    if (tint == m_tint)
        return;
    m_tint = tint;
    Q_EMIT tintChanged();
    update();
}

QImage TintedSvg::render(QSize size) const
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (!m_renderer.isValid() || size.isEmpty())
        return image;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Fits the drawing without distortion and centres it: a 24 × 24 file in 48 × 32 is drawn 32 ×
    // 32, starting at x = 8.
    QSizeF drawn = QSizeF(m_renderer.defaultSize()).scaled(QSizeF(size), Qt::KeepAspectRatio);
    const QRectF target(QPointF((size.width() - drawn.width()) / 2, (size.height() - drawn.height()) / 2),
                        drawn);
    m_renderer.render(&painter, target);
    if (m_tint.isValid()) {
        // Replaces the colour but keeps each pixel's coverage, so smoothed edges stay smooth. An
        // invalid tint leaves the file's own colours.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), m_tint);
    }
    return image;
}

void TintedSvg::paint(QPainter *painter)
{
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // Rounds up so that a fractional size loses no edge pixels: 15 at ratio 1.5 gives 23, not 22.
    const QSize pixels(qCeil(width() * ratio), qCeil(height() * ratio));
    QImage image = render(pixels);
    image.setDevicePixelRatio(ratio);
    painter->drawImage(QPointF(0, 0), image);
}

} // namespace tovira::widgets
