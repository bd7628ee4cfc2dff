#pragma once

#include "domain/email/dtos/PickedFile.h"
#include "domain/system/AsyncQueue.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QVariantList>
#include <QVariantMap>

#include <utility>

namespace tovira::email {

// What the user is writing: whether the compose form is up, whether it forwards or answers the open
// message, and the files attached to it, held to the limits on their number and size.
class ComposeState : public QObject
{
    Q_OBJECT

public:
    explicit ComposeState(QObject *parent = nullptr);

    bool isComposeSelected() const { return m_isComposeSelected; }
    bool isForwardingEmail() const { return m_isForwardingEmail; }
    bool isReplyingEmail() const { return m_isReplyingEmail; }
    // The setters assign and notify when the value differs.
    void setIsComposeSelected(bool value);
    void setIsForwardingEmail(bool value);
    void setIsReplyingEmail(bool value);

    const QList<PickedFile> &uploadedFiles() const { return m_uploadedFiles; }
    // [{name, path, mimeType, size}] in the order they were added.
    QVariantList uploadedFilesForViews() const;

    // Calls run one after the other: each one's checks and its append are one step, so two quick drops
    // cannot pass the limits together or attach the same path twice, and files still being checked
    // when the list is cleared are dropped instead of landing on the next message. A refused call
    // tells the user why and attaches none of its files.
    QCoro::Task<> uploadFiles(QList<PickedFile> files);
    // Adds files by local path or file: URL, each with the MIME type its name and content tell,
    // without waiting; a file that cannot be read is told to the user.
    void uploadPaths(const QStringList &paths);
    // Removes the attached files of this name.
    void removeFile(const QString &name);
    void clearUploadedFiles();

    // The header fields ("to", "cc", "bcc", "subject", as typed) of a closed form whose draft was not
    // saved: the next new message starts with them, as it starts with the editor's text and the
    // attached files, which stay as well. A later unsaved form's fields replace them; taking them
    // leaves none.
    void keepUnsavedFields(QVariantMap fields) { m_unsavedFields = std::move(fields); }
    QVariantMap takeUnsavedFields() { return std::exchange(m_unsavedFields, {}); }

    static constexpr int maxUploadedFiles = 4;
    static constexpr qint64 maxUploadBytes = 20000000; // 20 MB of 1,000,000 bytes, per file and in total
    static QString fileUnreadableText() { return QStringLiteral("File could not be read."); }

Q_SIGNALS:
    void isComposeSelectedChanged();
    void isForwardingEmailChanged();
    void isReplyingEmailChanged();
    void uploadedFilesChanged();
    // The attached files were added to or removed by the user (not cleared after a send).
    void filesEdited();

private:
    bool m_isComposeSelected = false;
    bool m_isForwardingEmail = false;
    bool m_isReplyingEmail = false;
    QList<PickedFile> m_uploadedFiles;
    QVariantMap m_unsavedFields;
    // One line for adding attached files.
    system::AsyncQueue m_uploads{this};
    // Counts the clears of the attached files: a check that began before a clear adds nothing.
    quint64 m_uploadGeneration = 0;
};

} // namespace tovira::email
