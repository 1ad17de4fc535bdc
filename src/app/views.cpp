// The wiring of the views into the app. The notch view, the pages and the onboarding screens
// land separately; until each does, its stand-in here keeps the app usable.

#include "app/views.h"

#include "notch/notch_geometry.h"
#include "notch/notch_panel.h"
#include "state/app_state.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace vm::views {

namespace {

// The closed pill, until the notch view lands.
class PillStandIn final : public QWidget {
public:
    PillStandIn(const NotchGeometry& geometry, QWidget* parent) : QWidget(parent), geometry_(geometry) {
        setObjectName(QStringLiteral("notchView"));
        setAttribute(Qt::WA_TranslucentBackground);
    }

    QRectF pill() const {
        const QSizeF size = geometry_.notchSize;
        return QRectF((NotchGeometry::panelWidth - size.width()) / 2, 0, size.width(), geometry_.closedHeight);
    }

protected:
    void showEvent(QShowEvent*) override {
        if (auto* panel = qobject_cast<NotchPanel*>(parentWidget()))
            panel->setInputRegion(QRegion(pill().toAlignedRect()));
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = pill();
        const double radius = r.height() * 0.4;
        QPainterPath path;
        path.addRoundedRect(r.adjusted(0, -radius, 0, 0), radius, radius);
        p.fillPath(path, Qt::black);
    }

private:
    NotchGeometry geometry_;
};

} // namespace

QWidget* makeNotchView(AppState& state, EmojiEffectSink& effects, const NotchGeometry& geometry,
                       QWidget* panel) {
    Q_UNUSED(state);
    Q_UNUSED(effects);
    return new PillStandIn(geometry, panel);
}

void retireNotchView(QWidget* view, AppState& state) {
    Q_UNUSED(view);
    // A view that goes while open never reports its close: the couple state would keep checking
    // at the open notch's pace.
    state.setNotchOpen(false);
}

QWidget* makeOnboarding(const LocalStore& store, Mailbox& mailbox, std::function<void()> finished) {
    Q_UNUSED(store);
    Q_UNUSED(mailbox);
    Q_UNUSED(finished);
    auto* window = new QWidget;
    window->setObjectName(QStringLiteral("onboardingWindow"));
    window->setFixedSize(760, 480);
    auto* layout = new QVBoxLayout(window);
    auto* label = new QLabel(QObject::tr("Welcome to Velmarin"), window);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    return window;
}

} // namespace vm::views
