#pragma once

// The Mood page: 21 moods in a grid of seven columns; clicking one sets it as my mood, clicking
// the chosen one again clears it. The header shows the partner's mood.

#include "kit/painted_buttons.h"
#include "notch/page.h"

#include <QAbstractButton>

namespace vm {


// To assistive technology the header is three texts: the title, the hint and the partner's mood.
class MoodPage : public NotchPage, public PaintedButtons {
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

    enum Element { title, hint, partner, elementCount };
    int paintedButtonCount() const override;
    QRectF paintedButtonRect(int index) const override;
    QString paintedButtonName(int index) const override;
    QAccessible::Role paintedButtonRole(int) const override { return QAccessible::StaticText; }
    void pressPaintedButton(int) override {}

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void refresh();

    QList<QAbstractButton*> cells_;
};

} // namespace vm
