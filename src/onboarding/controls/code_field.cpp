/*
 * Builds the single-line inputs of onboarding. The code field rewrites each user edit into its
 * normal form before reporting it, so listeners of codeEdited receive only normalised text.
 */
#include "onboarding/controls/code_field.h"

#include "kit/fonts.h"
#include "pairing/pairing_service.h"

#include <QCoreApplication>

namespace vm {

CodeField::CodeField(QWidget* parent) : QLineEdit(parent) {
    QFont f = notchFont(18, QFont::DemiBold);
    f.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Noto Sans Mono"), QStringLiteral("monospace")});
    f.setStyleHint(QFont::Monospace);
    setFont(f);
    setAlignment(Qt::AlignCenter);
    setFixedWidth(180);
    setPlaceholderText(QStringLiteral("K7QM3X"));
    // textEdited comes from user edits only, so neither the setText() below nor setCode() triggers
    // this again or emits codeEdited.
    connect(this, &QLineEdit::textEdited, this, [this](const QString& typed) {
        const QString code = PairingService::normalizeCode(typed);
        if (code != typed) {
            // Keep the cursor after the same symbols it followed.
            const int before = PairingService::normalizeCode(typed.left(cursorPosition())).size();
            // setText() moves the cursor to the end, hence the position counted beforehand: with
            // the cursor after "k7-", the prefix becomes "K7" and the cursor goes to 2.
            setText(code);
            setCursorPosition(before);
        }
        emit codeEdited(code);
    });
}

QString CodeField::setCode(const QString& code) {
    const QString normal = PairingService::normalizeCode(code);
    // Equal text is left alone, since setting it would still move the cursor and drop the undo
    // history.
    if (text() != normal)
        setText(normal);
    return normal;
}

QLineEdit* makeTextField(const QString& placeholder, int width, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setPlaceholderText(placeholder);
    // The prompt is all the field says on screen: a reader names it by it.
    field->setAccessibleName(placeholder);
    field->setFixedWidth(width);
    field->setFont(notchFont(13));
    field->setMinimumHeight(26);
    return field;
}

} // namespace vm
