#include "TextController.h"

namespace tovira::widgets {

namespace {
int g_live = 0;
}

TextController::TextController(QObject *parent)
    : QObject(parent)
{
    ++g_live;
}

TextController::~TextController()
{
    --g_live;
}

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

int TextController::liveCount()
{
    return g_live;
}

} // namespace tovira::widgets
