#include "model/constants.h"

#include "model/text.h"
#include "velmarin/BuildConfig.h"

#include <numbers>

namespace vm {

const QList<Mood>& moods() {
    static const QList<Mood> table = [] {
        static constexpr std::pair<const char*, const char*> entries[] = {
            {"\U0001F970", "In love"},    {"\U0001F60A", "Happy"},    {"\U0001F97A", "Missing you"},
            {"\U0001F389", "Excited"},    {"\U0001F92A", "Silly"},    {"\U0001F973", "Partying"},
            {"\U0001F60C", "Calm"},       {"\u2615\uFE0F", "On a break"}, {"\U0001F355", "Hungry"},
            {"\U0001F4BB", "Busy"},       {"\U0001F3A7", "Focused"},  {"\U0001F3C3", "Out"},
            {"\U0001F3AE", "Gaming"},     {"\U0001F634", "Sleepy"},   {"\U0001F971", "Bored"},
            {"\U0001F614", "Low"},        {"\U0001F912", "Unwell"},   {"\U0001F629", "Stressed"},
            {"\U0001F644", "Annoyed"},    {"\U0001F624", "Frustrated"}, {"\U0001F621", "Angry"},
        };
        QList<Mood> list;
        for (const auto& [emoji, word] : entries)
            list.append({QString::fromUtf8(emoji), localized(word)});
        return list;
    }();
    return table;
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
