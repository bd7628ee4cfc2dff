/*
 * Both methods build a dialog on the heap, connect two of its signals to the caller's callback and
 * return without waiting for the user. The dialog deletes itself when closed. A flag shared by the
 * two handlers lets a dismissed dialog be told from an answered one.
 */
#include "QtFileDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

void QtFileDialogs::saveFile(const QString &title, const QString &suggestedName,
                             std::function<void(std::optional<QString>)> done)
{
    auto *dialog = new QFileDialog(nullptr, title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDirectory(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
    dialog->selectFile(suggestedName);
    // Shared, since each lambda holds its own copy of its captures. The selection has to be
    // reported before finished; otherwise done would run twice, first with nullopt.
    auto answered = std::make_shared<bool>(false);
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [done, answered](const QString &path) {
        *answered = true;
        done(path);
    });
    QObject::connect(dialog, &QFileDialog::finished, dialog, [done, answered](int) {
        if (!*answered)
            done(std::nullopt);
    });
    dialog->open();
}

void QtFileDialogs::openFiles(const QString &title, std::function<void(QStringList)> done)
{
    auto *dialog = new QFileDialog(nullptr, title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setDirectory(QStandardPaths::writableLocation(QStandardPaths::HomeLocation));
    auto answered = std::make_shared<bool>(false);
    QObject::connect(dialog, &QFileDialog::filesSelected, dialog, [done, answered](const QStringList &paths) {
        *answered = true;
        done(paths);
    });
    // A dismissed dialog is answered with an empty list.
    QObject::connect(dialog, &QFileDialog::finished, dialog, [done, answered](int) {
        if (!*answered)
            done({});
    });
    dialog->open();
}
