/*
 * Works out the mood grid, the header texts and the effect of a click without any widget. Cells
 * are rebuilt in full from the mood table and my mood, so no selection is stored here. A click
 * writes to the state and returns nothing; the page learns of the result from the state's signal.
 */
#include "pages/mood/mood_model.h"

#include "model/constants.h"
#include "state/app_state.h"

#include <QCoreApplication>

namespace vm::mood {

QList<MoodCell> cells(const std::optional<QString>& mine) {
    QList<MoodCell> out;
    for (const Mood& m : moods())
        out.append({m.emoji, m.word, mine && *mine == m.emoji});
    return out;
}

std::optional<QString> afterClick(const std::optional<QString>& mine, const QString& cell) {
    // Clicking "🥺" while it is set gives nullopt; clicking another cell replaces it directly, with
    // no clearing step between.
    if (mine && *mine == cell)
        return std::nullopt;
    return cell;
}

void click(AppState& state, const QString& cell) {
    // My mood is read at the time of the click, so the toggle works against the current state.
    state.setMood(afterClick(state.myOutbox().mood, cell));
}

QString title() { return QCoreApplication::translate("MoodPage", "Your mood"); }

QString hint(const QString& partnerName) {
    return QCoreApplication::translate("MoodPage", "Shows next to your photo on %1's notch ♡")
        .arg(partnerName.toLower());
}

QString partnerTitle(const QString& partnerName) {
    return QCoreApplication::translate("MoodPage", "%1's mood").arg(partnerName.toLower());
}

std::optional<QString> partnerMood(const std::optional<QString>& theirs) {
    if (!theirs)
        return std::nullopt;
    return *theirs + u' ' + moodWord(*theirs).value_or(QString()).toLower();
}

QString notSetYet() { return QCoreApplication::translate("MoodPage", "Not set yet"); }

} // namespace vm::mood
