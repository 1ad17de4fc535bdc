/*
 * Asks a two-button question in a dialog and hands the answer to a coroutine. The buttons end the
 * dialog with their own result codes; ask() opens it without blocking, suspends until finished()
 * and turns the code into an Answer. askNotificationPermission() builds on ask() and reduces the
 * answer to yes, no or none.
 */
#include "kit/question.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace vm {

namespace {

// Plain text is set explicitly because QLabel otherwise guesses the format and would render text
// that looks like markup as rich text.
QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

QuestionDialog::QuestionDialog(const Question& question, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("question"));
    setWindowTitle(question.title);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 14);
    layout->setSpacing(8);

    auto* text = plainLabel(question.text, this);
    text->setObjectName(QStringLiteral("questionText"));
    QFont bold = text->font();
    bold.setBold(true);
    text->setFont(bold);
    layout->addWidget(text);
    if (!question.info.isEmpty()) {
        auto* info = plainLabel(question.info, this);
        info->setObjectName(QStringLiteral("questionInfo"));
        layout->addWidget(info);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* no = new QPushButton(question.no, this);
    no->setObjectName(QStringLiteral("questionNo"));
    // Push buttons in a dialog are auto-default and become the default while focused. With that
    // off, Enter still means yes when this button has the focus; Space presses it.
    no->setAutoDefault(false);
    auto* yes = new QPushButton(question.yes, this);
    yes->setObjectName(QStringLiteral("questionYes"));
    yes->setDefault(true);
    buttons->addWidget(no);
    buttons->addWidget(yes);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    // done() hides the dialog and emits finished() with this code. Escape goes through reject(),
    // whose code 0 equals `dismissed`.
    connect(yes, &QAbstractButton::clicked, this, [this] { done(Answer::yes); });
    connect(no, &QAbstractButton::clicked, this, [this] { done(Answer::no); });
    yes_ = yes;
    no_ = no;
    // As tall as the wrapped texts need at this width.
    constexpr int width = 360;
    setFixedWidth(width);
    // Polishing applies the style's fonts and metrics before the height is measured. The
    // measurement has to come after everything is in the layout, since the height is fixed from
    // then on.
    ensurePolished();
    setFixedHeight(layout->totalHeightForWidth(width));
}

Task<QuestionDialog::Answer> ask(Question question) {
    // Over the window the user is in (the onboarding's), else in the middle of the screen.
    QPointer<QuestionDialog> box = new QuestionDialog(question, QApplication::activeWindow());
    box->setAttribute(Qt::WA_DeleteOnClose);
    // A task dropped while the question shows takes the window with it.
    struct Closer {
        QPointer<QuestionDialog>& box;
        // Runs on normal completion too, when the dialog may already be deleted; the QPointer is
        // null then. `closer` is declared after `box`, so it is destroyed first and its reference
        // is still valid.
        ~Closer() {
            if (box)
                box->deleteLater();
        }
    } closer{box};
    // The window the keyboard was in gets it back when the question closes.
    const QPointer<QWidget> before = QApplication::activeWindow();
    // open() returns at once, unlike exec(), which would run a nested event loop. `before` is
    // taken ahead of it because activating the dialog changes the active window.
    box->open();
    box->raise();
    box->activateWindow();
    const auto [code] = co_await nextSignal(static_cast<QDialog*>(box.data()), &QDialog::finished);
    // That window may have been closed or destroyed while the question was showing.
    if (before && before->isVisible())
        before->activateWindow();
    // Any code other than the two answers counts as dismissed.
    co_return code == QuestionDialog::yes  ? QuestionDialog::yes
           : code == QuestionDialog::no ? QuestionDialog::no
                                        : QuestionDialog::dismissed;
}

Question notificationQuestion() {
    return {QuestionDialog::tr("Velmarin"), QuestionDialog::tr("Allow notifications from Velmarin?"),
            QuestionDialog::tr("Velmarin shows one only when your love asks to join. Hearts and whispers arrive "
                               "quietly in your notch."),
            QuestionDialog::tr("Allow"), QuestionDialog::tr("Don't Allow")};
}

Question notificationReminder() {
    return {QuestionDialog::tr("Velmarin"), QuestionDialog::tr("Turn on notifications for Velmarin"),
            QuestionDialog::tr("Velmarin uses them only when someone asks to join you. Hearts and whispers "
                               "arrive quietly in your notch either way."),
            QuestionDialog::tr("Turn On…"), QuestionDialog::tr("Later")};
}

// None is kept apart from false, so a caller can tell a closed question from a refusal. The
// options do not affect what is asked.
Task<std::optional<bool>> askNotificationPermission(Notifications::Options) {
    const QuestionDialog::Answer answer = co_await ask(notificationQuestion());
    if (answer == QuestionDialog::dismissed)
        co_return std::nullopt;
    co_return answer == QuestionDialog::yes;
}

} // namespace vm
