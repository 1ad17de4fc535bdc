#pragma once

// The open notch below the header: a 580 × 240 page area where one page shows at a time, and the
// tab bar under it. A page is built the first time its tab is shown during an opening and then
// kept, hidden and inert, until the notch closes, so a half-typed whisper survives switching
// pages; the settings panel is built afresh each time the gear lays it over the pages. The card
// tells the couple state which page is on screen.

#include "model/notch_tab.h"
#include "kit/animation.h"
#include "kit/layer_cache.h"
#include "kit/painted_buttons.h"
#include "notch/page.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <map>
#include <optional>
#include <set>

namespace vm {

class AppState;
class FrameTicker;
class HintLayer;

// The row of page buttons with the sliding selection pill and the badges of unseen news. For
// assistive technology each button is one element: the page's title, "new" while badged.
class NotchTabBar : public QWidget, public PaintedButtons {
    Q_OBJECT

public:
    static constexpr double buttonWidth = 70;
    static constexpr double buttonHeight = 40;
    static constexpr double spacing = 2;
    static constexpr double padding = 3;
    static constexpr double cornerRadius = 15;
    static constexpr double pillRadius = 12;
    static constexpr double badgeSize = 7;
    static constexpr Spring selectionSpring{0.35, 0.8, 0};
    static constexpr Spring badgeSpring{0.3, 0.6, 0};
    static constexpr double hoverFade = 0.12;

    // The row's size for `count` buttons.
    static QSizeF sizeFor(int count);
    // A button's rectangle in the bar.
    static QRectF buttonRect(int index);

    NotchTabBar(NotchTab selection, bool dimmed, std::set<NotchTab> badges, FrameTicker& ticker,
                QWidget* parent = nullptr);
    ~NotchTabBar() override;

    const QList<NotchTab>& tabs() const { return tabs_; }
    NotchTab selection() const { return selection_; }
    bool isDimmed() const { return dimmed_; }
    const std::set<NotchTab>& badges() const { return badges_; }
    std::optional<NotchTab> hovered() const { return hovered_; }
    // Whether the button is drawn selected (pill and pink symbol): its page is selected and
    // nothing dims the bar.
    bool isSelected(NotchTab tab) const { return tab == selection_ && !dimmed_; }
    // Whether a badge dot shows on the button.
    bool showsBadge(NotchTab tab) const { return badges_.contains(tab) && !isSelected(tab); }
    std::optional<NotchTab> tabAt(const QPointF& point) const;

    void setSelection(NotchTab tab);
    void setDimmed(bool dimmed);
    void setBadges(std::set<NotchTab> badges);

    QSize sizeHint() const override;

    int paintedButtonCount() const override { return static_cast<int>(tabs_.size()); }
    QRectF paintedButtonRect(int index) const override { return buttonRect(index); }
    QString paintedButtonName(int index) const override;
    QString paintedButtonValue(int index) const override;
    QAccessible::Role paintingWidgetRole() const override { return QAccessible::PageTabList; }
    QAccessible::Role paintedButtonRole(int) const override { return QAccessible::PageTab; }
    bool paintedButtonSelected(int index) const override { return isSelected(tabs_.value(index)); }
    void pressPaintedButton(int index) override;

signals:
    void tabClicked(vm::NotchTab tab);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent*) override;
    void hideEvent(QHideEvent*) override;
    // The keyboard: Tab lands on the current page's button, the arrows go to the page before or
    // after, Space and Return press the current one (which closes the settings).
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;

private:
    void setHovered(std::optional<NotchTab> tab);
    void animate();
    int indexOf(NotchTab tab) const { return static_cast<int>(tabs_.indexOf(tab)); }

    FrameTicker& ticker_;
    QList<NotchTab> tabs_;
    NotchTab selection_;
    bool dimmed_;
    std::set<NotchTab> badges_;
    std::optional<NotchTab> hovered_;
    std::optional<NotchTab> pressed_; // the button the primary button went down on
    SpringValue pillX_;
    SpringValue pillOpacity_;
    std::map<NotchTab, SpringValue> badgeScale_;
    std::map<NotchTab, TweenValue> hover_;
    std::map<NotchTab, LayerCache> labels_;
};

class OpenNotchView : public QWidget {
    Q_OBJECT

public:
    static constexpr int pageAreaWidth = 580;
    static constexpr int pageAreaHeight = 240;
    static constexpr int topPadding = 8;
    static constexpr int bottomPadding = 14;

    // `context` is what every page gets (its `go` and editing binding reach the notch view).
    OpenNotchView(AppState& state, PageFactory pages, SettingsFactory settings, PageContext context, NotchTab tab,
                  bool showsSettings, FrameTicker& ticker, QWidget* parent = nullptr);
    // The page on screen goes: the couple state hears "none" (nothing else).
    ~OpenNotchView() override;

    // The notch closes: the state hears that no page is on screen, and the card reports nothing
    // more while it fades out.
    void leave();

    void setTab(NotchTab tab);
    void setShowsSettings(bool shows);
    NotchTab tab() const { return tab_; }
    bool showsSettings() const { return showsSettings_; }
    // The page on screen: none while the settings lie over the pages.
    std::optional<NotchTab> visibleTab() const;

    // The pages built during this opening (for tests).
    std::set<NotchTab> builtTabs() const;
    NotchPage* page(NotchTab tab) const;
    QWidget* settingsPanel() const { return settingsPanel_; }
    NotchTabBar* tabBar() const { return bar_; }
    HintLayer* hintLayer() const { return hints_; }
    QRect pageArea() const;

signals:
    // A tab button was clicked (the notch view selects it and closes the settings).
    void tabClicked(vm::NotchTab tab);

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void build(NotchTab tab);
    void refresh();
    void place();

    AppState& state_;
    PageFactory pages_;
    SettingsFactory settings_;
    PageContext context_;
    NotchTab tab_;
    bool showsSettings_;
    QWidget* area_;
    std::map<NotchTab, QPointer<NotchPage>> built_;
    QPointer<QWidget> settingsPanel_;
    NotchTabBar* bar_;
    HintLayer* hints_;
    std::optional<NotchTab> reported_;
    bool reportedOnce_ = false;
    bool left_ = false;
};

// The page shown for a tab that has no page yet: its symbol and title.
class StandInPage : public NotchPage {
    Q_OBJECT
public:
    StandInPage(NotchTab tab, PageContext context, QWidget* parent = nullptr);
    NotchTab tab() const { return tab_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    NotchTab tab_;
};

} // namespace vm
