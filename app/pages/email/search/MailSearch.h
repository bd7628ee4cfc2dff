#pragma once

#include "domain/system/QmlSingleton.h"
#include "domain/search/SearchQuery.h"

#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>

namespace tovira::pages {

// What the user searches for, shared by every search field (the one above the message list and the
// one in the narrow top bar), so that typing in either filters the list. `text` follows the field
// as the user types; `query` follows `text` once typing pauses, and at once when the field is
// cleared. The message list filters by `query`, and its rows mark the words of `query`.
class MailSearch : public QObject, public system::ProcessSingleton<MailSearch>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QString query READ query NOTIFY queryChanged)
    Q_PROPERTY(bool active READ active NOTIFY queryChanged)
    // The folded words to mark in a row's sender, subject and preview.
    Q_PROPERTY(QStringList senderWords READ senderWords NOTIFY queryChanged)
    Q_PROPERTY(QStringList subjectWords READ subjectWords NOTIFY queryChanged)
    Q_PROPERTY(QStringList previewWords READ previewWords NOTIFY queryChanged)
    // True while the full-text index is being checked or built: search then reads the messages in
    // memory, and the field says so.
    Q_PROPERTY(bool indexing READ indexing NOTIFY indexingChanged)
    // How long typing must pause before the list follows, in milliseconds.
    Q_PROPERTY(int delay READ delay WRITE setDelay NOTIFY delayChanged)

public:
    QString text() const { return m_text; }
    void setText(const QString &text);
    QString query() const { return m_query; }
    bool active() const { return !m_query.trimmed().isEmpty(); }
    QStringList senderWords() const { return m_parsed.highlightWords(search::SearchTerm::Field::From); }
    QStringList subjectWords() const { return m_parsed.highlightWords(search::SearchTerm::Field::Subject); }
    QStringList previewWords() const { return m_parsed.highlightWords(search::SearchTerm::Field::Any); }
    bool indexing() const;
    int delay() const { return m_delay.interval(); }
    void setDelay(int milliseconds);

    // Applies what is typed now, without waiting for the pause.
    Q_INVOKABLE void applyNow();
    // Empties the field and shows the whole folder again.
    Q_INVOKABLE void clear() { setText(QString()); }

    // How a list answers the body part of a query: from the full-text index when it is ready, else
    // null, and the bodies in memory are read.
    static std::shared_ptr<const search::BodyLookup> bodyLookup(const search::SearchQuery &query);
    // What the message list answers a query with: the index's answers when it is ready; while it is
    // being checked or built, the fields in memory alone (a stored record's body and recipients are
    // on disk, and reading every record on a keystroke would stall the window; `indexing` says so);
    // null when this run has no index, or it is off, and the stored texts are read.
    static std::shared_ptr<const search::BodyLookup> listLookup(const search::SearchQuery &query);

Q_SIGNALS:
    void textChanged();
    void queryChanged();
    void delayChanged();
    void indexingChanged();

private:
    MailSearch();
    friend class system::ProcessSingleton<MailSearch>;

    QString m_text;
    QString m_query;
    search::SearchQuery m_parsed;
    QTimer m_delay;
    bool m_indexing = false;
};

// Marks the searched words in text shown in a message row. The text comes from strangers: it is
// escaped, and only our own markup (the mark around each matched word) is added, as styled text.
QString markSearchWords(const QString &text, const QStringList &foldedWords, const QString &color);

class SearchMarkup : public QObject, public system::ProcessSingleton<SearchMarkup>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    Q_INVOKABLE QString mark(const QString &text, const QStringList &foldedWords, const QColor &color) const;

private:
    SearchMarkup() = default;
    friend class system::ProcessSingleton<SearchMarkup>;
};

} // namespace tovira::pages
