/*
 * Makes buttons and texts that a widget merely paints visible to accessibility tools, as if they
 * were child widgets. A factory installed with Qt chooses the interface for a widget: one that
 * lists its painted elements, a check box toggled by a click, or a window. Each element holds just
 * its widget and an index and asks the widget's PaintedButtons for its name, role, state and
 * place, so there is no copy to keep in step. The expose functions install the factory and mark
 * the widget before an unsuitable interface is dropped; the notifying functions at the end tell
 * tools to read again.
 */
#include "kit/painted_buttons.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vm {
namespace {

// A cross-cast that gives null for widgets without painted elements. The widget test comes first
// because the factory casts a match straight to QWidget.
PaintedButtons* paintedButtons(QObject* object) {
    return object && object->isWidgetType() ? dynamic_cast<PaintedButtons*>(object) : nullptr;
}

bool readAsText(QAccessible::Role role) {
    return role == QAccessible::StaticText || role == QAccessible::ListItem;
}

// One painted element: a button whose only action is the press, or something only read (a text,
// a row, a meter, a picture).
class PaintedButtonAccessible : public QAccessibleInterface,
                                public QAccessibleActionInterface,
                                public QAccessibleTextInterface,
                                public QAccessibleValueInterface {
public:
    // `widget` must implement PaintedButtons, since the methods use buttons() with no null test of
    // their own.
    PaintedButtonAccessible(QWidget* widget, int index) : widget_(widget), index_(index) {}

    // The index is a position, not an identity. When the count falls from 5 to 3, elements 3 and 4
    // become invalid, while element 2 describes whatever is now painted third.
    bool isValid() const override { return widget_ && index_ < buttons()->paintedButtonCount(); }
    // There is no QObject behind a painted element, so events about it have to be built from the
    // interface.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return widget_ ? widget_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(widget_); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessible::Role role() const override {
        return isValid() ? buttons()->paintedButtonRole(index_) : QAccessible::Button;
    }

    QString text(QAccessible::Text t) const override {
        if (!isValid())
            return {};
        switch (t) {
        case QAccessible::Name: return buttons()->paintedButtonName(index_);
        case QAccessible::Value:
        // The value doubles as the description, so a tool that reads only one of them still gets
        // it.
        case QAccessible::Description: return buttons()->paintedButtonValue(index_);
        default: return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        if (!isValid())
            return {};
        // Grown outward to whole pixels: an element from 10.4 to 20.6 is reported from 10 to 21,
        // so no painted part falls outside.
        const QRect local = buttons()->paintedButtonRect(index_).toAlignedRect();
        return QRect(widget_->mapToGlobal(local.topLeft()), local.size());
    }

    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid())
            return s;
        const PaintedButtons* b = buttons();
        // Hidden if the whole widget is, or if PaintedButtons says this element is not shown now.
        s.invisible = !widget_->isVisible() || !b->paintedButtonShown(index_);
        s.offscreen = s.invisible;
        s.disabled = !widget_->isEnabled();
        // Asked once for the whole widget, not by index: its elements are all checkable or none
        // is.
        s.checkable = b->paintedButtonCheckable();
        s.checked = s.checkable && b->paintedButtonChecked(index_);
        const QAccessible::Role r = b->paintedButtonRole(index_);
        s.selectable = r == QAccessible::PageTab;
        s.selected = s.selectable && b->paintedButtonSelected(index_);
        s.readOnly = !isPressedRole(r);
        return s;
    }

    // The role decides what a tool is offered: an action for pressed elements, text for read ones.
    // The value depends only on the element having a level, whatever its role. The casts matter
    // because each base lies at its own address inside the object and the caller gets a bare void
    // pointer.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (!isValid())
            return nullptr;
        const QAccessible::Role r = buttons()->paintedButtonRole(index_);
        switch (type) {
        case QAccessible::ActionInterface:
            return isPressedRole(r) ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
        case QAccessible::TextInterface:
            return readAsText(r) ? static_cast<QAccessibleTextInterface*>(this) : nullptr;
        case QAccessible::ValueInterface:
            return buttons()->paintedButtonLevel(index_) ? static_cast<QAccessibleValueInterface*>(this) : nullptr;
        default:
            return nullptr;
        }
    }

    // The text of a read element is its name, and nothing in it is selected or editable.
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override {
        const QString name = text(QAccessible::Name);
        // A negative or too large `end` means the end of the name. For "Volume", 2 to 4 gives "lu"
        // and 0 to -1 the whole word; an empty or reversed range gives an empty string.
        if (end < 0 || end > name.size())
            end = int(name.size());
        return start < 0 || start >= end ? QString() : name.mid(start, end - start);
    }
    int characterCount() const override { return int(text(QAccessible::Name).size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        return {};
    }

    // A meter, in percent.
    QVariant currentValue() const override {
        const std::optional<double> level = isValid() ? buttons()->paintedButtonLevel(index_) : std::nullopt;
        // A level of 0.456 reads as 46 and one of 1.3 as 100; an element without a level gives an
        // invalid variant, not 0.
        return level ? QVariant(std::round(std::clamp(*level, 0.0, 1.0) * 100)) : QVariant();
    }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return 100.0; }
    QVariant minimumValue() const override { return 0.0; }
    QVariant minimumStepSize() const override { return 1.0; }

    QStringList actionNames() const override {
        return isValid() && isPressedRole(buttons()->paintedButtonRole(index_)) ? QStringList{pressAction()}
                                                                                 : QStringList{};
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
    void doAction(const QString& action) override {
        // Pressed like a click: only what the pointer could press now.
        if (action != pressAction() || !isValid() || !widget_->isVisible() || !widget_->isEnabled() ||
            !buttons()->paintedButtonShown(index_) || !isPressedRole(buttons()->paintedButtonRole(index_)))
            return;
        buttons()->pressPaintedButton(index_);
    }

private:
    PaintedButtons* buttons() const { return paintedButtons(widget_.data()); }

    // A tool may still hold this interface when the widget is destroyed; the pointer is then null
    // and isValid() turns false.
    QPointer<QWidget> widget_;
    int index_;
};

// The widget itself: its painted buttons first, then its child widgets as usual.
class PaintingWidgetAccessible : public QAccessibleWidget {
public:
    explicit PaintingWidgetAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Grouping) {}
    QAccessible::Role role() const override {
        return buttons() ? buttons()->paintingWidgetRole() : QAccessibleWidget::role();
    }
    ~PaintingWidgetAccessible() override {
        // The elements were registered here without a QObject, so Qt has no object whose
        // destruction would remove them. They must go with this interface.
        for (QAccessible::Id id : ids_)
            if (id)
                QAccessible::deleteAccessibleInterface(id);
    }

    // Read afresh on each call, so elements that appear or vanish count at once.
    int childCount() const override { return painted() + QAccessibleWidget::childCount(); }

    QAccessibleInterface* child(int index) const override {
        const int count = painted();
        if (index < 0)
            return nullptr;
        // With 3 painted elements and 2 child widgets, indices 0 to 2 are painted and index 4 is
        // child widget 1.
        if (index >= count)
            return QAccessibleWidget::child(index - count);
        // The list grows but does not shrink. Interfaces past a reduced count stay registered and
        // report themselves invalid, and serve again if the count rises.
        if (ids_.size() < static_cast<size_t>(count))
            ids_.resize(static_cast<size_t>(count), 0);
        // Made on first request and kept by id, so a tool that asks twice gets the same interface
        // and can compare it with one it holds.
        QAccessible::Id& id = ids_[static_cast<size_t>(index)];
        if (!id)
            id = QAccessible::registerAccessibleInterface(new PaintedButtonAccessible(widget(), index));
        return QAccessible::accessibleInterface(id);
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        // Painted elements are found by identity among those already handed out; one not yet made
        // cannot be what the caller holds.
        for (size_t i = 0; i < ids_.size(); ++i)
            if (ids_[i] && QAccessible::accessibleInterface(ids_[i]) == child)
                return static_cast<int>(i);
        const int index = QAccessibleWidget::indexOfChild(child);
        // Child widgets are shifted past the painted elements, while "not found" must stay -1:
        // with 3 painted ones, adding the offset would turn it into index 2.
        return index < 0 ? -1 : index + painted();
    }

    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint local = widget()->mapFromGlobal(QPoint(x, y));
        // Painted elements are tried before child widgets, and where two overlap the lower index
        // wins. Those not shown are passed over, since their rectangle may lie under something
        // else.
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

// The factory receives just a class name and an object, so a widget's wish to be a window or a
// clicked check box is stored on the widget as a dynamic property.
const char* const windowProperty = "vmAccessibleWindow";
const char* const clickedCheckProperty = "vmClickedCheck";

// A check box whose toggle is a click (see exposeClickedCheck).
class ClickedCheckAccessible : public QAccessibleWidget {
public:
    explicit ClickedCheckAccessible(QAbstractButton* button) : QAccessibleWidget(button, QAccessible::CheckBox) {}

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        // Set here because the base interface describes a plain widget and knows nothing of a
        // button's check.
        s.checkable = true;
        s.checked = button()->isChecked();
        return s;
    }
    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (widget()->isEnabled())
            names.prepend(toggleAction());
        return names;
    }
    void doAction(const QString& action) override {
        // Press and toggle do the same thing. click() is used instead of setting the check because
        // it also emits clicked(), which code listening for clicks depends on. A disabled or
        // hidden button ignores both, and neither reaches the base class.
        if (action == toggleAction() || action == pressAction()) {
            if (widget()->isEnabled() && widget()->isVisible())
                button()->click();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

private:
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

QAccessibleInterface* paintingWidgetFactory(const QString&, QObject* object) {
    // Painted elements take precedence over both properties. Returning null at the end leaves the
    // object to the other factories.
    if (paintedButtons(object))
        return new PaintingWidgetAccessible(static_cast<QWidget*>(object));
    if (object && object->isWidgetType() && object->property(windowProperty).toBool())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    if (auto* button = qobject_cast<QAbstractButton*>(object); button && button->property(clickedCheckProperty).toBool())
        return new ClickedCheckAccessible(button);
    return nullptr;
}

void installFactory() {
    // Installed after the application's own widget factory, so it is asked first.
    static const bool installed = [] {
        // The static's initialiser runs on the first call only, so each expose function can call
        // this freely.
        QAccessible::installFactory(paintingWidgetFactory);
        return true;
    }();
    (void)installed;
}

// A widget's interface made before it said what it is goes, so the next query makes the right one.
void replaceInterface(QWidget* widget, bool (*right)(QAccessibleInterface*)) {
    // A query builds an interface where there is none, so nothing is queried while accessibility
    // is inactive.
    if (!QAccessible::isActive())
        return;
    QAccessibleInterface* current = QAccessible::queryAccessibleInterface(widget);
    // The query may itself have just built the right interface through the factory, so only one
    // that fails the test is deleted.
    if (current && !right(current))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(current));
}

} // namespace

// The one rule for what can be pressed. The read-only state, the action interface, the action
// names and the press itself all ask it, so a role added here changes them together.
bool isPressedRole(QAccessible::Role role) {
    return role == QAccessible::Button || role == QAccessible::PageTab || role == QAccessible::CheckBox ||
           role == QAccessible::RadioButton;
}

// Sets no property, because the factory recognises such a widget by its type.
void exposePaintedButtons(QWidget* widget) {
    installFactory();
    replaceInterface(widget, [](QAccessibleInterface* i) { return dynamic_cast<PaintingWidgetAccessible*>(i) != nullptr; });
}

void exposeClickedCheck(QAbstractButton* button) {
    installFactory();
    // Set before the interface is replaced: the query made there already runs the factory, which
    // would otherwise not see the mark.
    button->setProperty(clickedCheckProperty, true);
    replaceInterface(button, [](QAccessibleInterface* i) { return dynamic_cast<ClickedCheckAccessible*>(i) != nullptr; });
}

void exposeAsWindow(QWidget* window) {
    installFactory();
    window->setProperty(windowProperty, true);
    // Tested by role, since a window and an ordinary widget can both have a plain
    // QAccessibleWidget, which a cast could not tell apart.
    replaceInterface(window, [](QAccessibleInterface* i) { return i->role() == QAccessible::Window; });
}

void paintedButtonChanged(QWidget* widget, int index) {
    if (!QAccessible::isActive() || !widget)
        return;
    QAccessibleInterface* parent = QAccessible::queryAccessibleInterface(widget);
    // The painted index serves directly as the child index because painted elements come first.
    // The call also makes the interface if no tool has asked for it yet.
    QAccessibleInterface* button = parent ? parent->child(index) : nullptr;
    if (!button)
        return;
    for (QAccessible::Event type : {QAccessible::NameChanged, QAccessible::DescriptionChanged}) {
        QAccessibleEvent event(button, type);
        QAccessible::updateAccessibility(&event);
    }
    // These flags say which states may have changed, not what they are now; tools read the new
    // values from state(). Naming all four spares the caller from knowing which one it was.
    QAccessible::State changed;
    changed.checked = true;
    changed.invisible = true;
    changed.disabled = true;
    changed.selected = true;
    QAccessibleStateChangeEvent state(button, changed);
    QAccessible::updateAccessibility(&state);
}

// Call this once the widget already gives the new text: that text is read from the element here,
// so only the old one has to be passed in.
void paintedTextChanged(QWidget* widget, int index, const QString& before) {
    if (!QAccessible::isActive() || !widget)
        return;
    QAccessibleInterface* parent = QAccessible::queryAccessibleInterface(widget);
    QAccessibleInterface* element = parent ? parent->child(index) : nullptr;
    if (!element)
        return;
    QAccessibleEvent named(element, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&named);
    // Only static texts and list items have a text interface; for other roles the name change is
    // the whole message.
    if (element->textInterface()) {
        QAccessibleTextUpdateEvent update(element, 0, before, element->text(QAccessible::Name));
        QAccessible::updateAccessibility(&update);
    }
}

// For a change in the number or order of the elements. The event concerns the widget itself, and
// existing interfaces can stay because they look up their content by index each time.
void paintedButtonsReset(QWidget* widget) {
    if (!QAccessible::isActive() || !widget)
        return;
    QAccessibleEvent reorder(widget, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&reorder);
}

} // namespace vm
