#pragma once

// What the Whispers page shows around its compose field, as plain functions: the status text
// with its colour, the field's border, whether the heart can send, and the mode's sentence.

#include "model/whisper.h"

#include <QColor>
#include <QString>

namespace vm::whispers {

struct StatusText {
    QString text;
    QColor color;
    friend bool operator==(const StatusText&, const StatusText&) = default;
};

// The delivery label once this page has sent and while the field is empty or locked; otherwise
// the rule message, or the word counter ("3 of 10 words", "Up to 10 words").
StatusText statusText(const QString& draft, bool locked, bool showsSendStatus, DeliveryStatus status);

// The field's border is pink while it has focus or while the draft breaks a rule.
bool borderHighlighted(bool focused, const QString& draft);

// The heart sends when the field is unlocked and the draft passes the rules.
bool sendReady(bool locked, const QString& draft);

// The mode's symbol and the sentence saying how the partner will see the whisper.
QString modeSymbol(BannerMode mode);
QString modeSentence(BannerMode mode, const QString& partner);
BannerMode toggled(BannerMode mode);

} // namespace vm::whispers
