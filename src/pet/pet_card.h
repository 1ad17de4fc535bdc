#pragma once

#include <QWidget>

namespace vm {

// The card behind the pet page's right-hand side: Palette.card in a rounded rectangle of 16.
class PetCard : public QWidget {
    Q_OBJECT
public:
    explicit PetCard(QWidget* parent = nullptr) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override;
};

} // namespace vm
