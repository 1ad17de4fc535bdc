#pragma once

// The views the app hosts, in one place: the notch's content and the onboarding window. Where
// the real view has not landed yet, a plain stand-in is shown.

#include <QWidget>

#include <functional>

namespace vm {

class AppState;
class EmojiEffectSink;
class LocalStore;
class Mailbox;
struct NotchGeometry;

namespace views {

// The notch panel's content for one geometry (a fresh one on every geometry change).
QWidget* makeNotchView(AppState& state, EmojiEffectSink& effects, const NotchGeometry& geometry,
                       QWidget* panel);
// Runs the closing bookkeeping of a view that is about to be replaced.
void retireNotchView(QWidget* view, AppState& state);
// The onboarding window's content; `finished` hands over to the paired app.
QWidget* makeOnboarding(const LocalStore& store, Mailbox& mailbox, std::function<void()> finished);

} // namespace views
} // namespace vm
