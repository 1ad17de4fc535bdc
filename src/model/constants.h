#pragma once

// Values shared across the app: moods, pet names, the notch's springs, colours, service
// addresses. Each is made on first use and never changes while the app runs.

#include "model/pet_records.h"
#include "platform/settings.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QUrl>

#include <map>
#include <optional>

namespace vm {

struct Mood {
    QString emoji; // what Outbox::mood carries
    QString word;  // localized
};

// The 21 moods in their fixed order.
QList<Mood> moods();
// The word of a mood emoji (canonically equal texts match); none for an emoji not in the table.
std::optional<QString> moodWord(const QString& emoji);

const std::map<PetKind, QString>& defaultPetNames();

// A spring animation as a response time and a damping fraction (1 = no overshoot).
struct Spring {
    double response = 0;        // s
    double dampingFraction = 0;
    double blendDuration = 0;   // s

    // The same spring for a unit mass: x'' = -stiffness * x - damping * x'.
    double stiffness() const;
    double damping() const;
};

inline constexpr Spring openSpring{0.45, 0.7, 0};
inline constexpr Spring closeSpring{0.35, 1.0, 0};

// The shared colours, sRGB.
struct Palette {
    static const QColor& pink();          // the accent: hearts, buttons, badges
    static const QColor& deepPink();      // the darker accent
    static const QColor& blush();         // the light accent
    static const QColor& card();          // card background
    static const QColor& cardRaised();    // raised card and control fill
    static const QColor& control();       // control fill and outline
    static const QColor& hairline();      // thin separators and outlines
    static const QColor& secondaryText();
    static const QColor& tertiaryText();
};

// The service's address as the user typed it on the onboarding's cloud step, kept in the app's
// settings: one base from which the cloud's, the live room's and the invite service's addresses
// are all made (a second machine has no other way to find the couple's service).
struct ServiceAddress {
    static constexpr const char* key = "serviceAddress";

    // The typed text as a base address (scheme, host and port only), or none when it is not
    // "http(s)://host[:port]": another scheme, no host, port 0, a user, a path, a query or a fragment.
    static std::optional<QUrl> parse(const QString& typed);
    // The stored base; none when absent or no longer a usable address.
    static std::optional<QUrl> stored(const Settings& settings);
    static bool store(const Settings& settings, const QUrl& base);
};

// Service addresses, the first that holds: for tests the environment variables
// VELMARIN_CLOUD_URL, VELMARIN_LIVE_URL and VELMARIN_INVITE_URL when they hold a valid absolute
// URL; the address stored in `settings` (ServiceAddress); the build settings. Read on every call,
// so a new address, or a test's service just started, counts from the next request on.
QUrl cloudURL(const Settings& settings);
// True when VELMARIN_CLOUD_URL sets the cloud's address, whatever is stored.
bool cloudURLFromEnvironment();
QUrl liveRoomURL(const Settings& settings);      // base address; the live room adds its own path and query
QUrl inviteServiceURL(const Settings& settings); // the invite mail service, path "/v1/invite"
// The same without the app's settings: the environment or the build settings.
QUrl cloudURL();
QUrl liveRoomURL();
QUrl inviteServiceURL();

} // namespace vm
