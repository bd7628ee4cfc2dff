/*
 * Turns each notice requested from the snackbar singleton into one text line, from construction to
 * destruction; a kind outside Error to Info is written as its number, as in "7 text".
 */
#include "NoticeRecorder.h"

#include "layout/ToviraSnackbar.h"

using tovira::api::ToviraSnackbar;

NoticeRecorder::NoticeRecorder()
{
    connect(&ToviraSnackbar::instance(), &ToviraSnackbar::requested, this, [this](int kind, const QString &text) {
        static const char *names[] = {"error", "success", "info"};
        const bool known = kind >= ToviraSnackbar::Error && kind <= ToviraSnackbar::Info;
        lines << (known ? QString::fromLatin1(names[kind]) : QString::number(kind)) + QLatin1Char(' ') + text;
    });
}

NoticeRecorder::~NoticeRecorder()
{
    disconnect(&ToviraSnackbar::instance(), nullptr, this, nullptr);
}
