/*
 * Returns false for an invalid URL or another scheme before the desktop is asked.
 */
#include "QtUrlOpener.h"

#include <QDesktopServices>

bool QtUrlOpener::open(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    return QDesktopServices::openUrl(url);
}
