#pragma once

// The onboarding window's content, 760 × 480 and always light: the story on the left (340) and
// the step column on the right (420) with the screen of the model's step, the error line and
// the footer (progress dots or "Skip for Now", spinner, Back, the pink primary button). The
// view keeps nothing of the onboarding itself: it reads the model and calls its operations.

#include "onboarding/view/footer_values.h"
#include "model/constants.h"
#include "platform/clock.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QDateEdit;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace vm {

class CodeField;
class FrameTicker;
class LinkButton;
class OnboardingModel;
class OnboardingStory;
class PinkButton;
class ProgressDots;
class Screen;
class Spinner;
class StepColumn;
class ToggleSwitch;

class OnboardingView : public QWidget {
    Q_OBJECT
public:
    static constexpr int contentWidth = 760;
    static constexpr int contentHeight = 480;
    static constexpr int stepColumnWidth = 420;
    static constexpr Spring stepSpring{0.25, 1.0, 0};

    explicit OnboardingView(OnboardingModel& model, Clock& clock = Clock::system(), FrameTicker* ticker = nullptr,
                            QWidget* parent = nullptr);
    ~OnboardingView() override;

    OnboardingModel& model() const { return model_; }
    OnboardingStory* story() const { return story_; }
    // The slide on screen (0 … 5).
    int slide() const;
    Screen* screen() const { return screen_; }
    ScreenKind screenKind() const { return kind_; }

    // The footer's values for the model now.
    FooterValues footer() const { return footerValues(model_); }
    void primaryAction();
    void backAction();
    // The window's default action (Return): the primary button while it is enabled.
    void pressDefault();

    // The step column's colour now (the base under the slide's tint at 28 %).
    QColor stepColumnColor() const;
    // The text on the error line; empty while it is hidden.
    QString errorText() const;

protected:
    void keyPressEvent(QKeyEvent*) override;

private:
    void refresh();
    void rebuildScreen();
    void updateControls();
    Screen* buildScreen(ScreenKind kind);
    // The controls of the screens, each wired to the model and kept while its screen shows.
    QWidget* buildInviteCodeLink();
    QWidget* buildAddressRow();
    QWidget* buildNameField();
    QWidget* buildAnswerRow();
    QWidget* buildCodeField();
    QList<QWidget*> buildWaitingItems();
    QList<QWidget*> buildInviteItems();
    QWidget* buildDatePicker();
    QWidget* buildLoginRow();
    QString dayCountText() const;
    void fadeIn(QWidget* screen);

    OnboardingModel& model_;
    Clock& clock_;
    FrameTicker& ticker_;

    OnboardingStory* story_ = nullptr;
    StepColumn* column_ = nullptr;
    QWidget* screenArea_ = nullptr;
    QVBoxLayout* screenLayout_ = nullptr;
    QLabel* error_ = nullptr;
    ProgressDots* dots_ = nullptr;
    LinkButton* skip_ = nullptr;
    Spinner* spinner_ = nullptr;
    QAbstractButton* back_ = nullptr;
    PinkButton* primary_ = nullptr;

    Screen* screen_ = nullptr;
    ScreenKind kind_ = ScreenKind::welcome;
    QString screenKey_;
    // The live controls of the screen on show (gone with it).
    QPointer<QLineEdit> nameField_;
    QPointer<CodeField> codeField_;
    QPointer<QLineEdit> emailField_;
    QPointer<QLineEdit> addressField_;
    QPointer<QAbstractButton> sendButton_;
    QPointer<QAbstractButton> inviteCodeButton_;
    QPointer<QWidget> answerRow_;
    QPointer<QDateEdit> dateEdit_;
    QPointer<QLabel> dayCount_;
    QPointer<ToggleSwitch> loginSwitch_;
};

// The window that hosts the view: a normal, centred window titled "Welcome to Velmarin", not
// resizable. Closing it asks (closeRequested) instead of closing: the app decides what closing
// means, and the window stays until the app lets it go.
class OnboardingWindow : public QWidget {
    Q_OBJECT
public:
    explicit OnboardingWindow(OnboardingModel& model, Clock& clock = Clock::system(), FrameTicker* ticker = nullptr,
                              QWidget* parent = nullptr);

    OnboardingView* view() const { return view_; }
    // Shows the window (centred on the screen under the pointer the first time) in front.
    void present();
    // Brings the window to the front (a join request arrived).
    void bringToFront();

signals:
    void closeRequested();

protected:
    void closeEvent(QCloseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    OnboardingView* view_;
    bool placed_ = false;
};

} // namespace vm
