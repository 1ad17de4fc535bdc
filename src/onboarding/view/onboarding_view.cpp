/*
 * Builds the onboarding window: the story beside a tinted step column, whose screen and footer
 * follow the model. A change signal of the model runs refresh, which compares a text key of what
 * the screen holds; a new key rebuilds the screen, and updateControls then brings footer, error
 * line and live fields up to date in place. Clicks and Return go to the model, whose next change
 * signal brings the result back. The story's index signal drives the column's tint separately. The
 * window around the view centres itself once and passes on requests to close.
 */
#include "onboarding/view/onboarding_view.h"

#include "model/calendar.h"
#include "kit/animation.h"
#include "kit/control_colors.h"
#include "kit/fonts.h"
#include "kit/painted_buttons.h"
#include "kit/tickers.h"
#include "onboarding/controls/buttons.h"
#include "onboarding/controls/code_field.h"
#include "onboarding/controls/indicators.h"
#include "onboarding/controls/onboarding_look.h"
#include "onboarding/controls/screen.h"
#include "onboarding/model/onboarding_model.h"
#include "onboarding/story/onboarding_story.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateEdit>
#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

namespace vm {

// The step column's background: the base colour under the slide's tint at 28 %, cross-fading to
// a new slide's tint over the story's page spring.
class StepColumn : public QWidget {
public:
    StepColumn(FrameTicker& ticker, QWidget* parent) : QWidget(parent), ticker_(ticker) {}

    void setTint(const QColor& tint) {
        if (tint == to_)
            return;
        from_ = color();
        to_ = tint;
        started_ = ticker_.now();
        fading_ = true;
        ticker_.run(this, [this](double) {
            // fading_ is renewed before color() is asked, so the last tick already compares the
            // final tint, and returning false ends the run.
            fading_ = progress() < 1;
            // The fade moves the painted colour by a unit now and then: only those frames paint.
            if (color().rgba() != painted_.rgba())
                update();
            return fading_;
        });
        update();
    }
    void jumpTint(const QColor& tint) {
        // With both ends equal, a fade still ticking can set fading_ again without effect: any
        // blend of the two gives the same colour.
        from_ = to_ = tint;
        fading_ = false;
        update();
    }

    QColor color() const {
        const QColor tinted = mix(stepColumnBase(), to_, 0.28);
        if (!fading_)
            return tinted;
        return mix(mix(stepColumnBase(), from_, 0.28), tinted, progress());
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter p(this);
        painted_ = color();
        // Only what is repainted (a spinner's box, a field), in bands: a fill of the whole
        // column's rows (a fade's frame) would go through Qt's thread pool.
        const int rows = std::max(1, static_cast<int>(blitBandRows / devicePixelRatioF()));
        // QRect::bottom() is the last row inside the rect, hence the + 1. A rect from row 0 to 99
        // with rows = 40 gives bands of 40, 40 and min(40, 99 + 1 - 80) = 20.
        for (const QRect& r : event->region())
            for (int y = r.top(); y <= r.bottom(); y += rows)
                p.fillRect(QRect(r.left(), y, r.width(), std::min(rows, r.bottom() + 1 - y)), painted_);
    }

private:
    double progress() const {
        const SpringMotion m{0, 0, 1, OnboardingStory::pageSpring};
        const double since = ticker_.now() - started_;
        // Once settled the spring counts as exactly 1, which ends the fade; the clamp keeps an
        // overshoot from pushing the blend past the new tint.
        return m.isSettled(since) ? 1 : std::clamp(m.value(since), 0.0, 1.0);
    }

    FrameTicker& ticker_;
    QColor from_, to_, painted_;
    double started_ = 0;
    bool fading_ = false;
};

OnboardingView::OnboardingView(OnboardingModel& model, Clock& clock, FrameTicker* ticker, QWidget* parent)
    : QWidget(parent), model_(model), clock_(clock), ticker_(ticker ? *ticker : FrameTicker::shared()) {
    applyOnboardingLook(this);
    setFixedSize(contentWidth, contentHeight);
    setObjectName(QStringLiteral("onboardingView"));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    story_ = new OnboardingStory(clock_, &ticker_, this);
    row->addWidget(story_);
    column_ = new StepColumn(ticker_, this);
    column_->setFixedWidth(stepColumnWidth);
    // Set outright, as the first tint has nothing to fade from. The story must exist by now,
    // because it names the slide.
    column_->jumpTint(slideTint(story_->slide()));
    row->addWidget(column_);

    auto* col = new QVBoxLayout(column_);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    screenArea_ = new QWidget(column_);
    screenLayout_ = new QVBoxLayout(screenArea_);
    screenLayout_->setContentsMargins(36, 0, 36, 0);
    col->addWidget(screenArea_, 1);

    error_ = makeLabel(QString(), 12, column_);
    error_->setObjectName(QStringLiteral("errorLine"));
    error_->setWordWrap(true);
    error_->setContentsMargins(24, 0, 24, 8);
    QPalette ep = error_->palette();
    ep.setColor(QPalette::WindowText, onboardingPink());
    error_->setPalette(ep);
    error_->hide();
    col->addWidget(error_);

    auto* footer = new QWidget(column_);
    footer->setObjectName(QStringLiteral("footer"));
    footer->setFixedHeight(56);
    auto* f = new QHBoxLayout(footer);
    f->setContentsMargins(20, 0, 20, 0);
    f->setSpacing(8);
    dots_ = new ProgressDots(footer);
    dots_->setObjectName(QStringLiteral("progressDots"));
    skip_ = new LinkButton(tr("Skip for Now"), footer);
    skip_->setObjectName(QStringLiteral("skipButton"));
    spinner_ = new Spinner(true, footer, &ticker_);
    spinner_->setObjectName(QStringLiteral("footerSpinner"));
    back_ = makePushButton(tr("Back"), true, footer);
    back_->setObjectName(QStringLiteral("backButton"));
    primary_ = new PinkButton(QString(), footer);
    primary_->setObjectName(QStringLiteral("primaryButton"));
    f->addWidget(dots_);
    f->addWidget(skip_);
    f->addStretch(1);
    f->addWidget(spinner_);
    f->addWidget(back_);
    f->addWidget(primary_);
    col->addWidget(footer);

    connect(skip_, &QAbstractButton::clicked, this, [this] { model_.skipDate(); });
    connect(back_, &QAbstractButton::clicked, this, &OnboardingView::backAction);
    connect(primary_, &QAbstractButton::clicked, this, &OnboardingView::primaryAction);
    // The column's colour moves with the slide: over the same spring when the story pages, at
    // once when the index is set outright.
    connect(story_, &OnboardingStory::indexChanged, this, [this](int index) {
        if (story_->transitionProgress() < 1)
            column_->setTint(slideTint(slideAt(index)));
        else
            column_->jumpTint(slideTint(slideAt(index)));
    });
    connect(&model_, &OnboardingModel::changed, this, &OnboardingView::refresh);
    refresh();
}

OnboardingView::~OnboardingView() = default;

int OnboardingView::slide() const {
    return story_->index();
}

QColor OnboardingView::stepColumnColor() const {
    return column_->color();
}

QString OnboardingView::errorText() const {
    // isHidden() asks for the label's own flag; isVisible() would also be false while the window
    // is not shown.
    return error_->isHidden() ? QString() : error_->text();
}

void OnboardingView::primaryAction() {
    runPrimaryAction(model_);
}

void OnboardingView::backAction() {
    runBackAction(model_);
}

void OnboardingView::pressDefault() {
    const FooterValues f = footer();
    if (f.primaryLabel && f.canContinue)
        primaryAction();
}

void OnboardingView::keyPressEvent(QKeyEvent* e) {
    // Return presses the primary button while it is enabled (the window's default action).
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // A focused QLineEdit passes Return on after its own returnPressed, so the key arrives
        // here from a field as well.
        pressDefault();
        return;
    }
    QWidget::keyPressEvent(e);
}

void OnboardingView::refresh() {
    const ScreenKind kind = vm::screenKind(model_);
    // The screen is built anew when what it holds changes; typing and busy states update in place.
    QString key = QString::number(static_cast<int>(kind));
    switch (kind) {
    case ScreenKind::inviteCode:
        // With neither code, sent address nor error the key is "5|||-"; an arriving code, a sent
        // invite or an error changes it. The error counts because the screen shows a spinner while
        // there is neither a code nor an error.
        key += u'|' + model_.inviteCode().value_or(QString()) + u'|' + model_.inviteSentTo().value_or(QString()) +
               u'|' + (model_.error() ? u'e' : u'-');
        break;
    // The dereferences here and below hold because screenKind gives these kinds only when the
    // model has a pending join or a found invite.
    case ScreenKind::inviteRequest: key += u'|' + model_.pendingJoin()->joinerName; break;
    case ScreenKind::joinFound:
    case ScreenKind::joinWaiting: key += u'|' + model_.foundInvite()->inviterName; break;
    case ScreenKind::done: key += u'|' + model_.partnerName(); break;
    case ScreenKind::icloud: key += u'|' + model_.serviceAddress().toString(); break;
    default: break;
    }
    // An equal key keeps the widgets, and with them the cursor and focus of the field being typed
    // in.
    if (key != screenKey_ || !screen_) {
        screenKey_ = key;
        kind_ = kind;
        rebuildScreen();
    }
    updateControls();
}

void OnboardingView::rebuildScreen() {
    QWidget* focused = QApplication::focusWidget();
    // Asked before the old screen is hidden, because hiding a focused widget moves the focus away.
    const bool hadFocus = focused && screen_ && screen_->isAncestorOf(focused);
    if (screen_) {
        screenLayout_->removeWidget(screen_);
        screen_->hide();
        // Deleted later, from the event loop: a click in this very screen may have led here, and
        // the clicked button must outlive its own signal.
        screen_->deleteLater();
    }
    screen_ = buildScreen(kind_);
    screen_->setParent(screenArea_);
    // Drops the old stretches; takeAt hands over the layout item, not a widget. The new stretches
    // above and below centre the screen.
    while (screenLayout_->count())
        delete screenLayout_->takeAt(0);
    screenLayout_->addStretch(1);
    screenLayout_->addWidget(screen_);
    screenLayout_->addStretch(1);
    screen_->show();
    if (isVisible())
        fadeIn(screen_);
    // The field of the new screen takes the keyboard.
    QLineEdit* field = nameField_ ? nameField_.data() : static_cast<QLineEdit*>(codeField_.data());
    if (field && (hadFocus || isVisible()))
        field->setFocus();
    else if (hadFocus)
        setFocus(); // the keyboard stays in the window, where Return is the default action
}

void OnboardingView::fadeIn(QWidget* screen) {
    // A new screen fades in over the step spring (no overshoot); the effect goes once it is in.
    auto* effect = new QGraphicsOpacityEffect(screen);
    effect->setOpacity(0);
    // The screen owns the effect from here, and setGraphicsEffect(nullptr) deletes it, so the tick
    // that does so must return without touching the effect again.
    screen->setGraphicsEffect(effect);
    const double start = ticker_.now();
    ticker_.run(screen, [this, screen, effect, start](double now) {
        const SpringMotion m{0, 0, 1, stepSpring};
        if (m.isSettled(now - start)) {
            screen->setGraphicsEffect(nullptr);
            return false;
        }
        effect->setOpacity(std::clamp(m.value(now - start), 0.0, 1.0));
        return true;
    });
}

void OnboardingView::updateControls() {
    const FooterValues f = footer();
    const bool date = kind_ == ScreenKind::date;
    skip_->setVisible(date);
    dots_->setVisible(!date);
    const QList<OnboardingModel::Step> steps = model_.progressSteps();
    dots_->setDots(static_cast<int>(steps.size()), static_cast<int>(steps.indexOf(model_.step())));
    spinner_->setVisible(model_.isWorking());
    back_->setVisible(f.hasBack);
    primary_->setVisible(f.primaryLabel.has_value());
    if (f.primaryLabel)
        primary_->setText(*f.primaryLabel);
    primary_->setEnabled(f.canContinue);
    primary_->updateGeometry();

    error_->setVisible(model_.error().has_value());
    error_->setText(model_.error().value_or(QString()));

    // Text is set only where it differs: setText puts the cursor at the end, which would disturb
    // typing in the middle. It does not emit textEdited, so nothing is written back to the model.
    if (nameField_ && nameField_->text() != model_.name())
        nameField_->setText(model_.name());
    if (codeField_ && codeField_->text() != model_.typedCode())
        codeField_->setCode(model_.typedCode());
    if (emailField_ && emailField_->text() != model_.partnerEmail())
        emailField_->setText(model_.partnerEmail());
    if (addressField_ && addressField_->text() != model_.typedAddress())
        addressField_->setText(model_.typedAddress());
    if (sendButton_)
        sendButton_->setEnabled(model_.canSendInvite());
    if (inviteCodeButton_)
        inviteCodeButton_->setEnabled(!model_.isWorking());
    if (answerRow_)
        answerRow_->setEnabled(!model_.isWorking());
    if (dateEdit_) {
        const QDate day = localDay(model_.togetherSince());
        // Today can move on while the window is open, so the limit is renewed first; yesterday's
        // limit would keep the field from taking today's date.
        dateEdit_->setMaximumDate(localDay(clock_.now()));
        // setDate emits dateChanged, which writes to the model and may lead back here; this test
        // ends that round.
        if (dateEdit_->date() != day)
            dateEdit_->setDate(day);
    }
    if (dayCount_)
        dayCount_->setText(dayCountText());
    if (loginSwitch_)
        loginSwitch_->setOn(model_.opensAtLogin());
}

QString OnboardingView::dayCountText() const {
    const qint64 days = daysBetween(model_.togetherSince(), clock_.now());
    // %Ln takes the plural form from the count and writes the number in the locale's style, such
    // as 1,234 in English.
    return tr("That's %Ln day(s) ♡", nullptr, static_cast<int>(days));
}

// CustomizeWindowHint leaves the window just the parts named here: a title bar and a close button,
// without minimise or maximise.
OnboardingWindow::OnboardingWindow(OnboardingModel& model, Clock& clock, FrameTicker* ticker, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
    exposeAsWindow(this);
    setWindowTitle(tr("Welcome to Velmarin"));
    setObjectName(QStringLiteral("onboardingWindow"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new OnboardingView(model, clock, ticker, this);
    layout->addWidget(view_);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setFixedSize(OnboardingView::contentWidth, OnboardingView::contentHeight);
}

void OnboardingWindow::present() {
    show();
    bringToFront();
}

void OnboardingWindow::showEvent(QShowEvent* e) {
    // Centred on the screen under the pointer the first time it shows; where the user moves it
    // afterwards is theirs.
    if (!e->spontaneous() && !placed_) {
        // Spontaneous show events come from the window system, as after un-minimising, and must
        // not move the window. Hiding and showing it again keeps its place too.
        placed_ = true;
        QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (screen) {
            // The available geometry leaves out task bars and panels. With 1920 × 1040 available
            // from (0, 0), the 760 × 480 window lands at (580, 280).
            QRect frame(QPoint(), size());
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    QWidget::showEvent(e);
}

void OnboardingWindow::bringToFront() {
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void OnboardingWindow::keyPressEvent(QKeyEvent* e) {
    // With no field focused the keys come to the window itself: Return is still its default action.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // pressDefault tests the button's state itself: with a disabled or absent primary button
        // Return does nothing, but it is still used up here.
        view_->pressDefault();
        return;
    }
    QWidget::keyPressEvent(e);
}

void OnboardingWindow::closeEvent(QCloseEvent* e) {
    // The window stays; whoever hosts it decides what closing means.
    e->ignore();
    // An ignored close event leaves the window shown, so this can be emitted again at the next
    // attempt.
    emit closeRequested();
}

} // namespace vm
