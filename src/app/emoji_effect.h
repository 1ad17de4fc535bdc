#pragma once

// Where the app hands the partner's arriving emojis: the pour from the notch or the full-screen
// splash once the effect is built; until then a stand-in that only logs them.

#include "model/outbox.h"

#include <QList>

namespace vm {

class Diagnostics;

class EmojiEffectSink {
public:
    virtual ~EmojiEffectSink() = default;
    virtual void play(qint64 count, const QList<SentEmoji>& emojis) = 0;
};

class LoggingEmojiEffect final : public EmojiEffectSink {
public:
    explicit LoggingEmojiEffect(Diagnostics& log) : log_(log) {}
    void play(qint64 count, const QList<SentEmoji>& emojis) override;

private:
    Diagnostics& log_;
};

} // namespace vm
