#pragma once

#include "kit/animation.h"
#include "kit/control_colors.h"
#include "kit/painted_buttons.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

namespace vm {

class FrameTicker;

// A row of capsule buttons, one per option, one of them selected (emoji mode, photo style,
// language, pet kind). Clicking an option selects it and reports it, also when it was selected
// already, so the owner writes its setting on every click. To assistive technology each option is
// a button, checked while selected. From the keyboard, Tab lands on the selected option, the
// arrows move the ring to another and Space or Return clicks the one in the ring.
class SmallSegmented : public QWidget, public PaintedButtons {
    Q_OBJECT
public:
    struct Option {
        QString label;
        QString symbol; // a symbol name drawn before the label; empty for none
    };

    SmallSegmented(QList<Option> options, const ControlColors& colors = ControlColors::palette(), QWidget* parent = nullptr,
                   FrameTicker* ticker = nullptr);

    int count() const { return static_cast<int>(options_.size()); }
    int selection() const { return selection_; }
    // Shows `index` as selected (animated), without reporting it.
    void setSelection(int index);
    // The option under the pointer, or -1.
    int hovered() const { return hovered_; }
    // The option's capsule in widget coordinates.
    QRectF optionRect(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    int paintedButtonCount() const override { return count(); }
    QRectF paintedButtonRect(int index) const override { return optionRect(index); }
    QString paintedButtonName(int index) const override { return options_.value(index).label; }
    bool paintedButtonCheckable() const override { return true; }
    bool paintedButtonChecked(int index) const override { return index == selection_; }
    void pressPaintedButton(int index) override;

    static constexpr double spacing = 6;
    static constexpr double optionHeight = 26;

signals:
    // An option was clicked.
    void selected(int index);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override { update(); }

private:
    int optionAt(const QPointF& pos) const;
    void setHovered(int index);
    void animate();
    double optionWidth(int index) const;

    QList<Option> options_;
    ControlColors colors_;
    FrameTicker& ticker_;
    int selection_ = -1;
    int hovered_ = -1;
    int pressed_ = -1;
    int cursor_ = 0; // the option in the keyboard's ring
    std::vector<SpringValue> selectedness_;
    std::vector<TweenValue> hoveredness_;
};

// A SmallSegmented over values of any type: shows `options` with their labels (and symbols),
// starts on `current`, and calls `write` with the clicked value on every click.
template <class T>
SmallSegmented* makeSmallSegmented(const QList<T>& options, const T& current,
                                   std::function<QString(const T&)> label, std::function<void(const T&)> write,
                                   const ControlColors& colors = ControlColors::palette(), QWidget* parent = nullptr,
                                   std::function<QString(const T&)> symbol = {}) {
    QList<SmallSegmented::Option> shown;
    int selected = -1;
    for (int i = 0; i < options.size(); ++i) {
        shown.append({label(options[i]), symbol ? symbol(options[i]) : QString()});
        if (options[i] == current)
            selected = i;
    }
    auto* control = new SmallSegmented(shown, colors, parent);
    control->setSelection(selected);
    QObject::connect(control, &SmallSegmented::selected, control,
                     [options, write](int index) { write(options[index]); });
    return control;
}

} // namespace vm
