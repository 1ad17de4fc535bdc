#pragma once

// Where the app hands the partner's arriving emojis: the pour from the notch or the full-screen
// splash. Each arrival is also logged.

#include "model/outbox.h"

#include <QList>

#include <functional>
#include <memory>

namespace vm {

class Diagnostics;
class EmojiEffect;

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

// The real effect: pours out of the notch and the full-screen splash, one for the app's life.
class NotchEmojiEffect final : public EmojiEffectSink {
public:
    // `raisePanel` puts the notch panel back above a splash window that was just shown.
    NotchEmojiEffect(Diagnostics& log, std::function<void()> raisePanel);
    ~NotchEmojiEffect() override;
    void play(qint64 count, const QList<SentEmoji>& emojis) override;
    EmojiEffect& effect() { return *effect_; }

    // Seconds after launch when the splash window is made ready.
    static constexpr double prepareAfter = 5;

private:
    LoggingEmojiEffect log_;
    std::unique_ptr<EmojiEffect> effect_;
    quint64 prepare_ = 0;
};

} // namespace vm
