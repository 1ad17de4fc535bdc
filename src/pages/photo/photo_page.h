#pragma once

// The Photo page: the photo last sent (or an empty frame inviting a first one), its delivery
// and age, and a button that picks a picture with the desktop's file dialog and sends it.
// The send itself lives in PhotoSend beside the couple state: the notch closes (and this page
// goes) as soon as the pointer moves over to the dialog.

#include "notch/page.h"
#include "model/whisper.h"
#include "platform/settings.h"

#include <QAbstractButton>
#include <QPointer>
#include <QSize>

#include <optional>

class QFileDialog;
class QLabel;

namespace vm {

class NotchButton;
class PhotoSend;
class TreatedPhoto;
namespace sendpages {
class PeriodicDate;
}

// The status line's text and colour, from the send's state, my photo and its delivery.
struct PhotoStatus {
    QString text;
    QColor color;
};
PhotoStatus photoStatus(bool failed, bool working, const std::optional<SentPhoto>& photo,
                        DeliveryStatus delivery, Date timelineDate);

// The dashed frame shown before any photo was sent; a click on it picks a picture.
class EmptyPhotoFrame : public QAbstractButton {
    Q_OBJECT

public:
    explicit EmptyPhotoFrame(QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;
};

// What the photo chooser offers: one filter of every file name pattern the installed image
// plugins read, and the folder it starts in (the user's Pictures folder, else home).
QStringList picturePatterns();
// The chooser's size: the one the person last gave it, kept in the settings under this key, else
// one wide enough for its folders and every column of its detail view.
inline constexpr const char* chooserSizeKey = "photoChooserSize";
inline constexpr QSize chooserDefaultSize{900, 540};
std::optional<QSize> chooserSize(const Settings& settings);
QString picturesFilter();
QString picturesFolder();

class PhotoPage : public NotchPage {
    Q_OBJECT

public:
    explicit PhotoPage(PageContext context, QWidget* parent = nullptr);
    ~PhotoPage() override;

    static constexpr double previewSide = 240;
    static constexpr double spacing = 10;

    // Opens the file dialog for one picture (or brings the open one to the front).
    void choose();
    // The open dialog, if any; it belongs to no page and survives this one.
    QFileDialog* dialog() const;
    PhotoSend& photoSend() const { return *send_; }

    QLabel* statusLabel() const { return status_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* hintLabel() const { return hint_; }
    NotchButton* button() const { return button_; }
    bool showsPhoto() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void refresh();
    void layoutContent();

    PhotoSend* send_;
    QPointer<QFileDialog> dialog_;
    EmptyPhotoFrame* empty_;
    TreatedPhoto* photo_;
    QLabel* status_;
    QLabel* title_;
    QLabel* hint_;
    NotchButton* button_;
    sendpages::PeriodicDate* timeline_;
};

} // namespace vm
