#pragma once

// The root view of the notch panel: the black notch hanging from the panel's top centre, grown
// from the closed pill into the open card while the pointer rests on it and shrunk back when the
// pointer leaves. It stacks the header, the open card with its pages (or the partner's scrolling
// whisper) inside the notch, and hosts the emoji pours above it in effectLayer().
//
// Everything the view keeps (open or closed, page, settings shown, hovering, editing, the pending
// hover wait) lives as long as the view: the app installs a fresh view when the geometry changes,
// and the old one runs its closing bookkeeping as it goes (retire(), also run by the destructor),
// so the couple state never believes a replaced view is still open.

#include "model/constants.h"
#include "model/notch_tab.h"
#include "notch/notch_geometry.h"
#include "notch/notch_layout.h"
#include "notch/page.h"
#include "platform/clock.h"

#include <QPainterPath>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QImage;

namespace vm {

class AppState;
class EmojiEffect;
class FrameTicker;
class MessageBanner;
class NotchHeaderView;
class NotchPanel;
class OpenNotchView;
class PerfMonitor;
class PourLayer;

// The view's collaborators; the defaults are the process's own.
struct NotchViewServices {
    Clock* clock = nullptr;          // none: the state's clock (hover waits, minute boundaries)
    FrameTicker* ticker = nullptr;   // none: FrameTicker::shared()
    PerfMonitor* perf = nullptr;     // none: PerfMonitor::shared()
    bool measured = true;            // false: no spans at all (previews)
    // Whether a text field holds the keyboard focus of the active window; none: asks Qt.
    std::function<bool()> textFieldFocused;
};

class NotchView : public QWidget {
    Q_OBJECT

public:
    // `pages` and `settings` build the open card's pages and settings panel; when either gives
    // none (or is empty) the card shows a plain stand-in. The state must outlive the view.
    NotchView(AppState& state, NotchGeometry geometry, PageFactory pages, SettingsFactory settings,
              NotchViewServices services = {}, QWidget* parent = nullptr);
    ~NotchView() override;

    // The closing bookkeeping of a view that goes away: the couple state hears that the notch is
    // closed and that no page is on screen. Idempotent; the destructor runs it too. After it the
    // view ignores the pointer.
    void retire();

    const NotchGeometry& geometry() const { return geometry_; }
    AppState& state() const { return state_; }

    bool isOpen() const { return open_; }
    NotchTab tab() const { return tab_; }
    bool showsSettings() const { return showsSettings_; }
    bool isEditing() const { return editing_; }
    bool isHovering() const { return hovering_; }
    // The page on screen: the tab while open with the settings closed, else none.
    std::optional<NotchTab> visibleTab() const;

    // The notch's rectangle now (view coordinates; it moves while it springs) and the one it is
    // heading to.
    QRectF notchRect() const;
    QRectF targetNotchRect() const;
    // Where the panel takes the pointer: the whole notch rectangle (with the area beside its
    // curved top corners). The view hands it to its NotchPanel parent itself (also when it is
    // put into one later); other hosts listen to inputRegionChanged.
    QRegion inputRegion() const;

    // A transparent layer over the whole view that never takes the pointer: the emoji pours are
    // its children. Pours start below the drawn notch (notchRect().bottom()) and pass behind it.
    QWidget* effectLayer() const { return effectLayer_; }
    // Draws the effect's pours in the effect layer, falling from the bottom centre of the drawn
    // notch as it moves. On a panel without a compositing manager the panel is cut to them too.
    void showPours(EmojiEffect& effect);
    // The notch's outline now (view coordinates).
    QPainterPath outline() const;

    // Whether the keyboard holds the notch: in keyboard mode (see kit/focus_ring.h), a control in
    // it has the focus of the active panel. The notch then stays open as it does for a text field.
    bool holdsKeyboard() const;

    // A popup, menu or dialog of the notch's own (its parent chain reaches this view) that is on
    // screen, or none. While one is open the notch stays open: it counts as inside.
    QWidget* ownWindow() const;

    // The parts, for tests and the gallery (null while not shown).
    NotchHeaderView* header() const { return header_; }
    OpenNotchView* openCard() const;
    MessageBanner* banner() const;

public slots:
    // The pointer entered (true) or left (false) the notch rectangle: opens after 0.30 s of rest
    // inside, closes after 0.35 s outside unless a text field is being edited.
    void hoverChanged(bool hovering);
    // Opens or closes at once (the menu, tests).
    void setOpen(bool open);
    // Opens for someone using the keyboard: the tab bar takes the focus as the card shows. The
    // panel must be the active window for keys to arrive.
    void openForKeyboard();
    void setTab(NotchTab tab);
    void setShowsSettings(bool shows);
    // The pages' editing flag: editing ending while the pointer is outside closes at once.
    void setEditing(bool editing);

signals:
    void openChanged(bool open);
    void tabChanged(vm::NotchTab tab);
    void showsSettingsChanged(bool shows);
    void editingChanged(bool editing);
    // The page on screen changed (none: closed, or the settings lie over the pages).
    void visibleTabChanged(std::optional<vm::NotchTab> tab);
    void notchRectChanged(const QRectF& rect);
    void inputRegionChanged(const QRegion& region);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    // Tab and Shift+Tab go through the notch's controls in reading order: the header's gear, the
    // controls of the page (or settings) on screen, the tab bar; Escape closes the settings.
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The controls Tab reaches now, in reading order.
    QList<QWidget*> focusOrder() const;
    void focusMoved(QWidget* from, QWidget* to);
    struct Motion;

    Clock& clock() const;
    bool moodWithWord() const;
    bool bannerShowing() const;
    bool keepsOpenForEditing();
    bool keepsOpenForOwnWindow();
    void ownWindowClosed();
    void updateDrawnRegion();
    void openChangedTo(bool open);
    void retarget();
    void animate();
    bool step(double now);
    void layoutChildren();
    // Draws the card at rest at `density` pixels per point into the kept buffer; the picture
    // shares the buffer's memory.
    QImage drawCard(OpenNotchView& card, double density);
    // Grows the kept buffer to at least `pixels`.
    void reserveCardBuffer(const QSizeF& pixels);
    void syncBanner();
    void bannerFinished();
    // The pointer at `at` (view coordinates), `global` on the screen.
    void updatePointerInside(const QPointF& at, const QPointF& global);
    void beginSpan(const QString& name, double seconds);

    AppState& state_;
    const NotchGeometry geometry_;
    PageFactory pages_;
    SettingsFactory settings_;
    NotchViewServices services_;
    FrameTicker& ticker_;

    bool open_ = false;
    NotchTab tab_ = NotchTab::home;
    bool showsSettings_ = false;
    bool hovering_ = false;
    bool editing_ = false;
    bool retired_ = false;
    bool focusBarOnShow_ = false;
    Clock::TimerId hoverWait_ = 0;

    std::unique_ptr<Motion> motion_;
    QRegion input_;
    QPointer<NotchPanel> panel_;
    QWidget* effectLayer_ = nullptr;
    QWidget* rings_ = nullptr; // the keyboard's focus ring, over everything
    NotchHeaderView* header_ = nullptr;
    QPointer<OpenNotchView> card_;
    QPointer<MessageBanner> banner_;
    QPointer<PourLayer> pours_;
    QPointer<QWidget> watchedWindow_; // the own window that keeps the notch open
    QPainterPath drawnOutline_;       // the outline the panel was last cut to (panel coordinates)
    QRegion drawnOutlinePixels_;      // and its pixels
};

} // namespace vm
