#pragma once

// What the open notch hands to every page it builds, and the small base every page shares.
//
// Pages live per opening of the notch: the open card builds a page the first time its tab is
// shown and destroys every page when the notch closes. So everything a page starts (timers,
// continuations, dialogs) must be tied to the page (a context object or a QPointer); work that
// must outlive the page (a send) lives beside the couple state.

#include "model/notch_tab.h"
#include "platform/date.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace vm {

class AppState;
class Clock;
class FrameTicker;
class PhotoSend;

// The notch's editing flag as a two-way binding: pages with a text field write its focus into
// it (true while the field has focus); the notch stays open while it is true.
struct EditingBinding {
    std::function<bool()> get;
    std::function<void(bool)> set;
};

// Everything the open card passes to a page or to the settings panel.
struct PageContext {
    AppState* state = nullptr;              // outlives every page
    std::function<void(NotchTab)> go;       // switches the open card to that page
    EditingBinding editing;                 // the notch's editing flag
    Clock* clock = nullptr;                 // none: the state's clock
    PhotoSend* photoSend = nullptr;         // the photo send beside the state; outlives every page
    FrameTicker* ticker = nullptr;          // the notch's frames; none: FrameTicker::shared()
    // The opaque colour the pages lie on (the notch's black); invalid where it is unknown or clear.
    // A view may paint its own corners in it and call itself opaque, so that nothing beneath it
    // is repainted with it.
    QColor backdrop = QColor();
};

// The base of every page: the shown-tab flag (true only for the page on screen while the
// settings are closed; a page outside the open card reads true) and the page's clock.
class NotchPage : public QWidget {
    Q_OBJECT

public:
    explicit NotchPage(PageContext context, QWidget* parent = nullptr);
    ~NotchPage() override;

    static constexpr int pageWidth = 580;
    static constexpr int pageHeight = 240;

    const PageContext& context() const { return context_; }
    AppState& state() const { return *context_.state; }
    Clock& clock() const;

    bool isShownTab() const { return shownTab_; }
    // Set by the open card; emits shownTabChanged on a real change.
    void setShownTab(bool shown);

signals:
    void shownTabChanged(bool shown);

private:
    PageContext context_;
    bool shownTab_ = true;
};

// Builds the page for a tab, parented to `parent`; none for a tab that has no page here.
using PageFactory = std::function<NotchPage*(NotchTab tab, const PageContext& context, QWidget* parent)>;
// Builds the settings panel that lies over the pages while the header's gear is on.
using SettingsFactory = std::function<QWidget*(const PageContext& context, QWidget* parent)>;

// The running times of a page: ticks every second while the page is shown and every hour while
// it is hidden, on the page's clock; now() is the last tick's date. Owned by (and dies with) its
// page.
class PageTimeline : public QObject {
    Q_OBJECT

public:
    explicit PageTimeline(NotchPage* page);
    ~PageTimeline() override;

    static constexpr double shownEvery = 1;
    static constexpr double hiddenEvery = 3600;

    Date now() const { return now_; }

signals:
    void ticked(vm::Date now);

private:
    void arm();
    void fire();

    NotchPage* page_;
    // Kept apart from the page: the timeline dies among the page's children, after the page
    // itself has stopped being a NotchPage.
    Clock* clock_;
    Date now_;
    quint64 timer_ = 0;
};

} // namespace vm
