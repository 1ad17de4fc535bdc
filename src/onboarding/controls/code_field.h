#pragma once

#include <QLineEdit>

namespace vm {

// The invite code entry: 18-point semibold monospaced, centred, 180 wide. What is typed or pasted
// is normalised at once as the pairing service reads codes (upper case, no white space or "-"),
// so a pasted "k7qm-3x " arrives whole as "K7QM3X".
class CodeField : public QLineEdit {
    Q_OBJECT
public:
    explicit CodeField(QWidget* parent = nullptr);
    // Shows `code` normalised; returns what the field now holds.
    QString setCode(const QString& code);

signals:
    // The user changed the code (already normalised).
    void codeEdited(const QString& code);
};

// The other single-line fields of the screens: a rounded border, a placeholder and a width.
QLineEdit* makeTextField(const QString& placeholder, int width, QWidget* parent = nullptr);

} // namespace vm
