#include "model/constants.h"

#include "model/text.h"
#include "velmarin/BuildConfig.h"

#include <numbers>

namespace vm {

QList<Mood> moods() {
    // The words are keys of the string table (read through Texts::tr below).
    static constexpr std::pair<const char*, const char*> entries[] = {
        {"\U0001F970", QT_TRANSLATE_NOOP("Velmarin", "In love")}, {"\U0001F60A", QT_TRANSLATE_NOOP("Velmarin", "Happy")},
        {"\U0001F97A", QT_TRANSLATE_NOOP("Velmarin", "Missing you")}, {"\U0001F389", QT_TRANSLATE_NOOP("Velmarin", "Excited")},
        {"\U0001F92A", QT_TRANSLATE_NOOP("Velmarin", "Silly")}, {"\U0001F973", QT_TRANSLATE_NOOP("Velmarin", "Partying")},
        {"\U0001F60C", QT_TRANSLATE_NOOP("Velmarin", "Calm")}, {"\u2615\uFE0F", QT_TRANSLATE_NOOP("Velmarin", "On a break")},
        {"\U0001F355", QT_TRANSLATE_NOOP("Velmarin", "Hungry")}, {"\U0001F4BB", QT_TRANSLATE_NOOP("Velmarin", "Busy")},
        {"\U0001F3A7", QT_TRANSLATE_NOOP("Velmarin", "Focused")}, {"\U0001F3C3", QT_TRANSLATE_NOOP("Velmarin", "Out")},
        {"\U0001F3AE", QT_TRANSLATE_NOOP("Velmarin", "Gaming")}, {"\U0001F634", QT_TRANSLATE_NOOP("Velmarin", "Sleepy")},
        {"\U0001F971", QT_TRANSLATE_NOOP("Velmarin", "Bored")}, {"\U0001F614", QT_TRANSLATE_NOOP("Velmarin", "Low")},
        {"\U0001F912", QT_TRANSLATE_NOOP("Velmarin", "Unwell")}, {"\U0001F629", QT_TRANSLATE_NOOP("Velmarin", "Stressed")},
        {"\U0001F644", QT_TRANSLATE_NOOP("Velmarin", "Annoyed")}, {"\U0001F624", QT_TRANSLATE_NOOP("Velmarin", "Frustrated")},
        {"\U0001F621", QT_TRANSLATE_NOOP("Velmarin", "Angry")},
    };
    // Read afresh each time, so the words follow the catalogues loaded now.
    QList<Mood> list;
    for (const auto& [emoji, word] : entries)
        list.append({QString::fromUtf8(emoji), Texts::tr(word)});
    return list;
}

std::optional<QString> moodWord(const QString& emoji) {
    for (const Mood& mood : moods())
        if (sameText(mood.emoji, emoji))
            return mood.word;
    return std::nullopt;
}

const std::map<PetKind, QString>& defaultPetNames() {
    static const std::map<PetKind, QString> names{
        {PetKind::cat, QStringLiteral("Mochi")},
        {PetKind::dog, QStringLiteral("Biscuit")},
    };
    return names;
}

double Spring::stiffness() const {
    const double w = 2 * std::numbers::pi / response;
    return w * w;
}

double Spring::damping() const {
    return 4 * std::numbers::pi * dampingFraction / response;
}

#define VM_COLOUR(name, ...)                                                                       \
    const QColor& Palette::name() {                                                               \
        static const QColor colour(__VA_ARGS__);                                                   \
        return colour;                                                                             \
    }
VM_COLOUR(pink, 255, 55, 95)
VM_COLOUR(deepPink, 217, 45, 80)
VM_COLOUR(blush, 255, 179, 194)
VM_COLOUR(card, 28, 28, 30)
VM_COLOUR(cardRaised, 44, 44, 46)
VM_COLOUR(control, 58, 58, 60)
VM_COLOUR(hairline, QColor::fromRgbF(1, 1, 1, 0.08f))
VM_COLOUR(secondaryText, QColor::fromRgbF(235 / 255.f, 235 / 255.f, 245 / 255.f, 0.6f))
VM_COLOUR(tertiaryText, QColor::fromRgbF(235 / 255.f, 235 / 255.f, 245 / 255.f, 0.3f))
#undef VM_COLOUR

namespace {
QUrl serviceURL(const char* variable, const char* built) {
    const QUrl overridden(qEnvironmentVariable(variable), QUrl::StrictMode);
    if (overridden.isValid() && !overridden.isRelative())
        return overridden;
    return QUrl(QString::fromUtf8(built));
}
} // namespace

QUrl cloudURL() {
    return serviceURL("VELMARIN_CLOUD_URL", build::cloudUrl);
}

QUrl liveRoomURL() {
    return serviceURL("VELMARIN_LIVE_URL", build::liveUrl);
}

QUrl inviteServiceURL() {
    QUrl url = serviceURL("VELMARIN_INVITE_URL", build::inviteUrl);
    url.setPath(QStringLiteral("/v1/invite"));
    return url;
}

} // namespace vm
