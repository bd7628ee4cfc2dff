#pragma once

#include "domain/system/QmlSingleton.h"

#include <QObject>
#include <QString>

namespace tovira::utils {

// Text from outside (a sender's name or address, a subject, a preview) as it may be drawn next to the
// program's own text. Directional overrides and embeddings (U+202A to U+202E) are dropped, so
// "\u202Eexe.pdf" cannot pass for "fdp.exe"; isolates are balanced, so the text cannot close one it
// did not open; and a text that holds right-to-left letters or isolates is wrapped in FIRST STRONG
// ISOLATE ... POP DIRECTIONAL ISOLATE (U+2068 ... U+2069), so it cannot reorder its neighbours.
// Plain left-to-right text comes back unchanged.
QString isolateUntrusted(const QString &text);

// The same for views: `UntrustedText.isolate(subject)`.
class UntrustedText : public QObject, public system::ProcessSingleton<UntrustedText>
{
    Q_OBJECT

public:
    Q_INVOKABLE QString isolate(const QString &text) const { return isolateUntrusted(text); }

private:
    UntrustedText() = default;
    friend class system::ProcessSingleton<UntrustedText>;
};

} // namespace tovira::utils
