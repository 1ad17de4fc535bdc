#pragma once

// The Mood page: 21 moods in a grid of seven columns; clicking one sets it as my mood, clicking
// the chosen one again clears it. The header shows the partner's mood.

#include "notch/page.h"

#include <QAbstractButton>

namespace vm {


class MoodPage : public NotchPage {
    Q_OBJECT
public:
    explicit MoodPage(PageContext context, QWidget* parent = nullptr);
    ~MoodPage() override;

    static constexpr int columns = 7;
    static constexpr double spacing = 8;
    static constexpr double padding = 14;
    static constexpr double cellHeight = 52;

    // The cells in grid order (tests click them).
    const QList<QAbstractButton*>& cells() const { return cells_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void refresh();

    QList<QAbstractButton*> cells_;
};

} // namespace vm
