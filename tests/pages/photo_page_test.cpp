// The Photo page and the photo send beside the couple state: the send outlives the page that
// started it (and the file dialog outlives the page too), a picture that can't be used ends in
// the page's message and changes nothing, and the status line follows the photo's delivery.

#include "model/constants.h"
#include "kit/notch_button.h"
#include "pages/photo/photo_page.h"
#include "pages/support/send_couple.h"
#include "platform/cloud_database.h"
#include "platform/translations.h"
#include "state/photo_send.h"
#include "testing/mailbox/memory_mailbox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QScreen>
#include <QLabel>
#include <QTreeView>
#include <QSignalSpy>
#include <QTest>

#include <optional>

namespace vm::test {
namespace {

const QString failure = QStringLiteral("Couldn't send that photo. Try another ♡");

class PhotoPageTest : public ::testing::Test {
protected:
    ~PhotoPageTest() override {
        if (movedConfig_)
            qputenv("XDG_CONFIG_HOME", *movedConfig_);
    }
    // The user's Pictures folder, named `name` (not made yet), in a configuration folder of the
    // test's own; the configuration goes back when the test ends.
    QString usePicturesFolder(const QString& name) {
        movedConfig_ = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
        const QString pictures = config_.filePath(name);
        QFile dirs(config_.filePath(QStringLiteral("user-dirs.dirs")));
        EXPECT_TRUE(dirs.open(QIODevice::WriteOnly));
        dirs.write("XDG_PICTURES_DIR=\"" + pictures.toUtf8() + "\"\n");
        return pictures;
    }
    std::unique_ptr<PhotoPage> openPage() { return std::make_unique<PhotoPage>(couple.context()); }
    // Picks `path` in the page's dialog, as the user would.
    static void pick(PhotoPage& page, const QString& path) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // closed dialogs go
        page.choose();
        QFileDialog* dialog = page.dialog();
        ASSERT_TRUE(dialog);
        dialog->selectFile(path);
        static_cast<QDialog*>(dialog)->accept(); // what OK does
    }

    SendCouple couple;
    QTemporaryDir files;
    QTemporaryDir config_;
    std::optional<QByteArray> movedConfig_;
};

TEST_F(PhotoPageTest, ASendOutlivesItsPageAndAReopenedPageShowsIt) {
    couple.mySide.mailbox.setDelay(MemoryMailbox::Op::putPhoto, 5);
    const QString path = writePicture(files, QStringLiteral("sunset.png"), QSize(900, 600), Qt::darkYellow);
    auto page = openPage();
    EXPECT_EQ(page->statusLabel()->text(), QStringLiteral("Photo"));
    EXPECT_EQ(page->titleLabel()->text(), QStringLiteral("Send ben a photo"));
    EXPECT_EQ(page->button()->text(), QStringLiteral("Choose Photo…"));
    EXPECT_TRUE(page->button()->isProminent());

    page->choose();
    QPointer<QFileDialog> dialog = page->dialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->parent(), nullptr);
    // The notch closes while the dialog is open: the page goes, the dialog stays.
    page.reset();
    ASSERT_TRUE(dialog);
    dialog->selectFile(path);
    static_cast<QDialog*>(dialog)->accept(); // what OK does
    EXPECT_TRUE(couple.photoSend->isWorking());

    // Reopened mid-send: "Sending…" and no button to start another.
    couple.advance(1);
    page = openPage();
    EXPECT_EQ(page->statusLabel()->text(), QStringLiteral("Sending…"));
    EXPECT_FALSE(page->button()->isEnabled());
    // And gone again before the upload ends: the send is not cancelled.
    page.reset();
    couple.advance(5);
    EXPECT_FALSE(couple.photoSend->isWorking());
    EXPECT_FALSE(couple.photoSend->failed());
    ASSERT_TRUE(couple.me->myOutbox().photo.has_value());
    EXPECT_EQ(couple.me->myPhoto().size(), QSize(512, 512));

    page = openPage();
    EXPECT_TRUE(page->showsPhoto());
    EXPECT_EQ(page->titleLabel()->text(), QStringLiteral("Last sent to ben"));
    EXPECT_EQ(page->hintLabel()->text(), QStringLiteral("Shows on their Home until you send a new one ♡"));
    EXPECT_EQ(page->button()->text(), QStringLiteral("Send New Photo…"));
    EXPECT_FALSE(page->button()->isProminent());
    EXPECT_TRUE(page->statusLabel()->text().startsWith(QStringLiteral("Now · ")));

    couple.roundTrip();
    EXPECT_EQ(couple.me->photoStatus(), DeliveryStatus::delivered);
    EXPECT_EQ(page->statusLabel()->text(), QStringLiteral("Now · Delivered ♡"));
    EXPECT_EQ(page->statusLabel()->palette().color(QPalette::WindowText), Palette::pink());
    // The line is redrawn every 60 s from when the page was made: 90 s later it reads 1m.
    couple.advance(90);
    EXPECT_EQ(page->statusLabel()->text(), QStringLiteral("1m ago · Delivered ♡"));
}

TEST_F(PhotoPageTest, APictureThatCannotBeUsedShowsTheMessageAndChangesNothing) {
    // A first photo, sent and kept.
    const QString good = writePicture(files, QStringLiteral("good.png"), QSize(64, 64), Qt::red);
    auto page = openPage();
    pick(*page, good);
    couple.advance(1);
    ASSERT_TRUE(couple.me->myOutbox().photo.has_value());
    const SentPhoto kept = *couple.me->myOutbox().photo;
    const QImage keptImage = couple.me->myPhoto();

    const QString text = files.filePath(QStringLiteral("notes.jpg"));
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a picture at all");
    }
    // A picture that claims 100000 × 100000 pixels: more than the decoder may allocate.
    const QString huge = files.filePath(QStringLiteral("huge.png"));
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromHex("89504e470d0a1a0a0000000d49484452000186a0000186a0080200000027309c9f"));
    }
    struct Case {
        const char* name;
        QString path;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"not a picture", text, [] {}},
        {"too large to decode", huge, [] {}},
        {"the upload fails", good,
         [&] {
             couple.mySide.mailbox.failNext(MemoryMailbox::Op::putPhoto,
                                            CloudError(CloudError::networkFailure, QStringLiteral("offline")));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        pick(*page, c.path);
        couple.advance(1);
        EXPECT_TRUE(couple.photoSend->failed());
        EXPECT_FALSE(couple.photoSend->isWorking());
        EXPECT_EQ(page->statusLabel()->text(), failure);
        EXPECT_EQ(page->statusLabel()->palette().color(QPalette::WindowText), Palette::pink());
        EXPECT_EQ(couple.me->myOutbox().photo, kept);
        EXPECT_EQ(couple.me->myPhoto(), keptImage);
        EXPECT_EQ(page->titleLabel()->text(), QStringLiteral("Last sent to ben"));
        EXPECT_TRUE(page->button()->isEnabled());
    }
    // Cancelling the dialog keeps the message; the next pick clears it.
    page->choose();
    page->dialog()->reject();
    EXPECT_TRUE(couple.photoSend->failed());
    pick(*page, good);
    EXPECT_FALSE(couple.photoSend->failed());
    EXPECT_EQ(page->statusLabel()->text(), QStringLiteral("Sending…"));
    couple.advance(1);
    EXPECT_FALSE(couple.photoSend->failed());
    EXPECT_NE(couple.me->myOutbox().photo, kept);
}

TEST(PhotoSendState, WorkingLastsWhileAnySendRunsAndTheLastToEndDecides) {
    SendCouple couple;
    QTemporaryDir files;
    couple.mySide.mailbox.setDelay(MemoryMailbox::Op::putPhoto, 3);
    PhotoSend& send = *couple.photoSend;
    QSignalSpy working(&send, &PhotoSend::workingChanged);
    send.send(writePicture(files, QStringLiteral("a.png"), QSize(40, 40), Qt::blue));
    couple.advance(1);
    send.send(files.filePath(QStringLiteral("missing.png")));
    couple.advance(0.5);
    // The second (unreadable) pick has failed, but the first is still on its way.
    EXPECT_TRUE(send.failed());
    EXPECT_TRUE(send.isWorking());
    couple.advance(3);
    EXPECT_FALSE(send.isWorking());
    EXPECT_FALSE(send.failed()); // the first ended last, and it went out
    EXPECT_EQ(working.count(), 2);
    EXPECT_TRUE(couple.me->myOutbox().photo.has_value());
}

// The chooser opens on one filter, chosen from the start, that holds every kind of picture the
// image plugins read (in either case of the name), in the user's Pictures folder (else home), and
// lists the pictures there and nothing else.
TEST_F(PhotoPageTest, TheChooserShowsEveryPictureInThePicturesFolder) {
    const QString pictures = usePicturesFolder(QStringLiteral("Fotos"));

    auto page = openPage();
    EXPECT_EQ(picturesFolder(), QDir::homePath()); // no such folder yet
    ASSERT_TRUE(QDir().mkpath(pictures));
    const QStringList shown{QStringLiteral("beach.webp"), QStringLiteral("IMG_0001.JPG"), QStringLiteral("scan.tiff"),
                            QStringLiteral("cat.png")};
    for (const QString& name : shown + QStringList{QStringLiteral("notes.txt")}) {
        QFile f(QDir(pictures).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }

    page->choose();
    QFileDialog* dialog = page->dialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->directory().absolutePath(), pictures);
    ASSERT_EQ(dialog->nameFilters().size(), 1);
    // (The dialog hides the patterns from the name it shows, and from the selected one.)
    EXPECT_EQ(dialog->selectedNameFilter(), QStringLiteral("Pictures"));
    EXPECT_TRUE(dialog->nameFilters().first().startsWith(QStringLiteral("Pictures (")));
    for (const char* pattern : {"*.jpg", "*.JPG", "*.jpeg", "*.png", "*.webp", "*.tif", "*.tiff", "*.bmp", "*.gif"})
        EXPECT_TRUE(dialog->nameFilters().first().contains(QLatin1String(pattern) + u' ') ||
                    dialog->nameFilters().first().contains(QLatin1String(pattern) + u')'))
            << pattern << " in " << dialog->nameFilters().first().toStdString();

    // What the dialog lists in that folder.
    auto* model = dialog->findChild<QFileSystemModel*>();
    ASSERT_TRUE(model);
    QStringList listed;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        listed.clear();
        const QModelIndex folder = model->index(pictures);
        for (int row = 0; row < model->rowCount(folder); ++row)
            listed << model->index(row, 0, folder).data().toString();
        listed.sort();
        return listed.size() >= shown.size();
    }, 5000));
    QStringList expected = shown;
    expected.sort();
    EXPECT_EQ(listed, expected);
    dialog->reject();
}

// The chooser opens at a size that shows its folders beside every column of its detail view,
// each as wide as what it shows (sizes, types and dates) in every language, and opens next time
// at the size the person gave it.
TEST_F(PhotoPageTest, TheChooserShowsItsColumnsWholeAndKeepsTheSizeItWasGiven) {
    const QString pictures = usePicturesFolder(QStringLiteral("Pictures"));
    ASSERT_TRUE(QDir().mkpath(pictures));
    const std::pair<const char*, qint64> shown[] = {
        {"sunset on the beach at saint-malo.jpg", 722534}, {"IMG_0001.JPEG", 3400000}, {"cat.png", 12000},
        {"scan.tiff", 48000000}};
    for (const auto& [name, bytes] : shown) {
        QFile f(QDir(pictures).filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(bytes));
    }

    auto page = openPage();
    for (const QLocale& locale : {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::French, QLocale::France),
                                  QLocale(QLocale::German, QLocale::Germany)}) {
        SCOPED_TRACE(locale.name().toStdString());
        QLocale::setDefault(locale);
        installTranslations(locale);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        page->choose();
        QFileDialog* dialog = page->dialog();
        ASSERT_TRUE(dialog);
        // (The test's screen is smaller than the default size: the dialog fits the screen.)
        EXPECT_EQ(dialog->size(), chooserDefaultSize.boundedTo(dialog->screen()->availableGeometry().size()));
        EXPECT_GT(dialog->width(), 621);
        auto* view = dialog->findChild<QTreeView*>();
        auto* model = dialog->findChild<QFileSystemModel*>();
        ASSERT_TRUE(view && model);
        QHeaderView* header = view->header();
        // Every picture listed, with its size and type.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            const QModelIndex folder = model->index(pictures);
            if (model->rowCount(folder) < 4)
                return false;
            for (int row = 0; row < 4; ++row)
                if (model->index(row, 2, folder).data().toString().isEmpty())
                    return false;
            return true;
        }, 5000));
        ASSERT_EQ(dialog->viewMode(), QFileDialog::Detail);
        const QModelIndex folder = model->index(pictures);
        for (int row = 0; row < 4; ++row)
            for (int column = 1; column < header->count(); ++column) {
                const QModelIndex cell = model->index(row, column, folder);
                EXPECT_LE(view->sizeHintForIndex(cell).width(), header->sectionSize(column))
                    << cell.data().toString().toStdString();
            }
        int total = 0;
        for (int column = 0; column < header->count(); ++column)
            total += header->sectionSize(column);
        EXPECT_LE(total, view->viewport()->width());
        dialog->reject();
    }
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    installTranslations(QLocale(QLocale::English, QLocale::UnitedStates));

    // The person gives it another size; closed and opened again, from a new page, it keeps it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    page->choose();
    page->dialog()->resize(760, 580);
    page->dialog()->reject();
    EXPECT_EQ(couple.me->store().defaults().string(QString::fromLatin1(chooserSizeKey)), QStringLiteral("760x580"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    page = openPage();
    page->choose();
    EXPECT_EQ(page->dialog()->size(), QSize(760, 580));
    page->dialog()->reject();
}

} // namespace
} // namespace vm::test
