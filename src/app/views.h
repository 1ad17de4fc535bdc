#pragma once

// The views the app hosts, in one place: the notch's content (its pages and settings) and the
// onboarding window.

#include <QWidget>

#include <functional>
#include <vector>

namespace vm {

class AppState;
class EmojiEffectSink;
class LocalStore;
class Mailbox;
class Notifications;
struct NotchGeometry;

namespace views {

// What the settings page's "Check for Updates" does; unset: the page offers no such button.
void setCheckForUpdates(std::function<void()> check);

// The notch panel's content for one geometry (a fresh one on every geometry change).
QWidget* makeNotchView(AppState& state, EmojiEffectSink& effects, const NotchGeometry& geometry,
                       QWidget* panel);
// Runs the closing bookkeeping of a view that is about to be replaced.
void retireNotchView(QWidget* view, AppState& state);
// The onboarding window with its model; `finished` hands over to the paired app.
QWidget* makeOnboarding(const LocalStore& store, Mailbox& mailbox, Notifications* notifications,
                        std::function<void()> finished, std::function<void()> attention);
// What readies the onboarding window's first paint before it shows, a step a turn: its story
// painted once unseen (the slide's kept background, shadow and character pictures), then the
// whole window (the step column's texts and controls). None for another window.
std::vector<std::function<void()>> prepareOnboarding(QWidget* window);

} // namespace views
} // namespace vm
