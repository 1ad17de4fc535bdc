#pragma once

// A question with two answers in a small window of its own, asked without blocking the main
// thread. Escape, or closing the window, answers neither: callers take that as "not now" and
// store nothing.

#include "platform/notifications.h"
#include "platform/task.h"

#include <QDialog>
#include <QString>

#include <optional>

class QAbstractButton;

namespace vm {

struct Question {
    QString title; // the window's title
    QString text;  // the question itself
    QString info;  // what it means, under the question
    QString yes;   // the default answer
    QString no;
};

class QuestionDialog : public QDialog {
    Q_OBJECT
public:
    enum Answer { dismissed = 0, yes = 1, no = 2 }; // the codes finished() carries

    explicit QuestionDialog(const Question& question, QWidget* parent = nullptr);

    QAbstractButton* yesButton() const { return yes_; }
    QAbstractButton* noButton() const { return no_; }

private:
    QAbstractButton* yes_;
    QAbstractButton* no_;
};

// Shows the question and waits for the answer; the window goes with it, and with the task when
// the task is dropped first.
Task<QuestionDialog::Answer> ask(Question question);

// The notification permission, asked by the app itself: Linux has no prompt for it. The
// answer, or none when the question was dismissed.
Question notificationQuestion();
// The daily reminder after a refusal; its first answer leads to notificationQuestion().
Question notificationReminder();
Task<std::optional<bool>> askNotificationPermission(Notifications::Options options);

} // namespace vm
