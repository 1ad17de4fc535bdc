#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace vm {

// One card of the settings page: a title with its control on the right, and a short detail of
// at most two lines under it, pink when the card warns. Drawn on the card colour with corners of
// radius 16; fills the width it is given.
class SettingCard : public QWidget {
    Q_OBJECT

public:
    // The card takes over the control (it becomes the card's child).
    SettingCard(const QString& title, const QString& detail, QWidget* control, QWidget* parent = nullptr);

    QString title() const;
    QString detail() const;
    bool warns() const { return warns_; }
    QWidget* control() const { return control_; }

    void setDetail(const QString& detail);
    void setWarns(bool warns);

    static constexpr double cornerRadius = 16;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void colourDetail();

    QLabel* title_;
    QLabel* detail_;
    QWidget* control_;
    bool warns_ = false;
};

} // namespace vm
