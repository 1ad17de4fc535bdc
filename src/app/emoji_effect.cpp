/*
 * Plays and logs arriving emojis. NotchEmojiEffect wires the effect to its surroundings through
 * callbacks, logs each arrival before handing it on, and prepares the splash window a few seconds
 * after construction. The Diagnostics passed in is held by reference and must outlive both sinks.
 */
#include "app/emoji_effect.h"

#include "notch/effect/emoji_effect.h"
#include "notch/notch_panel.h"
#include "kit/perf_monitor.h"
#include "platform/clock.h"
#include "store/diagnostics.h"

#include <QPointer>

namespace vm {

void LoggingEmojiEffect::play(qint64 count, const QList<SentEmoji>& emojis) {
    QString glyphs;
    for (const SentEmoji& e : emojis)
        glyphs += e.character;
    log_.log(QStringLiteral("effect: %1 arrived (%2)").arg(count).arg(glyphs));
}

NotchEmojiEffect::NotchEmojiEffect(Diagnostics& log, std::function<void()> raisePanel) : log_(log) {
    EmojiEffect::Environment env;
    env.perf = &PerfMonitor::shared();
    // Asked at each call, not once here, as compositing can change while the app runs.
    env.canSplash = [] { return x11::compositing(); };
    env.splashShown = std::move(raisePanel);
    env.log = [&log](const QString& line) { log.log(line); };
    effect_ = std::make_unique<EmojiEffect>(std::move(env));
    // The splash window is made once the launch has settled, when nobody waits on the app, not
    // at the first splash's start.
    QPointer<EmojiEffect> effect(effect_.get());
    // The id is kept so that the destructor can cancel a preparation still pending.
    prepare_ = Clock::system().schedule(prepareAfter, Clock::Kind::Continuous, [effect] {
        if (effect)
            effect->prepareSplash();
    });
}

NotchEmojiEffect::~NotchEmojiEffect() { Clock::system().cancel(prepare_); }

void NotchEmojiEffect::play(qint64 count, const QList<SentEmoji>& emojis) {
    log_.play(count, emojis);
    effect_->play(count, emojis);
}

} // namespace vm
