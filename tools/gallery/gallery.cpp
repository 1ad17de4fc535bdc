// Renders the notch toolkit into PNG sheets, so a person can check how it draws:
//   velmarin-gallery OUTDIR [prefix] [en|fr|de]
#include "kit/animation.h"
#include "kit/fonts.h"
#include "kit/heartbeat.h"
#include "kit/notch_button.h"
#include "kit/notch_hint.h"
#include "kit/photo_style.h"
#include "kit/shapes.h"
#include "kit/small_segmented.h"
#include "kit/symbols.h"
#include "kit/tickers.h"
#include "model/calendar.h"
#include "platform/translations.h"
#include "gallery.h"
#include "testing/platform/virtual_clock.h"

#include <QApplication>
#include <QDir>
#include <QFontMetricsF>
#include <QLayout>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThreadPool>

#include <cmath>
#include <cstdio>
#include <functional>

#include <map>
#include <string>

using namespace vm;

namespace {

// Collects draw functions in a map sorted by name and turns them into PNG files. Registration
// happens in static constructors, before main() runs; main() then sets up the locale and
// translations for each language and calls the sheets that match. A sheet paints through save() or
// saveWidget(), which take the folder and language from the variables here and note a failed write
// for the exit code. Sheets with animated widgets give them the ticker on the virtual clock and
// call settle() before saving, so pictures don't depend on real time.
QString outDir;
QString currentLanguage = QStringLiteral("en");
// Set by save() and saveWidget() and not cleared again, so one unwritable picture makes main()
// return 1 while the remaining sheets are still drawn.
bool failed = false;

// Stands still until settle() moves it on. It isn't reset between sheets: each settle() adds
// another 2 s to the same running time.
VirtualClock galleryClock;
// Built on the first call, which comes from a sheet or from settle(), not during static
// initialisation when there is no QApplication yet.
FrameTicker& galleryTicker() {
    static FrameTicker ticker(galleryClock);
    return ticker;
}

struct Registered {
    void (*draw)();
    // False: the sheet is drawn in the English pass only. True: it is drawn once in each language
    // of the run.
    bool speaks;
};

// A function-local static, because Sheet constructors in other source files call this during
// static initialisation, whose order between files isn't fixed; a plain global map might not exist
// yet. The map's sorting gives main() its name order.
std::map<std::string, Registered>& sheets() {
    static std::map<std::string, Registered> all;
    return all;
}

// A picture's file: French and German ones get the language before the scale
// ("x@2x" -> "x-fr@2x", "x-2x" -> "x-fr-2x"), so the English names stay as they were.
QString pathOf(const QString& name) {
    QString file = name;
    if (currentLanguage != u"en") {
        // Finds a scale at the very end of the name, with @ or - before it. In French
        // "notch-closed-heart@2x" matches at index 18 and becomes "notch-closed-heart-fr@2x"; a
        // name without a scale, such as "motion", gets the language at its end.
        static const QRegularExpression scale(QStringLiteral("(@|-)[0-9.]+x$"));
        const auto match = scale.match(file);
        file.insert(match.hasMatch() ? match.capturedStart() : file.size(), u'-' + currentLanguage);
    }
    return outDir + u'/' + file + QStringLiteral(".png");
}

// Pins the country along with the language, so formats that differ by region stay fixed. A code
// other than fr or de gets US English.
QLocale localeOf(const QString& language) {
    if (language == u"fr")
        return QLocale(QLocale::French, QLocale::France);
    if (language == u"de")
        return QLocale(QLocale::German, QLocale::Germany);
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

} // namespace

namespace gallery {

// Work a view handed off the main thread (kept photos decoded, a picked picture converted) ends,
// and its result reaches the view, before a picture is taken.
static void finishOffThreadWork() {
    // The order matters: workers may post their results to this thread, so the pool has to be
    // empty before the posted events are delivered. The other way round, a result posted by a late
    // worker would miss the picture.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
}

// Runs before main(), so it only stores the function and must not call it: no QApplication exists
// yet. Registering a name twice keeps the later entry.
Sheet::Sheet(const char* name, void (*draw)(), bool speaks) { sheets()[name] = {draw, speaks}; }

QString language() { return currentLanguage; }

// Fills in the card colour; the scale comes from the header's default, 2.0.
void save(const QString& name, QSize logical, const std::function<void(QPainter&)>& draw) {
    save(name, logical, draw, Palette::card());
}

// Takes the widget at its present size, so the caller has to size it first. Polishing and
// activating the layout by hand stand in for what showing the widget would do, and come before
// settle() so that animations start from the final geometry.
void saveWidget(const QString& name, QWidget* widget, double scale, QColor background) {
    widget->ensurePolished();
    if (widget->layout())
        widget->layout()->activate();
    settle();
    // The image has size × scale real pixels, but the device pixel ratio keeps painting in logical
    // units: a 580×240 widget at scale 2 gives 1160×480 pixels and still paints from 0 to 580.
    QImage img(widget->size() * scale, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(scale);
    img.fill(background);
    // DrawChildren without DrawWindowBackground, so the widget's window background doesn't cover
    // the fill above.
    widget->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    const QString path = pathOf(name);
    if (!img.save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        failed = true;
    } else {
        std::printf("%s\n", qPrintable(path));
    }
}

// Waits for background work but doesn't advance the clock, so a sheet with animated widgets calls
// settle() itself beforehand. The draw callback runs before this returns, which lets callers
// capture their locals by reference.
void save(const QString& name, QSize logical, const std::function<void(QPainter&)>& draw,
          QColor background, double scale) {
    finishOffThreadWork();
    QImage img(logical * scale, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(scale);
    img.fill(background);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    draw(p);
    p.end();
    const QString path = pathOf(name);
    if (!img.save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        failed = true;
    } else {
        std::printf("%s\n", qPrintable(path));
    }
}

// The point is the left end of the text's baseline. Font and pen stay changed afterwards, so
// callers set their own again before drawing more text or lines.
void caption(QPainter& p, QPointF at, const QString& text) {
    p.setFont(notchFont(10, QFont::Normal));
    p.setPen(Palette::secondaryText());
    p.drawText(at, text);
}

// A photograph-like test picture: sky, sun, two mountain ranges, a lake with a reflection, pines
// and grain, so treatments show on real-looking tones, highlights and shadows.
QImage landscape(QSize size) {
    // Not premultiplied, so the grain loop at the end can read and write plain colour values in
    // the scan lines.
    QImage img(size, QImage::Format_ARGB32);
    const double w = size.width(), h = size.height();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, h * 0.62);
    sky.setColorAt(0, QColor(38, 70, 140));
    sky.setColorAt(0.55, QColor(120, 150, 205));
    sky.setColorAt(1, QColor(250, 196, 150));
    // This opaque fill also initialises the image, whose pixels start undefined. The gradient ends
    // at 0.62 of the height and its last colour carries on below.
    p.fillRect(img.rect(), sky);
    // The glow shares its centre with the sun's disc. Its last stop is fully transparent and
    // extends past the radius, so filling the whole picture tints only the circle: in a 900×600
    // picture, radius 210 around (630, 252).
    QRadialGradient glow(QPointF(w * 0.7, h * 0.42), h * 0.35);
    glow.setColorAt(0, QColor(255, 240, 200, 230));
    glow.setColorAt(0.15, QColor(255, 220, 160, 160));
    glow.setColorAt(1, QColor(255, 200, 150, 0));
    p.fillRect(img.rect(), glow);
    p.setBrush(QColor(255, 248, 225));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(w * 0.7, h * 0.42), h * 0.05, h * 0.05);

    // Fills one mountain range: from the bottom left corner, along a ridge sampled every 2 pixels,
    // down to the bottom right. Two sines shape the ridge and the absolute sine adds smaller
    // peaks. Heights scale with the picture but the frequencies are per pixel, so a wider picture
    // shows more peaks, not broader ones.
    auto range = [&](double base, double amp, double f1, double f2, QColor top, QColor bottom) {
        QPainterPath m;
        m.moveTo(0, h);
        for (int x = 0; x <= w; x += 2) {
            const double y = base - amp * (0.6 * std::sin(x * f1) + 0.4 * std::sin(x * f2 + 1.3)) -
                             amp * 0.25 * std::abs(std::sin(x * f2 * 3.1));
            m.lineTo(x, y);
        }
        m.lineTo(w, h);
        m.closeSubpath();
        QLinearGradient g(0, base - amp, 0, h * 0.62);
        g.setColorAt(0, top);
        g.setColorAt(1, bottom);
        p.fillPath(m, g);
    };
    // Back to front: the far range, the nearer one over it, then the lake. At height 600 the far
    // ridge stays between y 195 and 384, and whatever dips below 372 is covered by the lake.
    range(h * 0.5, h * 0.14, 0.011, 0.023, QColor(110, 118, 160), QColor(150, 140, 165));
    range(h * 0.6, h * 0.1, 0.017, 0.031, QColor(46, 72, 70), QColor(30, 52, 48));

    // The lake mirrors the sky, darker, with a streak of sun.
    QLinearGradient lake(0, h * 0.62, 0, h);
    lake.setColorAt(0, QColor(200, 160, 140));
    lake.setColorAt(0.3, QColor(80, 100, 150));
    lake.setColorAt(1, QColor(20, 36, 70));
    p.fillRect(QRectF(0, h * 0.62, w, h * 0.38), lake);
    // Spans 0.66 to 0.74 of the width, so the streak is centred under the sun at 0.7.
    p.fillRect(QRectF(w * 0.66, h * 0.62, w * 0.08, h * 0.3), QColor(255, 235, 200, 70));

    // A fixed seed keeps the picture repeatable from run to run. Trees and grain share the
    // generator, so one more draw for a tree also shifts all the grain.
    QRandomGenerator rng(7);
    for (int i = 0; i < 26; ++i) {
        // At height 600 a pine's foot lands between y 360 and 390, on both sides of the waterline
        // at 372, and the pine is 36 to 84 tall.
        const double x = rng.bounded(w), base = h * (0.6 + rng.bounded(0.05)), th = h * (0.06 + rng.bounded(0.08));
        QPainterPath tree;
        tree.moveTo(x, base - th);
        tree.lineTo(x - th * 0.22, base);
        tree.lineTo(x + th * 0.22, base);
        tree.closeSubpath();
        p.fillPath(tree, QColor(18 + rng.bounded(14), 40 + rng.bounded(20), 32));
    }
    // The painter must let go of the image before its scan lines are edited directly.
    p.end();
    // Film grain.
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            // From -6 to 6, added equally to red, green and blue so the grain changes brightness
            // and not tint. Clamping matters at the ends: 3 with -6 becomes 0 instead of wrapping
            // round.
            const int n = static_cast<int>(rng.bounded(13)) - 6;
            const QRgb c = line[x];
            line[x] = qRgb(std::clamp(qRed(c) + n, 0, 255), std::clamp(qGreen(c) + n, 0, 255),
                           std::clamp(qBlue(c) + n, 0, 255));
        }
    }
    return img;
}

// Finishes handed-off work first, since a result that arrives may start an animation. Then the
// clock jumps 2 s and one tick lets the animations see the new time; ticking before the jump would
// show them the old one. Widgets on another ticker are not moved by this.
void settle() {
    finishOffThreadWork();
    galleryClock.advance(2.0);
    galleryTicker().tick();
}

} // namespace gallery

using namespace gallery;

namespace {

void photoSheet() {
    const QImage photo = landscape({900, 600});
    // The untreated picture, to compare the styles with. It is saved directly, so its path isn't
    // printed.
    photo.save(outDir + "/photo-source.png");
    save("photo-styles", {620, 420}, [&](QPainter& p) {
        int col = 0;
        for (PhotoStyle style : allPhotoStyles()) {
            // Columns start at 20, 220 and 420 and are 180 wide, so three styles fill the 620
            // width; a fourth would need a wider sheet.
            const double x = 20 + col * 200;
            caption(p, {x, 22}, title(style) + " — square frame, radius 16");
            paintTreatedPhoto(p, QRectF(x, 32, 180, 180), photo, 16, style);
            caption(p, {x, 240}, title(style) + " — wide frame, radius 12");
            paintTreatedPhoto(p, QRectF(x, 250, 180, 120), photo, 12, style);
            ++col;
        }
        caption(p, {20, 400}, "The wide photo is cropped at its sides in the square frame, never letter-boxed.");
    });
}

// A ticker on a clock of our own, so each picture shows its animations settled.


void hover(QWidget* w, QPointF at) {
    // No real pointer is there to move, so the event is made by hand. The point is in the widget's
    // own coordinates, and sendEvent() delivers it before returning.
    QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
}

void controlsSheet() {
    QWidget host;
    // Lets host.show() go through the usual showing steps without a window appearing. The host
    // also owns the rows and buttons created below and deletes them when the sheet ends.
    host.setAttribute(Qt::WA_DontShowOnScreen);
    QList<SmallSegmented*> rows;
    // Creates one row, appends it to rows for drawing, and returns it with the option to hover,
    // where -1 means none. The hover itself has to wait until the host is shown.
    auto add = [&](QList<SmallSegmented::Option> options, int selected, int hovered) {
        auto* s = new SmallSegmented(options, ControlColors::palette(), &host, &galleryTicker());
        s->setSelection(selected);
        s->resize(s->sizeHint());
        rows.append(s);
        return std::pair{s, hovered};
    };
    const QList<SmallSegmented::Option> styles{{"Soft", ""}, {"Mono", ""}, {"Original", ""}};
    const QList<SmallSegmented::Option> modes{{"In the notch", "heart.fill"}, {"Full screen", "photo"}};
    const QList<SmallSegmented::Option> kinds{{"Cat", "pawprint.fill"}, {"Dog", "pawprint.fill"}};
    // A braced list is evaluated left to right, so the rows are appended in this order. The notes
    // further down are matched to them by index and must follow the same order.
    std::vector<std::pair<SmallSegmented*, int>> items{add(styles, 0, -1), add(styles, 1, 2), add(modes, 0, 1),
                                                       add(kinds, 1, -1)};
    host.show();
    for (auto& [s, h] : items)
        if (h >= 0)
            hover(s, s->optionRect(h).center());
    // After the hovering, so the change it starts has finished before the rows are drawn.
    settle();

    auto* prominent = new NotchButton("Send photo", true, ControlColors::palette(), &host);
    auto* plain = new NotchButton("Choose…", false, ControlColors::palette(), &host);
    auto* pressedProminent = new NotchButton("Pressed", true, ControlColors::palette(), &host);
    auto* pressedPlain = new NotchButton("Pressed", false, ControlColors::palette(), &host);
    auto* disabledProminent = new NotchButton("Disabled", true, ControlColors::palette(), &host);
    auto* disabledPlain = new NotchButton("Disabled", false, ControlColors::palette(), &host);
    // Sets the pressed look directly; no click is simulated, and the button stays down until the
    // picture is taken.
    pressedProminent->setDown(true);
    pressedPlain->setDown(true);
    disabledProminent->setEnabled(false);
    disabledPlain->setEnabled(false);
    QList<NotchButton*> buttons{prominent, plain, pressedProminent, pressedPlain, disabledProminent, disabledPlain};
    for (auto* b : buttons)
        b->resize(b->sizeHint());

    save("controls", {580, 300}, [&](QPainter& p) {
        const QStringList notes{"photo style, Soft selected", "Mono selected, Original hovered",
                                "with symbols, Full screen hovered", "pet kind, Dog selected"};
        // The running top of each row: caption baseline at y + 8, control at y + 14, next row 52
        // lower. After four rows y is 224, which puts the buttons' caption at 232 and the buttons
        // at 240.
        double y = 16;
        for (int i = 0; i < rows.size(); ++i) {
            caption(p, {20, y + 8}, notes[i]);
            rows[i]->render(&p, QPoint(20, static_cast<int>(y) + 14), QRegion(), QWidget::DrawChildren);
            y += 52;
        }
        caption(p, {20, y + 8}, "buttons: prominent / plain, resting, pressed, disabled");
        double x = 20;
        for (auto* b : buttons) {
            b->render(&p, QPoint(static_cast<int>(x), static_cast<int>(y) + 16), QRegion(), QWidget::DrawChildren);
            x += b->width() + 8;
        }
    });
}

void hintSheet() {
    QWidget host;
    host.setAttribute(Qt::WA_DontShowOnScreen);
    host.resize(580, 240);
    host.setStyleSheet("background: transparent;");
    auto* layer = new HintLayer(&host, ControlColors::palette(), &galleryTicker());
    auto* left = new QWidget(&host);
    // This card touches the host's left edge and the other ends at 440 + 140 = 580, its right
    // edge, so a hint placed at either has to deal with the border.
    left->setGeometry(0, 40, 150, 90);
    auto* right = new QWidget(&host);
    right->setGeometry(440, 150, 140, 80);
    host.show();
    QObject sourceA, sourceB;
    layer->report(&sourceA, Hint{"Tap to send a photo ♡", left, true, true});
    settle();
    save("hint-leading-left-edge", {580, 240}, [&](QPainter& p) {
        // The two anchors are bare widgets that paint nothing, so their cards are painted here
        // from their geometry. The host is rendered afterwards and has a transparent background,
        // which leaves the cards visible under the hint.
        p.fillPath(continuousRoundedRect(QRectF(left->geometry()), 14), Palette::cardRaised());
        p.fillPath(continuousRoundedRect(QRectF(right->geometry()), 14), Palette::cardRaised());
        host.render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
        caption(p, {8, 232}, "leading hint under a card at the left edge: 4 pt margin");
    });
    // Withdraws the first source's hint before the second reports its own, so the second picture
    // starts without the first request.
    layer->report(&sourceA, std::nullopt);
    layer->report(&sourceB, Hint{"Whispers 💬 you haven't read", right, false, false});
    settle();
    save("hint-centred-right-edge", {580, 240}, [&](QPainter& p) {
        p.fillPath(continuousRoundedRect(QRectF(left->geometry()), 14), Palette::cardRaised());
        p.fillPath(continuousRoundedRect(QRectF(right->geometry()), 14), Palette::cardRaised());
        host.render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
        caption(p, {8, 232}, "centred hint over a card at the right edge: 4 pt margin");
    });
}

void symbolSheet() {
    const QStringList names = symbols::names();
    // Adding 3 before dividing rounds the row count up: 10 names give 13 / 4 = 3 rows and a height
    // of 40 + 102 = 142.
    save("symbols", {560, static_cast<int>(40 + 34 * ((names.size() + 3) / 4))}, [&](QPainter& p) {
        int i = 0;
        for (const QString& name : names) {
            // Remainder for the column, whole division for the row: the name at index 5 lands in
            // column 1, row 1, at x 152, y 64.
            const double x = 16 + (i % 4) * 136, y = 30 + (i / 4) * 34;
            symbols::draw(p, name, {x + 10, y}, 14, Palette::pink(), QFont::Medium);
            symbols::draw(p, name, {x + 36, y}, 16, Qt::white, QFont::Medium);
            caption(p, {x + 52, y + 4}, name);
            ++i;
        }
    });
    save("symbols-large", {640, 180}, [&](QPainter& p) {
        int i = 0;
        for (const QString& name : names) {
            // Ten to a row, with rows at y 40 and 120. The height is fixed here and doesn't follow
            // the number of names, so 180 holds two rows.
            symbols::draw(p, name, {30.0 + (i % 10) * 62, 40.0 + (i / 10) * 80}, 40, Qt::white, QFont::Medium);
            ++i;
        }
    }, Qt::black);
}

void typeSheet() {
    save("fonts-and-emoji", {620, 500}, [&](QPainter& p) {
        double y = 10;
        // Between calls y is the top of the next line. Adding the ascent turns it into the
        // baseline that drawText() expects; descent plus 8 then moves it below, so fonts of
        // different sizes don't overlap.
        auto line = [&](const QFont& f, const QString& text, QColor c = Qt::white) {
            const QFontMetricsF m(f);
            y += m.ascent();
            p.setFont(f);
            p.setPen(c);
            p.drawText(QPointF(20, y), text);
            y += m.descent() + 8;
        };
        line(notchFont(16, QFont::DemiBold), "Standard 16 semibold — maya ♥ theo");
        line(notchFont(13, QFont::Medium), "Standard 13 medium — Sent ♡  Delivered ♡  Sending…");
        line(notchFont(12, QFont::Normal), "Standard 12 — 💤 theo's computer is asleep · 20m ago");
        line(notchFont(11.5, QFont::Medium, FontDesign::rounded), "Rounded 11.5 medium — 🙈 hiding till 6:00 pm",
             withOpacity(Qt::white, 0.75));
        line(notchFont(12, QFont::DemiBold, FontDesign::rounded), "Rounded 12 semibold — Soft  Mono  Original");
        line(notchFont(10, QFont::DemiBold, FontDesign::rounded), "Rounded 10 semibold — Home Together Whispers");
        line(notchFont(24), "Emoji: ❤️ 😀 😍 🥰 😴 💤 🙈 ☀️ ☁️ ✨ 👍🏽 🐱 🐶");
        line(notchFont(13, QFont::Medium, FontDesign::rounded), "Rounded with emoji: 🌸 calm ☺️ happy ❤️ loved");

        y += 6;
        caption(p, {20, y}, "tabular digits (each row same width):");
        y += 24;
        const QFont big = notchFont(22, QFont::DemiBold, FontDesign::rounded);
        for (const QString& n : {QString("1 111 days"), QString("8 808 days"), QString("2 024 days")}) {
            p.setPen(Qt::white);
            drawTabularText(p, {20, y}, big, n);
            p.setPen(withOpacity(Qt::white, 0.3));
            // A faint upright line at the measured width of each row. If digits share one width,
            // the three lines stand exactly above each other, although one row is mostly ones and
            // another mostly eights.
            p.drawLine(QPointF(20 + tabularWidth(big, n), y - 20), QPointF(20 + tabularWidth(big, n), y + 4));
            p.setPen(Qt::white);
            y += 30;
        }
        caption(p, {20, y}, "fitting 'together since march' into 200, 150, 100 pt (shrink to 0.8, then elide):");
        y += 20;
        for (double w : {200.0, 150.0, 100.0}) {
            // The box shows the allowed width, the text uses the font and string that came back,
            // and the caption gives the scale, so shrinking and eliding can be told apart.
            const FittedText fit = fitText("together since march", notchFont(14, QFont::Medium), w, 0.8);
            p.setPen(withOpacity(Qt::white, 0.2));
            p.drawRect(QRectF(20, y - 15, w, 20));
            p.setFont(fit.font);
            p.setPen(Qt::white);
            p.drawText(QPointF(22, y), fit.text);
            caption(p, {240, y}, QString("scale %1").arg(fit.scale, 0, 'f', 2));
            y += 26;
        }
    });
}

void shapeSheet() {
    save("shapes", {520, 200}, [&](QPainter& p) {
        const QRectF a(20, 30, 140, 140), b(190, 30, 140, 140);
        // Same rectangle and radius twice: the circular shape goes first, so it shows only where
        // the continuous corner on top leaves it uncovered.
        p.fillPath(continuousRoundedRect(a, 36, 0), Palette::control());
        p.fillPath(continuousRoundedRect(a, 36), Palette::pink());
        caption(p, {20, 188}, "continuous (pink) over circular");
        p.fillPath(continuousRoundedRect(b, 24), Palette::cardRaised());
        p.setPen(QPen(withOpacity(Qt::white, 0.5), 0.5));
        // The inset is half the 0.5 pen width, so the whole stroke lies inside the card's edge
        // instead of straddling it.
        p.drawPath(continuousRoundedRectInset(b, 24, 0.25));
        caption(p, {190, 188}, "card with inner hairline");
        p.fillPath(capsule(QRectF(360, 40, 140, 26)), Palette::pink());
        p.fillPath(capsule(QRectF(360, 80, 60, 26)), Palette::control());
        p.fillPath(capsule(QRectF(440, 80, 26, 80)), Palette::cardRaised());
        caption(p, {360, 188}, "capsules");
    });
}

void motionSheet() {
    save("motion", {620, 330}, [&](QPainter& p) {
        // Heartbeat frames through one beat.
        caption(p, {20, 20}, "heartbeat, one frame every 0.1 s of the first 1.2 s");
        // Thirteen frames because both ends count: 0.0 to 1.2 s. The last cell ends at 588, within
        // the 620 width.
        for (int i = 0; i < 13; ++i) {
            const QRectF cell(20 + i * 44, 30, 40, 40);
            // Keeps what apply() does to the painter within one frame; without the restore the
            // changes would pile up from cell to cell.
            p.save();
            Heartbeat::apply(p, cell, i * 0.1);
            symbols::draw(p, "heart.fill", cell.center(), 20, Palette::pink());
            p.restore();
        }
        // Curves: the heartbeat's scale and the two notch springs.
        auto plot = [&](QRectF box, double duration, double lo, double hi, const std::function<double(double)>& f,
                        QColor c, const QString& label) {
            p.setPen(QPen(withOpacity(Qt::white, 0.15), 0.5));
            p.drawRect(box);
            QPainterPath path;
            // 301 samples, with lo at the bottom of the box and hi at the top. With lo -0.1 and hi
            // 1.2, a value of 1 in a 180-high box ending at y 280 lands at about 127.7. The first
            // sample moves the path's start there and the others draw lines.
            for (int i = 0; i <= 300; ++i) {
                const double t = duration * i / 300;
                const QPointF q(box.left() + box.width() * i / 300,
                                box.bottom() - box.height() * (f(t) - lo) / (hi - lo));
                i ? path.lineTo(q) : path.moveTo(q);
            }
            p.setPen(QPen(c, 1.5));
            p.drawPath(path);
            caption(p, {box.left(), box.bottom() + 16}, label);
        };
        plot({20, 100, 280, 180}, 5.2, 0.95, 1.22, Heartbeat::scale, Palette::pink(), "heartbeat scale, 5.2 s");
        const SpringMotion open{0, 0, 1, openSpring}, close{1, 0, 0, closeSpring};
        // Both springs are plotted in the same box, so the two calls need the same duration and
        // range to be comparable. The first has an empty label because the second's caption names
        // both.
        plot({320, 100, 280, 180}, 1.2, -0.1, 1.2, [&](double t) { return open.value(t); }, Palette::pink(),
             "");
        plot({320, 100, 280, 180}, 1.2, -0.1, 1.2, [&](double t) { return close.value(t); }, Palette::blush(),
             "open spring (pink) and close spring, 1.2 s");
    });
}

// The command line's prefix is matched against these names, not the PNG names: "notch-toolkit-m"
// draws the sheet that writes motion.png.
GALLERY_SHEET("notch-toolkit-photo", photoSheet);
GALLERY_SHEET("notch-toolkit-controls", controlsSheet);
GALLERY_SHEET("notch-toolkit-hint", hintSheet);
GALLERY_SHEET("notch-toolkit-symbol", symbolSheet);
GALLERY_SHEET("notch-toolkit-type", typeSheet);
GALLERY_SHEET("notch-toolkit-shape", shapeSheet);
GALLERY_SHEET("notch-toolkit-motion", motionSheet);

} // namespace

int main(int argc, char** argv) {
    // Has to be set before QApplication is built, which picks its platform then. The offscreen
    // platform needs no display; a value already set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The sheets' clocks stand at fixed instants; with the zone pinned too, the times, dates and
    // the pet's day or night they show are the same on every machine.
    setCurrentTimeZone(QTimeZone::utc());
    outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("gallery");
    if (!QDir().mkpath(outDir)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(outDir));
        return 1;
    }
    // An optional second argument picks the sheets whose name starts with it, a third one language.
    const std::string only = argc > 2 ? argv[2] : "";
    // With a language given, only that pass runs. For "de" that means the speaking sheets alone,
    // as the others are drawn just for "en".
    const QStringList languages = argc > 3 ? QStringList{QString::fromLatin1(argv[3])}
                                           : QStringList{QStringLiteral("en"), QStringLiteral("fr"), QStringLiteral("de")};
    for (const QString& language : languages) {
        // All three are set before any sheet runs: pathOf() reads the language, and
        // installTranslations() gets a default QLocale(), which is the one set the line before.
        currentLanguage = language;
        QLocale::setDefault(localeOf(language));
        installTranslations(QLocale());
        // rfind() from position 0 can only match at the start, so this is a starts-with test; an
        // empty prefix accepts every name.
        for (const auto& [name, sheet] : sheets())
            if (name.rfind(only, 0) == 0 && (sheet.speaks || language == u"en"))
                sheet.draw();
    }
    return failed ? 1 : 0;
}
