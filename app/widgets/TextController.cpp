/*
 * Holds an input's text, announces only real changes, and defers its deletion so that running
 * handlers can finish.
 */
#include "TextController.h"

namespace tovira::widgets {

TextController::TextController(QObject *parent) : QObject(parent) {}

void TextController::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    Q_EMIT textChanged();
}

void TextController::release()
{
    deleteLater();
}

} // namespace tovira::widgets
