/*
 * Shows the last sent photo, or a dashed frame when there is none, beside a text column with a
 * button that picks and sends a picture. State, send and timer signals all lead to refresh(),
 * which rereads everything and then lays the column out again. A click goes through choose(),
 * whose parentless dialog hands the chosen path straight to PhotoSend, so the page takes no part
 * in the send and learns of it only through signals. The free functions hold the parts that need
 * no page: the status line, the file filter, the start folder and the stored dialog size.
 */
#include "pages/photo/photo_page.h"

#include "model/constants.h"
#include "kit/control_colors.h"
#include "kit/focus_ring.h"
#include "kit/fonts.h"
#include "kit/notch_button.h"
#include "kit/photo_style.h"
#include "kit/shapes.h"
#include "kit/time_ago.h"
#include "pages/shared/character_pair.h"
#include "pages/shared/format.h"
#include "pages/shared/text.h"
#include "pages/shared/send_pages.h"
#include "state/app_state.h"
#include "state/photo_send.h"

#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QMimeDatabase>
#include <QPainter>
#include <QScreen>
#include <QStandardPaths>
#include <QTreeView>

#include <set>

namespace vm {
namespace {

constexpr double cardPadding = 16;
constexpr double columnSpacing = 3;
constexpr double buttonGap = 10;

// Writes the form that chooserSize() parses, for example "900x540"; the separator and the order of
// the numbers must stay the same in both.
void keepChooserSize(const Settings& settings, QSize size) {
    settings.setString(QString::fromLatin1(chooserSizeKey),
                       QStringLiteral("%1x%2").arg(size.width()).arg(size.height()));
}

} // namespace

// Accepts only two positive whole numbers around a single x: "900x540" gives 900 by 540, while
// "900", "900x540x2", "widextall" and "0x540" give none, and choose() then uses its default.
std::optional<QSize> chooserSize(const Settings& settings) {
    const QStringList parts = settings.string(QString::fromLatin1(chooserSizeKey)).value_or(QString()).split(u'x');
    if (parts.size() != 2)
        return std::nullopt;
    bool wide = false, tall = false;
    const QSize size(parts[0].toInt(&wide), parts[1].toInt(&tall));
    if (!wide || !tall || size.width() <= 0 || size.height() <= 0)
        return std::nullopt;
    return size;
}

QStringList picturePatterns() {
    // Every name the installed image plugins read, by their types' own patterns and by the
    // formats' names, in both cases: a camera's IMG_0001.JPG is as much a picture as a.jpg.
    std::set<QString> patterns;
    const QMimeDatabase mimes;
    for (const QByteArray& type : QImageReader::supportedMimeTypes())
        for (const QString& glob : mimes.mimeTypeForName(QString::fromLatin1(type)).globPatterns())
            patterns.insert(glob.toLower());
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns.insert(QStringLiteral("*.") + QString::fromLatin1(format).toLower());
    QStringList all;
    for (const QString& p : patterns)
        all << p << p.toUpper();
    return all;
}

// Qt reads the space-separated patterns inside the parentheses as the filter and the text before
// them as its name.
QString picturesFilter() {
    return QCoreApplication::translate("vm::PhotoPage", "Pictures") + QStringLiteral(" (") +
           picturePatterns().join(u' ') + u')';
}

QString picturesFolder() {
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // Qt can name a standard folder that does not exist on disk, so the path is checked before the
    // dialog is sent there.
    if (!pictures.isEmpty() && QDir(pictures).exists())
        return pictures;
    return QDir::homePath();
}

// The order of the tests is the priority: a failure hides a send in progress, and either one hides
// the age and delivery of the earlier photo. Only when neither holds does the record of the sent
// photo matter.
PhotoStatus photoStatus(bool failed, bool working, const std::optional<SentPhoto>& photo,
                        DeliveryStatus delivery, Date timelineDate) {
    if (failed)
        return {QCoreApplication::translate("vm::PhotoPage", "Couldn't send that photo. Try another ♡"), Palette::pink()};
    if (working)
        return {label(DeliveryStatus::sending), Palette::secondaryText()};
    if (!photo)
        return {QCoreApplication::translate("vm::PhotoPage", "Photo"), Palette::secondaryText()};
    QString time = timeAgo(photo->sentAt, timelineDate, true);
    // Indexing the first character needs a text that is not empty, hence the test.
    if (!time.isEmpty())
        time[0] = time[0].toUpper();
    return {time + QStringLiteral(" · ") + label(delivery),
            delivery == DeliveryStatus::delivered ? Palette::pink() : Palette::secondaryText()};
}

// --- EmptyPhotoFrame ---

EmptyPhotoFrame::EmptyPhotoFrame(QWidget* parent) : QAbstractButton(parent) {
    makeKeyboardButton(this, cardRadius);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QCoreApplication::translate("vm::PhotoPage", "Choose Photo…"));
}

void EmptyPhotoFrame::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    fillCard(p, r, Palette::card());
    QPen dash(Palette::tertiaryText(), 1);
    // Dash lengths count in pen widths, so with a pen of 1 this is 4 drawn and 3 left open.
    dash.setDashPattern({4, 3});
    p.setPen(dash);
    p.setBrush(Qt::NoBrush);
    // The half-unit inset keeps the whole 1-wide line inside the widget; centred on the edge, its
    // outer half would be clipped.
    p.drawPath(continuousRoundedRectInset(r, cardRadius, 0.5));
    // The two characters side by side, each 72 wide, overlapping a little, the pair at 0.9.
    const CharacterPair pair{QStringLiteral("pip-love"), QStringLiteral("bun-happy"), 72, 0.9};
    // Two pictures of 72 overlapping by 6 make a pair 138 wide, so in a frame 240 wide it starts
    // at 120 - 69 = 51.
    const QSizeF size = pair.size();
    pair.draw(p, r.center() - QPointF(size.width(), size.height()) / 2);
}

// --- PhotoPage ---

PhotoPage::PhotoPage(PageContext context, QWidget* parent) : NotchPage(std::move(context), parent) {
    // The parameter `context` has been moved from by now and hides the accessor of the same name,
    // which is why the lines below spell out this->context().
    setObjectName(QStringLiteral("photoPage"));
    // A host without a shared send (a preview) gets one of the page's own.
    send_ = this->context().photoSend ? this->context().photoSend : new PhotoSend(state(), this);

    empty_ = new EmptyPhotoFrame(this);
    connect(empty_, &QAbstractButton::clicked, this, &PhotoPage::choose);
    photo_ = new TreatedPhoto(ControlColors::palette(), this);
    photo_->setCornerRadius(cardRadius);

    status_ = sendpages::plainLabel(notchFont(11, QFont::Medium), Palette::secondaryText(), this);
    status_->setObjectName(QStringLiteral("photoStatus"));
    title_ = sendpages::plainLabel(notchFont(16, QFont::Bold, FontDesign::rounded), Qt::white, this);
    hint_ = sendpages::plainLabel(notchFont(12), Palette::secondaryText(), this);
    hint_->setWordWrap(true);
    button_ = new NotchButton(QString(), true, ControlColors::palette(), this);
    makeKeyboardButton(button_, button_->sizeHint().height() / 2.0);
    connect(button_, &QAbstractButton::clicked, this, &PhotoPage::choose);

    // Must exist before the first refresh(), which reads its date; its ticks keep the age in the
    // status line moving when nothing else changes.
    timeline_ = new sendpages::PeriodicDate(clock(), 60, this);
    connect(timeline_, &sendpages::PeriodicDate::ticked, this, &PhotoPage::refresh);
    connect(send_, &PhotoSend::workingChanged, this, &PhotoPage::refresh);
    connect(send_, &PhotoSend::failedChanged, this, &PhotoPage::refresh);
    AppState* s = &state();
    // refresh() rebuilds the whole page from the current state, so one slot can serve all these
    // signals whatever changed.
    for (auto signal : {&AppState::myPhotoChanged, &AppState::myOutboxChanged, &AppState::partnerOutboxChanged,
                        &AppState::savedOutboxChanged})
        connect(s, signal, this, &PhotoPage::refresh);
    refresh();
}

// The dialog stays: a picture picked after this page is gone is still sent.
PhotoPage::~PhotoPage() = default;

// A QPointer backs this, so it turns null by itself once the closed dialog has been deleted.
QFileDialog* PhotoPage::dialog() const { return dialog_; }

// Tests the image itself, while the status line is built from the photo record in the outbox. The
// two are separate sources, so a change to one does not imply the other.
bool PhotoPage::showsPhoto() const { return !state().myPhoto().isNull(); }

void PhotoPage::choose() {
    // A closed dialog can still exist until its deferred deletion runs, so being visible is what
    // counts; a hidden one is simply replaced by a new dialog below.
    if (dialog_ && dialog_->isVisible()) {
        dialog_->raise();
        dialog_->activateWindow();
        return;
    }
    // No parent: the page (and the whole notch) may be destroyed while the dialog is open.
    auto* dialog = new QFileDialog(nullptr, tr("Choose a photo for your love"));
    // With no parent to delete it, the dialog has to delete itself when it closes.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // One filter for every kind of picture, chosen from the start, in the user's Pictures folder.
    dialog->setOption(QFileDialog::HideNameFilterDetails);
    dialog->setNameFilter(picturesFilter());
    // The selection is matched against the filters just set, so both calls need the same string.
    dialog->selectNameFilter(picturesFilter());
    dialog->setDirectory(picturesFolder());
    // The size the person last gave it, else one that shows the folders beside all four columns;
    // never larger than the screen.
    const Settings settings = state().store().defaults();
    QSize size = chooserSize(settings).value_or(chooserDefaultSize);
    // Each side is limited on its own: 900 by 540 on a screen with 800 by 600 available becomes
    // 800 by 540.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size());
    dialog->resize(size);
    // Runs for a cancelled dialog as well as an accepted one. The settings are captured by value
    // and the dialog is the context object, so nothing here reaches back to a page that may be
    // gone.
    connect(dialog, &QDialog::finished, dialog, [dialog, settings] { keepChooserSize(settings, dialog->size()); });
    // Its detail columns start as wide as sample texts, which cuts real sizes and types
    // ("705…KiB", "JPE…age"), more so in French and German: each folder, once listed, widens
    // them to what they show (never narrower than the person made them).
    auto* view = dialog->findChild<QTreeView*>();
    // Both are inner parts of Qt's own dialog and may be null, as when the platform supplies a
    // native one; the columns are then left alone.
    auto* files = dialog->findChild<QFileSystemModel*>();
    if (view && files)
        connect(files, &QFileSystemModel::directoryLoaded, view, [view] {
            QHeaderView* header = view->header();
            // QTreeView makes sizeHintForColumn() protected, while the base class has it public,
            // so the call goes through a base pointer.
            const QAbstractItemView* cells = view;
            // Starts after column 0, the file name. Taking the largest of three widths means a
            // column only grows: at 80 with cells needing 120 it becomes 120, and a later folder
            // needing 90 leaves it at 120.
            for (int column = 1; column < header->count(); ++column)
                header->resizeSection(column, std::max({header->sectionSize(column), cells->sizeHintForColumn(column),
                                                        header->sectionSizeHint(column)}));
        });
    // The send outlives the page; the connection dies with the dialog or the send.
    PhotoSend* send = send_;
    // The send object is the receiver and the only thing captured, so the slot never touches the
    // page.
    connect(dialog, &QFileDialog::fileSelected, send, [send](const QString& path) {
        if (!path.isEmpty())
            send->send(path);
    });
    dialog_ = dialog;
    // open() returns at once instead of running a nested event loop as exec() would, so the page
    // can be destroyed while the dialog is up without a call of its own still on the stack.
    dialog->open();
    dialog->raise();
    dialog->activateWindow();
}

// Safe to repeat at any time, since it sets every text, colour and visibility anew. The frame and
// the photo share one place, and exactly one of them is made visible.
void PhotoPage::refresh() {
    const bool hasPhoto = showsPhoto();
    const QString partner = partnerName(state());
    const PhotoStatus status = photoStatus(send_->failed(), send_->isWorking(), state().myOutbox().photo,
                                           state().photoStatus(), timeline_->date());
    status_->setText(status.text);
    sendpages::setLabelColor(status_, status.color);
    title_->setText(hasPhoto ? tr("Last sent to %1").arg(partner) : tr("Send %1 a photo").arg(partner));
    hint_->setText(hasPhoto ? tr("Shows on their Home until you send a new one ♡")
                            : tr("It shows up on their Home the next time they open their notch ♡"));
    button_->setText(hasPhoto ? tr("Send New Photo…") : tr("Choose Photo…"));
    button_->setProminent(!hasPhoto);
    button_->setEnabled(!send_->isWorking());
    empty_->setVisible(!hasPhoto);
    photo_->setVisible(hasPhoto);
    if (hasPhoto)
        photo_->setImage(state().myPhoto());
    // Comes last because the new texts can change the label heights, the wrapping of the hint and
    // the width of the button.
    layoutContent();
}

void PhotoPage::resizeEvent(QResizeEvent*) { layoutContent(); }

void PhotoPage::layoutContent() {
    const QRect preview(0, (height() - int(previewSide)) / 2, int(previewSide), int(previewSide));
    empty_->setGeometry(preview);
    photo_->setGeometry(preview);
    const QRectF card(previewSide + spacing, 0, width() - previewSide - spacing, height());
    const double inner = card.width() - 2 * cardPadding;
    const int statusH = status_->sizeHint().height();
    const int titleH = title_->sizeHint().height();
    // Measured at the same whole-number width the label gets below; a different width could wrap
    // to another number of lines and cut the text.
    const int hintH = hint_->heightForWidth(int(inner));
    const QSize buttonSize = button_->sizeHint();
    const double total = statusH + columnSpacing + titleH + columnSpacing + hintH + columnSpacing + buttonGap +
                         buttonSize.height();
    // Centres the column in the card. With heights 14, 20, 30 and 32 the total is 115, so in a
    // height of 240 it starts at 62.5, the title follows at 79.5, the hint at 102.5 and the button
    // at 145.5, ending at 177.5. Fractions stay in y and are dropped only when a geometry is set.
    double y = card.top() + (card.height() - total) / 2;
    const int x = int(card.left() + cardPadding);
    status_->setGeometry(x, int(y), int(inner), statusH);
    y += statusH + columnSpacing;
    title_->setGeometry(x, int(y), int(inner), titleH);
    y += titleH + columnSpacing;
    hint_->setGeometry(x, int(y), int(inner), hintH);
    y += hintH + columnSpacing + buttonGap;
    button_->setGeometry(x, int(y), buttonSize.width(), buttonSize.height());
}

void PhotoPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Covers only the text column, with the same rectangle as `card` in layoutContent(); change
    // both together. The square at the left is painted by the child widgets.
    fillCard(p, QRectF(previewSide + spacing, 0, width() - previewSide - spacing, height()), Palette::card());
}

} // namespace vm
