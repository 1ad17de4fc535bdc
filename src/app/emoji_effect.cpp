#include "app/emoji_effect.h"

#include "store/diagnostics.h"

namespace vm {

void LoggingEmojiEffect::play(qint64 count, const QList<SentEmoji>& emojis) {
    QString glyphs;
    for (const SentEmoji& e : emojis)
        glyphs += e.character;
    log_.log(QStringLiteral("effect: %1 arrived (%2)").arg(count).arg(glyphs));
}

} // namespace vm
