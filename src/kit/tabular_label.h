#pragma once

// A one-line plain-text label whose digits all take the same width (tabular figures), so a count
// that changes keeps its place and its neighbours still.

#include <QLabel>

namespace vm {

class TabularLabel : public QLabel {
    Q_OBJECT
public:
    explicit TabularLabel(const QString& text = {}, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
};

} // namespace vm
