/*
 * Builds the settings page as one scrolling column of cards and ties each control to the state or
 * setting behind it. The constructor fills in missing services first, because the build methods
 * read them, then builds the cards from top to bottom and keeps the widgets that later handlers
 * update. Login and language are read back after a choice, so their controls show what took
 * effect; mood words and photo style also follow changes made elsewhere through signals. The
 * footer reports a failed mail link and then offers the address to copy.
 */
#include "settings/settings_panel.h"

#include "model/constants.h"
#include "kit/focus_ring.h"
#include "kit/fonts.h"
#include "kit/photo_style.h"
#include "kit/small_segmented.h"
#include "platform/clock.h"
#include "platform/login_item.h"
#include "settings/anniversary_picker.h"
#include "settings/notch_switch.h"
#include "settings/setting_card.h"
#include "state/app_state.h"
#include "velmarin/BuildConfig.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vm {

namespace {

// Plain text format keeps markup characters in a value from being read as rich text. The parent
// owns the label.
QLabel* text(const QString& value, const QFont& font, const QColor& colour, QWidget* parent) {
    auto* label = new QLabel(value, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

// A plain button: its title only, no chrome.
QPushButton* textButton(const QString& title, const QFont& font, const QColor& colour, QWidget* parent) {
    auto* button = new QPushButton(title, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(font);
    // HexArgb keeps the alpha, which a plain #RRGGBB name would drop: opaque white becomes
    // #ffffffff.
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 0; color: %1; }")
                              .arg(colour.name(QColor::HexArgb)));
    makeKeyboardButton(button, 4);
    return button;
}

// The hide buttons: the title on a capsule of the control colour.
QPushButton* capsuleButton(const QString& title, QWidget* parent) {
    auto* button = new QPushButton(title, parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(notchFont(12, QFont::Medium));
    // The radius of 12 below is half of this height, which makes the ends round; change the two
    // together. 24 is also the fixed height of a card's title row, so a taller button would not
    // fit there.
    button->setFixedHeight(24);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 12px; padding: 0 10px;"
                                         " color: white; background: %1; }")
                              .arg(Palette::control().name(QColor::HexArgb)));
    makeKeyboardButton(button, 12);
    return button;
}

// Languages are named in their own tongue and left untranslated, so readers find theirs whatever
// the app currently runs in. Only System goes through translation.
QString languageLabel(AppLanguage language) {
    switch (language) {
    case AppLanguage::system: return SettingsPanel::tr("System");
    case AppLanguage::en: return QStringLiteral("English");
    case AppLanguage::fr: return QStringLiteral("Français");
    case AppLanguage::de: return QStringLiteral("Deutsch");
    }
    // Reached only by a value outside the four cases, which gets an empty label.
    return {};
}

} // namespace

// context.state must not be null: fillDefaultServices dereferences it even when settings and a
// clock are supplied. The initialisers after services_ read that member, not the moved-from
// parameter, so it has to be declared ahead of them in the class.
SettingsPanel::SettingsPanel(const PageContext& context, QWidget* parent, Services services)
    : QWidget(parent),
      context_(context),
      services_(std::move(services)),
      loginItem_(services_.loginItem ? *services_.loginItem : LoginItem::standard()),
      photoStyle_(services_.photoStyle ? *services_.photoStyle : PhotoStyleSetting::shared()),
      settings_(services_.settings ? *services_.settings : context.state->store().defaults()),
      clock_(context.clock ? *context.clock : context.state->clock()) {
    setObjectName(QStringLiteral("settingsPanel"));
    setAttribute(Qt::WA_TranslucentBackground);
    // Read before the cards are built, since buildSwitches shows this value at once.
    opensAtLogin_ = loginItem_.isEnabled();
    // Has to run before the version text is made and before a control can call a service.
    fillDefaultServices();

    auto* scroll = scroll_ = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("settingsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content takes the viewport's width, so details wrap to it and the column scrolls
    // vertically only.
    scroll->setWidgetResizable(true);
    // Tab goes to the controls inside; the area scrolls to the one in focus.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setAttribute(Qt::WA_TranslucentBackground);
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    const QString versionText = tr("Velmarin %1").arg(services_.version);
    column->addLayout(buildHeader(versionText, content));
    column->addLayout(buildSwitches(content));
    column->addWidget(buildAnniversary(content));
    column->addWidget(buildPhotoStyles(content));
    column->addWidget(buildHiding(content));
    column->addWidget(buildLanguages(content));
    column->addWidget(buildFooter(versionText, content));
    // Takes up spare height, so the cards stay together at the top of a tall panel.
    column->addStretch(1);

    scroll->setWidget(content);
    // The scroll area makes its widget paint the window colour; the notch shows through instead.
    content->setAutoFillBackground(false);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
}

// Fills only what the caller left empty. The start and quit hooks stay empty on purpose of
// applyLanguage, which has its own fallbacks, and a missing update check stays missing because
// buildFooter then leaves out its button.
void SettingsPanel::fillDefaultServices() {
    AppState& state = *context_.state;
    if (services_.version.isEmpty())
        services_.version = QString::fromUtf8(build::version);
    if (!services_.supportAddress.isValid())
        services_.supportAddress = QUrl(QString::fromUtf8(build::supportUrl));
    if (!services_.openUrl)
        services_.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    // The function holds a reference to the state, so the state has to outlive it.
    if (!services_.relaunch.log)
        services_.relaunch.log = [&state](const QString& line) { state.log(line); };
}

QLayout* SettingsPanel::buildHeader(const QString& versionText, QWidget* content) {
    auto* header = new QHBoxLayout;
    header->setContentsMargins(4, 0, 4, 0);
    header->addWidget(text(tr("Settings"), notchFont(16, QFont::Bold, FontDesign::rounded), Qt::white, content),
                      0, Qt::AlignBottom);
    header->addStretch(1);
    header->addWidget(text(versionText, notchFont(11, QFont::Medium), Palette::tertiaryText(), content), 0,
                      Qt::AlignBottom);
    return header;
}

// The login item and the mood words, side by side.
QLayout* SettingsPanel::buildSwitches(QWidget* content) {
    AppState& state = *context_.state;
    loginSwitch_ = new NotchSwitch(tr("Open at Login"));
    loginSwitch_->setObjectName(QStringLiteral("openAtLogin"));
    // Connected to clicked, not toggled: setChecked() emits toggled as well, so showLoginItem
    // would otherwise start another change while showing the result of the last one.
    connect(loginSwitch_, &QAbstractButton::clicked, this, [this](bool on) { setOpensAtLogin(on); });
    loginCard_ = new SettingCard(tr("Open at Login"), QString(), loginSwitch_, content);
    loginCard_->setObjectName(QStringLiteral("openAtLoginCard"));
    // Needs both the switch and the card; it also supplies the detail left empty above.
    showLoginItem();

    moodSwitch_ = new NotchSwitch(tr("Mood words"));
    moodSwitch_->setObjectName(QStringLiteral("moodWords"));
    moodSwitch_->setChecked(state.showsMoodWord());
    connect(moodSwitch_, &QAbstractButton::clicked, this, [&state](bool on) { state.setShowsMoodWord(on); });
    // Keeps the switch right when the state changes somewhere else. Setting it emits no clicked,
    // so nothing is written back. With the switch as context, the connection ends when the switch
    // is destroyed.
    connect(&state, &AppState::showsMoodWordChanged, moodSwitch_,
            [this, &state] { moodSwitch_->setChecked(state.showsMoodWord()); });
    auto* moodCard = new SettingCard(tr("Mood words"), tr("Like 🍕 hungry, next to their mood."), moodSwitch_, content);
    moodCard->setObjectName(QStringLiteral("moodWordsCard"));

    auto* pair = new QHBoxLayout;
    pair->setSpacing(10);
    // Equal stretch factors share the extra width evenly between the two cards.
    pair->addWidget(loginCard_, 1);
    pair->addWidget(moodCard, 1);
    return pair;
}

SettingCard* SettingsPanel::buildAnniversary(QWidget* content) {
    // The picker gets the state itself, so a picked day needs no handler here.
    auto* picker = new AnniversaryPicker(*context_.state, clock_);
    picker->setObjectName(QStringLiteral("anniversary"));
    return new SettingCard(
        tr("Our anniversary"), tr("Counts your seconds together and the days to your anniversary, on both computers."), picker,
        content);
}

SettingCard* SettingsPanel::buildPhotoStyles(QWidget* content) {
    QList<SmallSegmented::Option> styles;
    // A segment's index is the style's position in allPhotoStyles(); the selection and both
    // handlers below rely on that same order.
    for (PhotoStyle style : allPhotoStyles())
        styles.append({title(style), QString()});
    photoStyles_ = new SmallSegmented(styles);
    photoStyles_->setObjectName(QStringLiteral("photoStyle"));
    photoStyles_->setSelection(static_cast<int>(allPhotoStyles().indexOf(photoStyle_.style())));
    // An index outside the list falls back to the soft style instead of reading past the end.
    connect(photoStyles_, &SmallSegmented::selected, this,
            [this](int index) { photoStyle_.setStyle(allPhotoStyles().value(index, PhotoStyle::soft)); });
    // The setting may be the shared one, so a change made through another user of it has to move
    // this selection too.
    connect(&photoStyle_, &PhotoStyleSetting::styleChanged, photoStyles_, [this](PhotoStyle style) {
        photoStyles_->setSelection(static_cast<int>(allPhotoStyles().indexOf(style)));
    });
    return new SettingCard(tr("Photo style"), tr("How photos blend into the dark notch."), photoStyles_, content);
}

SettingCard* SettingsPanel::buildHiding(QWidget* content) {
    auto* hideButtons = new QWidget;
    auto* hideRow = new QHBoxLayout(hideButtons);
    hideRow->setContentsMargins(0, 0, 0, 0);
    hideRow->setSpacing(6);
    for (Hide choice : {Hide::hour, Hide::untilTomorrow, Hide::untilBack}) {
        QPushButton* button = capsuleButton(label(choice), hideButtons);
        button->setObjectName(QStringLiteral("hide-") + caseName(choice));
        // The choice is captured by value, because the loop variable is gone by the time of a
        // click.
        connect(button, &QPushButton::clicked, this, [this, choice] { hideFor(choice); });
        hideRow->addWidget(button);
    }
    return new SettingCard(tr("Hide Velmarin"), tr("Hearts and whispers wait for you. Your love sees you're away."),
                           hideButtons, content);
}

SettingCard* SettingsPanel::buildLanguages(QWidget* content) {
    QList<SmallSegmented::Option> languages;
    for (AppLanguage language : AppLanguages::all())
        languages.append({languageLabel(language), QString()});
    languages_ = new SmallSegmented(languages);
    languages_->setObjectName(QStringLiteral("language"));
    // Starts from the language in the settings; as with the styles, segment and list positions
    // have to match.
    languages_->setSelection(static_cast<int>(AppLanguages::all().indexOf(AppLanguages::current(settings_))));
    connect(languages_, &SmallSegmented::selected, this,
            [this](int index) { chooseLanguage(AppLanguages::all().value(index, AppLanguage::system)); });
    return new SettingCard(tr("Language"), tr("Velmarin restarts to switch."), languages_, content);
}

// The version with the update and support links.
SettingCard* SettingsPanel::buildFooter(const QString& versionText, QWidget* content) {
    auto* links = new QWidget;
    auto* linkRow = new QHBoxLayout(links);
    linkRow->setContentsMargins(0, 0, 0, 0);
    linkRow->setSpacing(12);
    const QFont linkFont = notchFont(11.5, QFont::Medium);
    // The click handler calls the function without testing it, which holds because the button
    // exists only when the function is set.
    if (services_.checkForUpdates) {
        QPushButton* updates = textButton(tr("Check for Updates"), linkFont, Palette::blush(), links);
        updates->setObjectName(QStringLiteral("checkForUpdates"));
        connect(updates, &QPushButton::clicked, this, [this] { services_.checkForUpdates(); });
        linkRow->addWidget(updates);
    }
    QPushButton* write = textButton(tr("Write to Us"), linkFont, Palette::blush(), links);
    write->setObjectName(QStringLiteral("writeToUs"));
    connect(write, &QPushButton::clicked, this, &SettingsPanel::writeToUs);
    linkRow->addWidget(write);
    // Offered once no mail app took the address.
    copyAddress_ = textButton(tr("Copy Address"), linkFont, Palette::blush(), links);
    copyAddress_->setObjectName(QStringLiteral("copySupportAddress"));
    // An explicitly hidden child stays hidden when the page is shown, so the button waits for
    // writeToUs to show it.
    copyAddress_->hide();
    // footerCard_ is assigned further down; the handler reads the member at the click, when the
    // card exists. The new detail confirms the copy and leaves the card's warning state as it is.
    connect(copyAddress_, &QPushButton::clicked, this, [this] {
        QGuiApplication::clipboard()->setText(supportMailbox());
        footerCard_->setDetail(tr("Copied %1.").arg(supportMailbox()));
    });
    linkRow->addWidget(copyAddress_);
    footerCard_ = new SettingCard(versionText, tr("Questions or ideas? Write to us."),
                                  links, content);
    return footerCard_;
}

SettingsPanel::~SettingsPanel() = default;

// The services are copied into the returned function and again into each panel, so one factory can
// make several pages and a default filled in by one page doesn't reach the next.
SettingsFactory SettingsPanel::factory(Services services) {
    return [services](const PageContext& context, QWidget* parent) -> QWidget* {
        return new SettingsPanel(context, parent, services);
    };
}

// Shows opensAtLogin_ and error_ together, so both must be up to date before the call. An error
// replaces the usual detail and turns it pink; without one, the usual text and colour return.
void SettingsPanel::showLoginItem() {
    loginSwitch_->setChecked(opensAtLogin_);
    loginCard_->setDetail(error_.value_or(tr("Your notch is there every time you log in.")));
    loginCard_->setWarns(error_.has_value());
}

void SettingsPanel::setOpensAtLogin(bool on) {
    // A click has already flipped the switch by now. If turning it on throws while the item stays
    // disabled, isEnabled() gives false, the switch goes back to off and the card warns. A later
    // success clears the error.
    try {
        loginItem_.setEnabled(on);
        error_.reset();
    } catch (const std::exception&) {
        error_ = tr("Couldn't change this right now. Try again later.");
    }
    // The switch shows the real state, not the one asked for.
    opensAtLogin_ = loginItem_.isEnabled();
    showLoginItem();
}

// The clock is read at the press, not when the page was built, so a page left open for a while
// doesn't work from an old time.
void SettingsPanel::hideFor(Hide choice) { context_.state->hide(until(choice, clock_.now())); }

void SettingsPanel::chooseLanguage(AppLanguage language) {
    applyLanguage(language, settings_, services_.relaunch);
    // The click has already moved the selection, so it is set again from the settings. After a
    // failed restart it still shows the new language, since the choice was stored before the start
    // was tried.
    languages_->setSelection(static_cast<int>(AppLanguages::all().indexOf(AppLanguages::current(settings_))));
}

// For a mailto link the path is the bare mailbox, without the scheme or a query such as a subject.
// Another kind of link, such as a web page, is given whole, because its path alone would lead
// nowhere.
QString SettingsPanel::supportMailbox() const {
    const QUrl& address = services_.supportAddress;
    return address.scheme() == u"mailto" ? address.path() : address.toString();
}

void SettingsPanel::writeToUs() {
    // True means the system accepted the link, and the card stays as it was.
    if (services_.openUrl(services_.supportAddress))
        return;
    // Nothing on this computer handles mail links: the address, to copy instead.
    footerCard_->setDetail(tr("No mail app opened on this computer. Copy our address instead: %1").arg(supportMailbox()));
    footerCard_->setWarns(true);
    copyAddress_->show();
    // Comes last, because the longer detail and the extra button have to be in place before the
    // new height is measured.
    reveal(footerCard_);
}

void SettingsPanel::reveal(QWidget* part) {
    // The part just grew at the end of the column, below what shows: lay the column out now, so
    // the scroll area knows its new height, and bring the whole part into view.
    scroll_->widget()->layout()->activate();
    scroll_->setWidgetResizable(true); // fits the column to its new height and the scroll range to it
    // Scrolling earlier would use the old, shorter range and could stop before the end of the
    // part. The zero margins scroll no further than needed.
    scroll_->ensureWidgetVisible(part, 0, 0);
}

} // namespace vm
