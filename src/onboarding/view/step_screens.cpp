// The screen of every step: its icon, title, message and controls, wired to the model.
#include "model/calendar.h"
#include "model/constants.h"
#include "kit/fonts.h"
#include "kit/shapes.h"
#include "kit/tabular_label.h"
#include "onboarding/controls/buttons.h"
#include "onboarding/controls/code_field.h"
#include "onboarding/controls/indicators.h"
#include "onboarding/controls/onboarding_look.h"
#include "onboarding/controls/screen.h"
#include "onboarding/model/onboarding_model.h"
#include "onboarding/view/onboarding_view.h"

#include "kit/tabular_label.h"

#include <QCoreApplication>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>

namespace vm {
namespace {

// The locale's short date with the whole year: a couple may have met last century, and a
// two-digit year takes its century from the current value, so "98" could never mean 1998.
QString shortDateWithFullYear(const QLocale& locale) {
    // Matches exactly two y's: the look-arounds refuse a neighbouring y, so "M/d/yy" becomes
    // "M/d/yyyy" and "dd/MM/yyyy" stays as it is. Static, so that the pattern is compiled once.
    static const QRegularExpression twoDigitYear(QStringLiteral("(?<!y)yy(?!y)"));
    return locale.dateFormat(QLocale::ShortFormat).replace(twoDigitYear, QStringLiteral("yyyy"));
}

// The invite code: selectable, large, monospaced, on the window's background in a hairline box.
class CodeBox : public QLabel {
public:
    CodeBox(const QString& code, QWidget* parent) : QLabel(code, parent) {
        setObjectName(QStringLiteral("inviteCode"));
        // Plain text mode keeps QLabel from guessing at the format and reading marks such as < in
        // the code as rich text.
        setTextFormat(Qt::PlainText);
        setTextInteractionFlags(Qt::TextSelectableByMouse);
        QFont f = notchFont(26, QFont::DemiBold);
        // These families replace the notch font's own and are tried in order; the style hint asks
        // for another fixed-width font where none of them is installed.
        f.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Noto Sans Mono"), QStringLiteral("monospace")});
        f.setStyleHint(QFont::Monospace);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 6);
        setFont(f);
        // The 12 on the right plus the 6 of spacing after the last symbol equals the 18 on the
        // left, so the code sits in the middle of the box.
        setContentsMargins(18, 8, 12, 8); // the letter spacing trails the last symbol
        setAlignment(Qt::AlignCenter);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent* e) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(rect());
        p.fillPath(continuousRoundedRect(r, 8), stepColumnBase());
        p.setPen(QPen(QColor(0, 0, 0, 26), 1));
        // Half a pixel in, so that the 1 px line lies wholly inside the widget; on the edge itself
        // its outer half would be cut off.
        p.drawPath(continuousRoundedRectInset(r, 8, 0.5));
        // Ended before QLabel paints, since two painters cannot be active on one widget at the
        // same time. The label's text then goes over the box.
        p.end();
        QLabel::paintEvent(e);
    }
};

// The login-item row's rounded fill.
class FilledRow : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Black at alpha 13 of 255, about 5 %: a light shade that lets the column's changing tint
        // show through.
        p.fillPath(continuousRoundedRect(QRectF(rect()), 8), QColor(0, 0, 0, 13));
    }
};

QWidget* waitingRow(const QString& text, FrameTicker& ticker, QWidget* parent) {
    auto* spinner = new Spinner(true, nullptr, &ticker);
    auto* label = makeLabel(text, 12, nullptr, true);
    label->setObjectName(QStringLiteral("waitingText"));
    return makeRow({spinner, label}, 6, parent);
}

} // namespace

// Fills a Spec by kind and hands it to a new Screen, still without a parent; rebuildScreen puts it
// into screenArea_. The build helpers also store the pointers that updateControls uses later. The
// kind must come from screenKind for the model's present state, as some cases dereference
// pendingJoin() or foundInvite() unchecked. A model value written into a text here belongs in
// refresh's key too, or the text would go stale when the value changes.
Screen* OnboardingView::buildScreen(ScreenKind kind) {
    Screen::Spec s;
    auto& m = model_;
    switch (kind) {
    case ScreenKind::welcome:
        s.icon = new AppIcon(88);
        s.title = tr("Welcome to Velmarin");
        s.message = tr("A little love note that lives in the top of your screen.");
        s.content = {buildInviteCodeLink()};
        break;
    case ScreenKind::icloud:
        // The account check failed: the service isn't there, or won't take this install. The
        // address is where a second machine is pointed at the couple's service.
        s.symbol = QStringLiteral("icloud");
        s.title = tr("Can't reach Velmarin's cloud");
        // The environment's address wins over a typed one: Connect stores it for later, and says so.
        s.message = cloudURLFromEnvironment()
                        ? tr("VELMARIN_CLOUD_URL sets the address here: %1. Start the service there, or change "
                             "the variable and start Velmarin again. An address typed below is kept for when the "
                             "variable is not set.")
                              .arg(m.serviceAddress().toString())
                        : tr("Velmarin tried %1. Start the service there, or check the address and your connection, "
                             "then try again.")
                              .arg(m.serviceAddress().toString());
        s.content = {buildAddressRow()};
        break;
    case ScreenKind::name:
        s.symbol = QStringLiteral("person");
        s.title = tr("What should your love call you?");
        s.message = tr("Shown next to your hearts and notes.");
        s.content = {buildNameField()};
        break;
    case ScreenKind::notificationsAsk:
    case ScreenKind::notificationsOff:
        s.symbol = QStringLiteral("bell.badge.fill");
        s.title = tr("Let love arrive instantly");
        s.message = kind == ScreenKind::notificationsAsk
                        ? tr("Velmarin shows a notification only when your love asks to join. Hearts and "
                             "whispers arrive quietly in your notch, within a second.")
                        : tr("Notifications are off for Velmarin. Choose Ask Again and allow them; this screen "
                             "moves on by itself.");
        break;
    case ScreenKind::inviteCode:
        s.symbol = QStringLiteral("envelope");
        s.title = tr("Invite your love");
        s.message = tr("Share this code. It's just for the two of you, and works for 24 hours.");
        // Three states: with a code, the box and the ways to send it; with neither code nor error,
        // a spinner while the code is awaited; with an error and no code, no content at all, as
        // the error line below does the talking.
        if (m.inviteCode()) {
            s.content = QList<QWidget*>{new CodeBox(*m.inviteCode(), nullptr)} + buildInviteItems();
        } else if (!m.error()) {
            s.content = {new Spinner(false, nullptr, &ticker_)};
        }
        break;
    case ScreenKind::inviteRequest:
        s.symbol = QStringLiteral("heart.fill");
        s.title = tr("%1 wants to join").arg(m.pendingJoin()->joinerName);
        s.message = tr("Is this your love? Only say yes if it's them.");
        s.content = {buildAnswerRow()};
        break;
    case ScreenKind::joinTyping:
        s.symbol = QStringLiteral("heart.fill");
        s.title = tr("Enter your code");
        s.message = tr("The 6 letters from your love's invite.");
        s.content = {buildCodeField()};
        // buildCodeField has just set codeField_, so this is the new screen's field. The title
        // doubles as the name that assistive tools read out.
        codeField_->setAccessibleName(s.title);
        break;
    case ScreenKind::joinFound:
        s.symbol = QStringLiteral("heart.fill");
        s.title = tr("%1 invited you").arg(m.foundInvite()->inviterName);
        s.message = tr("Is that right? Only continue if it's your love.");
        break;
    case ScreenKind::joinWaiting:
        s.symbol = QStringLiteral("heart.fill");
        s.title = tr("%1 invited you").arg(m.foundInvite()->inviterName);
        s.content = buildWaitingItems();
        break;
    case ScreenKind::date:
        s.symbol = QStringLiteral("calendar");
        s.title = tr("When did you get together?");
        s.content = {buildDatePicker()};
        // Appended in a statement of its own, because buildDatePicker sets dayCount_ and must have
        // run before it is read.
        s.content.append(dayCount_);
        break;
    case ScreenKind::login:
        s.symbol = QStringLiteral("laptopcomputer");
        s.title = tr("Keep your love close");
        s.message = tr("Your notch will be there every time you log in.");
        s.content = {buildLoginRow()};
        break;
    case ScreenKind::done:
        s.symbol = QStringLiteral("heart.fill");
        s.title = tr("You're all set ♡");
        s.message = tr("Hover the notch anytime to send %1 a little love.").arg(m.partnerName());
        break;
    }
    auto* screen = new Screen(std::move(s), nullptr);
    screen->setObjectName(QStringLiteral("screen"));
    return screen;
}

QWidget* OnboardingView::buildInviteCodeLink() {
    auto* invite = new LinkButton(tr("I Have an Invite Code"));
    invite->setObjectName(QStringLiteral("inviteCodeButton"));
    connect(invite, &QAbstractButton::clicked, &model_, &OnboardingModel::startJoining);
    // Kept so that updateControls can disable the link while the model is working.
    inviteCodeButton_ = invite;
    auto* spaced = new QWidget;
    auto* l = new QVBoxLayout(spaced);
    l->setContentsMargins(0, 6, 0, 0);
    l->addWidget(invite, 0, Qt::AlignHCenter);
    return spaced;
}

QWidget* OnboardingView::buildAddressRow() {
    auto& m = model_;
    auto* field = makeTextField(tr("http://host:port"), 220);
    field->setObjectName(QStringLiteral("addressField"));
    field->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);
    field->setText(m.typedAddress());
    connect(field, &QLineEdit::textEdited, &m, &OnboardingModel::setTypedAddress);
    connect(field, &QLineEdit::returnPressed, &m, &OnboardingModel::useTypedAddress);
    auto* connectButton = makePushButton(tr("Connect"), false);
    connectButton->setObjectName(QStringLiteral("connectButton"));
    connect(connectButton, &QAbstractButton::clicked, &m, &OnboardingModel::useTypedAddress);
    addressField_ = field;
    return makeRow({field, connectButton}, 8);
}

QWidget* OnboardingView::buildNameField() {
    auto* field = makeTextField(tr("Your name"), 240);
    field->setObjectName(QStringLiteral("nameField"));
    field->setText(model_.name());
    // Return is not connected here: it goes on to the view, where it presses Continue if the name
    // is not blank.
    connect(field, &QLineEdit::textEdited, &model_, &OnboardingModel::setName);
    nameField_ = field;
    return field;
}

QWidget* OnboardingView::buildAnswerRow() {
    auto* no = makePushButton(tr("No"), true);
    no->setObjectName(QStringLiteral("declineButton"));
    auto* yes = new PinkButton(tr("Yes, It's My Love"));
    yes->setObjectName(QStringLiteral("approveButton"));
    connect(no, &QAbstractButton::clicked, &model_, &OnboardingModel::decline);
    connect(yes, &QAbstractButton::clicked, &model_, &OnboardingModel::approve);
    // Kept as a row: disabling the parent disables both buttons, so while the model works on one
    // answer the other cannot be clicked.
    answerRow_ = makeRow({no, yes}, 8);
    return answerRow_;
}

QWidget* OnboardingView::buildCodeField() {
    auto* field = new CodeField;
    field->setObjectName(QStringLiteral("codeField"));
    field->setCode(model_.typedCode());
    connect(field, &CodeField::codeEdited, &model_, &OnboardingModel::setTypedCode);
    codeField_ = field;
    return field;
}

QList<QWidget*> OnboardingView::buildWaitingItems() {
    auto* hint = makeLabel(tr("They tap yes on their computer. Not at it right now? Close Velmarin and enter the "
                              "code again later ♡"),
                           12, nullptr, true);
    hint->setWordWrap(true);
    // A wrapping label has no one natural width; fixing it at 300 settles where the lines break,
    // and the height follows from them.
    hint->setFixedWidth(300);
    return {waitingRow(tr("Waiting for %1 to say yes…").arg(model_.foundInvite()->inviterName), ticker_, nullptr),
            hint};
}

// buildScreen calls this only once a code exists, and puts the items after the code box in the
// order they are appended here.
QList<QWidget*> OnboardingView::buildInviteItems() {
    auto& m = model_;
    QList<QWidget*> items;

    auto* email = makeTextField(tr("Their email"), 210);
    email->setObjectName(QStringLiteral("emailField"));
    email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    email->setText(m.partnerEmail());
    connect(email, &QLineEdit::textEdited, &m, &OnboardingModel::setPartnerEmail);
    // The same key press also climbs to the view, but the inviteCode screen has no primary label,
    // so pressDefault does nothing and Return serves the invite email alone.
    connect(email, &QLineEdit::returnPressed, &m, &OnboardingModel::sendInviteEmail);
    auto* send = makePushButton(tr("Send Invite ♡"), false);
    send->setObjectName(QStringLiteral("sendInviteButton"));
    connect(send, &QAbstractButton::clicked, &m, &OnboardingModel::sendInviteEmail);
    emailField_ = email;
    sendButton_ = send;
    auto* emailRow = makeRow({email, send}, 8);
    emailRow->setContentsMargins(0, 6, 0, 0);
    items.append(emailRow);

    // This line needs no live pointer: inviteSentTo is part of refresh's key, so a change of the
    // address sent to rebuilds the screen.
    if (m.inviteSentTo()) {
        auto* sent = makeLabel(tr("Invite sent to %1 ♡").arg(*m.inviteSentTo()), 12, nullptr, true);
        sent->setObjectName(QStringLiteral("inviteSent"));
        items.append(sent);
    }

    auto* copy = new LinkButton(tr("Copy Code"));
    copy->setObjectName(QStringLiteral("copyCodeButton"));
    auto* mail = new LinkButton(tr("Use My Mail App…"));
    mail->setObjectName(QStringLiteral("mailAppButton"));
    auto* fresh = new LinkButton(tr("New Code"));
    fresh->setObjectName(QStringLiteral("newCodeButton"));
    connect(copy, &QAbstractButton::clicked, &m, &OnboardingModel::copyCode);
    connect(mail, &QAbstractButton::clicked, &m, &OnboardingModel::useMailApp);
    // A different code changes refresh's key, so the whole screen is rebuilt around it rather than
    // updated in place.
    connect(fresh, &QAbstractButton::clicked, &m, &OnboardingModel::newCode);
    items.append(makeRow({copy, mail, fresh}, 12));

    auto* waiting = waitingRow(tr("Waiting for your love to join…"), ticker_, nullptr);
    waiting->setContentsMargins(0, 4, 0, 0);
    items.append(waiting);
    return items;
}

QWidget* OnboardingView::buildDatePicker() {
    auto& m = model_;
    auto* edit = new QDateEdit;
    edit->setObjectName(QStringLiteral("dateField"));
    edit->setAccessibleName(tr("Together since"));
    edit->setCalendarPopup(false);
    // QLocale() is the application's default locale, so the field follows its order of day and
    // month, with the year in full.
    edit->setDisplayFormat(shortDateWithFullYear(QLocale()));
    edit->setFont(notchFont(13));
    edit->setMinimumDate(QDate(1900, 1, 1));
    // A future day cannot be chosen. The limit is today as of this build, and updateControls
    // renews it on later changes.
    edit->setMaximumDate(localDay(clock_.now()));
    edit->setDate(localDay(m.togetherSince()));
    edit->setMinimumWidth(130);
    // Connected after setDate, so that filling the field does not write to the model. The day is
    // stored as its instant at 00:00, and localDay turns that back into a day for the field. With
    // the model as context, the connection ends with either object.
    connect(edit, &QDateEdit::dateChanged, &m, [&m](QDate day) { m.setTogetherSince(instantOf(day, QTime(0, 0))); });
    dateEdit_ = edit;

    // Digits of equal width: the count keeps its place as the date changes.
    auto* count = new TabularLabel(dayCountText());
    count->setObjectName(QStringLiteral("dayCount"));
    count->setFont(notchFont(13, QFont::Medium));
    QPalette pal = count->palette();
    pal.setColor(QPalette::WindowText, onboardingPink());
    count->setPalette(pal);
    // The label has no parent yet; buildScreen appends it to the content after the picker. A new
    // date goes to the model, and on its change signal updateControls writes the new count here.
    dayCount_ = count;
    return edit;
}

QWidget* OnboardingView::buildLoginRow() {
    auto* row = new FilledRow;
    row->setObjectName(QStringLiteral("loginRow"));
    row->setFixedWidth(280);
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(14, 10, 14, 10);
    auto* label = makeLabel(tr("Open at Login"), 13);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    auto* toggle = new ToggleSwitch;
    toggle->setObjectName(QStringLiteral("loginSwitch"));
    // The visible label is a separate widget, so the switch carries the same words itself for
    // assistive tools.
    toggle->setAccessibleName(tr("Open at Login"));
    // Set before flipped is connected, so that showing the stored state cannot be taken for a flip
    // by the user.
    toggle->setOn(model_.opensAtLogin());
    connect(toggle, &ToggleSwitch::flipped, &model_, &OnboardingModel::setOpensAtLogin);
    // updateControls sets this switch to opensAtLogin() after a change signal, so it comes to show
    // what the model holds, not merely what the click asked for.
    loginSwitch_ = toggle;
    l->addWidget(label);
    l->addStretch(1);
    l->addWidget(toggle);
    return row;
}

} // namespace vm
