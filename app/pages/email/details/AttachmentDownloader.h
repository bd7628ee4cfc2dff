#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QStringList>

#include <utility>

namespace tovira::pages {

// Saves the attachments of an open message where the user chooses: one file as it is, or all of them
// packed into a ZIP archive. The file appears only once it is complete, so a failed or cancelled
// download never damages a file already at that place. `running` counts the downloads in progress
// for the card strip's progress indicator.
class AttachmentDownloader : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int running READ running NOTIFY runningChanged)

public:
    enum class Outcome { Saved, Cancelled, Failed };
    Q_ENUM(Outcome)

    explicit AttachmentDownloader(QObject *parent = nullptr);

    int running() const { return m_running; }

    // Start a download without waiting; the outcome is shown as a notice.
    Q_INVOKABLE void download(const QString &emailId, const QString &attachmentId, const QString &filename);
    Q_INVOKABLE void downloadAll(const QString &emailId, const QStringList &filenames);

    // The flows themselves, for callers that wait.
    QCoro::Task<Outcome> downloadOne(QString emailId, QString attachmentId, QString filename);
    QCoro::Task<Outcome> downloadAllZipped(QString emailId, QStringList filenames);

    static QString savedText() { return QStringLiteral("File downloaded successfully."); }
    static QString failedText() { return QStringLiteral("An error has ocurred when downloading the file."); }
    static QString zippedText() { return QStringLiteral("Files downloaded and zipped successfully."); }
    static QString zipFailedText() { return QStringLiteral("An error has ocurred when downloading the attachments."); }

    // Standard Base64, or the URL-safe form some providers hand out; throws on anything else.
    static QByteArray decodeBase64(const QString &data);
    // A ZIP archive of the entries in order. Names are reduced to base names and made unique within
    // the archive ("a.pdf", "a (2).pdf"); throws when the archive cannot be built.
    static QByteArray buildZip(const QList<std::pair<QString, QByteArray>> &entries);
    // Writes the whole file or nothing; false when it could not be written.
    static bool writeAtomically(const QString &path, const QByteArray &bytes);

Q_SIGNALS:
    void runningChanged();

private:
    void begin();
    void end();
    int m_running = 0;
};

} // namespace tovira::pages
