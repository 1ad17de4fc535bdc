#pragma once

// The Mood page's grid and header as plain values, and what a click on a cell does.

#include <QList>
#include <QString>

#include <optional>

namespace vm {

class AppState;

struct MoodCell {
    QString emoji;
    QString word;
    bool chosen = false;
};

namespace mood {

// The 21 cells in the order of the mood table; the one equal to `mine` is chosen.
QList<MoodCell> cells(const std::optional<QString>& mine);
// The mood after a click on `cell`: the chosen cell clears the mood, any other chooses itself.
std::optional<QString> afterClick(const std::optional<QString>& mine, const QString& cell);
// Clicks a cell: writes the new mood through the couple state.
void click(AppState& state, const QString& cell);

QString title();
QString hint(const QString& partnerName);
QString partnerTitle(const QString& partnerName);
// "🥰 in love" for the partner's mood (the emoji alone with a blank when it is not one of the
// moods), none when the partner has set none.
std::optional<QString> partnerMood(const std::optional<QString>& theirs);
QString notSetYet();

} // namespace mood
} // namespace vm
