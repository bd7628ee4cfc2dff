#pragma once

#include <QObject>
#include <QStringList>

// Writes down every notice asked of ToviraSnackbar while it lives, as "error Email not found.",
// "success ..." or "info ...".
class NoticeRecorder final : public QObject
{
    Q_OBJECT
public:
    NoticeRecorder();
    ~NoticeRecorder() override;

    QStringList lines;
};
