#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

namespace vm {

// The layout every step shares: a centred column, 14 points apart, of the icon (a widget, or a
// pink symbol at 44 points, or none), the title (22 bold), the message when there is one (13, in
// the secondary text colour) and the step's own items, each with 4 points above it. Titles and
// messages are plain text: they may carry a name the other side typed.
class Screen : public QWidget {
    Q_OBJECT
public:
    struct Spec {
        QWidget* icon = nullptr; // takes precedence over symbol
        QString symbol;
        QString title;
        std::optional<QString> message;
        QList<QWidget*> content;
    };

    explicit Screen(Spec spec, QWidget* parent = nullptr);

    QString title() const;
    std::optional<QString> message() const;
    QWidget* icon() const { return icon_; }
    const QList<QWidget*>& content() const { return content_; }

private:
    QWidget* icon_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* message_ = nullptr;
    QList<QWidget*> content_;
};

// A label of plain text in the onboarding's type.
QLabel* makeLabel(const QString& text, double points, QWidget* parent = nullptr, bool secondary = false);

// A horizontal row of widgets with `spacing` between them, centred.
QWidget* makeRow(const QList<QWidget*>& items, int spacing, QWidget* parent = nullptr);

} // namespace vm
