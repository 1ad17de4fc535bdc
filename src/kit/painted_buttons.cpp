#include "kit/painted_buttons.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace vm {
namespace {

PaintedButtons* paintedButtons(QObject* object) {
    return object && object->isWidgetType() ? dynamic_cast<PaintedButtons*>(object) : nullptr;
}

// One painted button: a push button whose only action is the press.
class PaintedButtonAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    PaintedButtonAccessible(QWidget* widget, int index) : widget_(widget), index_(index) {}

    bool isValid() const override { return widget_ && index_ < buttons()->paintedButtonCount(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return widget_ ? widget_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(widget_); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessible::Role role() const override { return QAccessible::Button; }

    QString text(QAccessible::Text t) const override {
        if (!isValid())
            return {};
        switch (t) {
        case QAccessible::Name: return buttons()->paintedButtonName(index_);
        case QAccessible::Value:
        case QAccessible::Description: return buttons()->paintedButtonValue(index_);
        default: return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        if (!isValid())
            return {};
        const QRect local = buttons()->paintedButtonRect(index_).toAlignedRect();
        return QRect(widget_->mapToGlobal(local.topLeft()), local.size());
    }

    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid())
            return s;
        const PaintedButtons* b = buttons();
        s.invisible = !widget_->isVisible() || !b->paintedButtonShown(index_);
        s.offscreen = s.invisible;
        s.disabled = !widget_->isEnabled();
        s.checkable = b->paintedButtonCheckable();
        s.checked = s.checkable && b->paintedButtonChecked(index_);
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
    void doAction(const QString& action) override {
        // Pressed like a click: only what the pointer could press now.
        if (action != pressAction() || !isValid() || !widget_->isVisible() || !widget_->isEnabled() ||
            !buttons()->paintedButtonShown(index_))
            return;
        buttons()->pressPaintedButton(index_);
    }

private:
    PaintedButtons* buttons() const { return paintedButtons(widget_.data()); }

    QPointer<QWidget> widget_;
    int index_;
};

// The widget itself: its painted buttons first, then its child widgets as usual.
class PaintingWidgetAccessible : public QAccessibleWidget {
public:
    explicit PaintingWidgetAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Grouping) {}
    ~PaintingWidgetAccessible() override {
        for (QAccessible::Id id : ids_)
            if (id)
                QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return painted() + QAccessibleWidget::childCount(); }

    QAccessibleInterface* child(int index) const override {
        const int count = painted();
        if (index < 0)
            return nullptr;
        if (index >= count)
            return QAccessibleWidget::child(index - count);
        if (ids_.size() < static_cast<size_t>(count))
            ids_.resize(static_cast<size_t>(count), 0);
        QAccessible::Id& id = ids_[static_cast<size_t>(index)];
        if (!id)
            id = QAccessible::registerAccessibleInterface(new PaintedButtonAccessible(widget(), index));
        return QAccessible::accessibleInterface(id);
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        for (size_t i = 0; i < ids_.size(); ++i)
            if (ids_[i] && QAccessible::accessibleInterface(ids_[i]) == child)
                return static_cast<int>(i);
        const int index = QAccessibleWidget::indexOfChild(child);
        return index < 0 ? -1 : index + painted();
    }

    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint local = widget()->mapFromGlobal(QPoint(x, y));
        for (int i = 0; i < painted(); ++i)
            if (buttons()->paintedButtonShown(i) && buttons()->paintedButtonRect(i).contains(local))
                return child(i);
        return QAccessibleWidget::childAt(x, y);
    }

private:
    PaintedButtons* buttons() const { return paintedButtons(widget()); }
    int painted() const { return buttons() ? buttons()->paintedButtonCount() : 0; }

    mutable std::vector<QAccessible::Id> ids_;
};

QAccessibleInterface* paintingWidgetFactory(const QString&, QObject* object) {
    if (paintedButtons(object))
        return new PaintingWidgetAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

void exposePaintedButtons(QWidget* widget) {
    // Installed after the application's own widget factory, so it is asked first.
    static const bool installed = [] {
        QAccessible::installFactory(paintingWidgetFactory);
        return true;
    }();
    (void)installed;
    if (!QAccessible::isActive())
        return;
    QAccessibleInterface* current = QAccessible::queryAccessibleInterface(widget);
    if (current && !dynamic_cast<PaintingWidgetAccessible*>(current))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(current));
}

void paintedButtonChanged(QWidget* widget, int index) {
    if (!QAccessible::isActive() || !widget)
        return;
    QAccessibleInterface* parent = QAccessible::queryAccessibleInterface(widget);
    QAccessibleInterface* button = parent ? parent->child(index) : nullptr;
    if (!button)
        return;
    for (QAccessible::Event type : {QAccessible::NameChanged, QAccessible::DescriptionChanged}) {
        QAccessibleEvent event(button, type);
        QAccessible::updateAccessibility(&event);
    }
    QAccessible::State changed;
    changed.checked = true;
    changed.invisible = true;
    changed.disabled = true;
    QAccessibleStateChangeEvent state(button, changed);
    QAccessible::updateAccessibility(&state);
}

} // namespace vm
