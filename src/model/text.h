#pragma once

#include <QCoreApplication>
#include <QString>

#include <optional>

namespace vm {

// Texts from the other machine may use another but canonically equivalent sequence of code
// points (a precomposed letter or a letter with a combining mark); they count as the same text.
bool sameText(const QString& a, const QString& b);
bool sameText(const std::optional<QString>& a, const std::optional<QString>& b);

// The first user-perceived character of a text (an emoji with its modifiers and joiners, a flag,
// a letter with its combining marks); empty for an empty text.
QString firstGrapheme(const QString& text);

// The app's one string table, for user-facing texts outside any widget: Texts::tr("Home").
// The English text is the key; lupdate finds these calls under the context "Velmarin".
class Texts {
    Q_DECLARE_TR_FUNCTIONS(Velmarin)
};

} // namespace vm
