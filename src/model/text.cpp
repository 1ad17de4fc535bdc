/*
 * Compares texts by canonical equivalence and cuts off a text's first grapheme.
 */
#include "model/text.h"

#include <QTextBoundaryFinder>

namespace vm {

bool sameText(const QString& a, const QString& b) {
    // Identical strings skip the costlier normalization.
    return a == b || a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

bool sameText(const std::optional<QString>& a, const std::optional<QString>& b) {
    if (a.has_value() != b.has_value())
        return false;
    // Both empty counts as equal; an empty optional differs from an empty string.
    return !a || sameText(*a, *b);
}

QString firstGrapheme(const QString& text) {
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = graphemes.toNextBoundary();
    // A negative position means no boundary was found.
    return end < 0 ? text : text.left(end);
}

} // namespace vm
