/*
 * Supplies the mood table, pet names, spring coefficients, colours and service addresses. An
 * address is looked up in the environment first, then in the given settings, then in the build's
 * values, with nothing cached between calls. A stored base goes through ServiceAddress::parse
 * again on each read, so unusable text falls through to the build's value. The live room and
 * invite addresses come from that same base, by a change of scheme or of path.
 */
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
    // QT_TRANSLATE_NOOP only marks a word for the string table; the lookup in the current language
    // happens here.
    for (const auto& [emoji, word] : entries)
        list.append({QString::fromUtf8(emoji), Texts::tr(word)});
    return list;
}

// Scans a freshly built list on each call, so the word is in the language loaded now. The
// comparison goes through sameText because one emoji can be spelt with different code points.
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

// The square of the angular frequency 2π / response. For openSpring, 2π / 0.45 is about 13.96,
// which gives a stiffness of about 195. The response must not be 0, its default, since both
// coefficients divide by it.
double Spring::stiffness() const {
    const double w = 2 * std::numbers::pi / response;
    return w * w;
}

// Critical damping for a unit mass is twice the angular frequency, here scaled by the fraction.
// For openSpring that is 27.93 * 0.7, about 19.5; closeSpring has fraction 1 and gets the full
// critical value, about 35.9.
double Spring::damping() const {
    return 4 * std::numbers::pi * dampingFraction / response;
}

// Each colour is a function-local static, built on the first call, so it can be used during static
// initialisation of other files. The variadic part lets an entry pass either three channel numbers
// or one ready QColor.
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

// An unset variable reads as empty text, which is not a valid URL, so it gives none just as
// malformed text does. Unlike ServiceAddress::parse, this puts no limit on scheme or path.
std::optional<QUrl> overridden(const char* variable) {
    const QUrl url(qEnvironmentVariable(variable), QUrl::StrictMode);
    if (url.isValid() && !url.isRelative())
        return url;
    return std::nullopt;
}

QUrl built(const char* value) { return QUrl(QString::fromUtf8(value)); }

// The live room speaks websocket on the same host and port.
QUrl liveFrom(QUrl base) {
    base.setScheme(base.scheme() == u"https" ? QStringLiteral("wss") : QStringLiteral("ws"));
    return base;
}

// Replaces the path instead of appending to it, so an address that already ends in "/v1/invite"
// comes out unchanged.
QUrl withInvitePath(QUrl url) {
    url.setPath(QStringLiteral("/v1/invite"));
    return url;
}

const Settings& noSettings() {
    static const Settings none = Settings::inMemory();
    return none;
}

} // namespace

std::optional<QUrl> ServiceAddress::parse(const QString& typed) {
    const QString text = typed.trimmed();
    // Without "://" a text like "host:8787" would read as the scheme "host".
    if (!text.contains(QStringLiteral("://")))
        return std::nullopt;
    // Strict mode refuses malformed text, where the default mode would try to repair it.
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // A missing port reads as -1 and passes; only an explicit 0 is refused. A lone "/" is let
    // through because people often type it, and the rebuild below drops it.
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty() ||
        !url.userInfo().isEmpty() || (!url.path().isEmpty() && url.path() != u"/") || url.hasQuery() ||
        url.hasFragment() || url.port() == 0) // nothing can be reached at port 0
        return std::nullopt;
    QUrl base;
    base.setScheme(scheme);
    base.setHost(url.host());
    base.setPort(url.port());
    return base;
}

std::optional<QUrl> ServiceAddress::stored(const Settings& settings) {
    const std::optional<QString> text = settings.string(QString::fromLatin1(key));
    return text ? parse(*text) : std::nullopt;
}

// Does not check the base itself: pass a result of parse(), or stored() may refuse the text when
// reading it back.
bool ServiceAddress::store(const Settings& settings, const QUrl& base) {
    return settings.setString(QString::fromLatin1(key), base.toString());
}

QUrl cloudURL(const Settings& settings) {
    if (auto url = overridden("VELMARIN_CLOUD_URL"))
        return *url;
    if (auto base = ServiceAddress::stored(settings))
        return *base;
    return built(build::cloudUrl);
}

// Uses the same test as cloudURL(), so a malformed variable counts as unset in both and the two
// cannot disagree.
bool cloudURLFromEnvironment() {
    return overridden("VELMARIN_CLOUD_URL").has_value();
}

// Only a stored base has its scheme converted. The variable and the build's value are returned as
// they are, so they must already carry the websocket scheme.
QUrl liveRoomURL(const Settings& settings) {
    if (auto url = overridden("VELMARIN_LIVE_URL"))
        return *url;
    if (auto base = ServiceAddress::stored(settings))
        return liveFrom(*base);
    return built(build::liveUrl);
}

QUrl inviteServiceURL(const Settings& settings) {
    if (auto url = overridden("VELMARIN_INVITE_URL"))
        return withInvitePath(*url);
    if (auto base = ServiceAddress::stored(settings))
        return withInvitePath(*base);
    return withInvitePath(built(build::inviteUrl));
}

QUrl cloudURL() { return cloudURL(noSettings()); }
QUrl liveRoomURL() { return liveRoomURL(noSettings()); }
QUrl inviteServiceURL() { return inviteServiceURL(noSettings()); }

} // namespace vm
