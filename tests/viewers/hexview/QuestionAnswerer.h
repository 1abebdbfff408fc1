#pragma once
// Answers the message boxes that come up, one after the other, as a person
// would: each with the button titled by the next answer ("Cancel" once the
// answers run out), keeping each box's text.
//
//   QuestionAnswerer answers({"Don’t Save", "Cancel"});
//   main.terminate(nullptr);
//   EXPECT_EQ(answers.Seen().size(), 2);
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTimer>

class QuestionAnswerer : public QObject {
public:
    explicit QuestionAnswerer(QStringList answers) : iAnswers(std::move(answers))
    {
        connect(&iPoll, &QTimer::timeout, this, [this] { Poll(); });
        iPoll.start(10);
    }
    const QStringList& Seen() const { return iSeen; }
    // The informative text and the buttons of the last box.
    const QStringList& LastButtons() const { return iButtons; }

private:
    void Poll()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box == iLast || !box->isVisible()) return;
        iLast = box;
        iSeen << box->text();
        iButtons.clear();
        const QString answer = iAnswers.isEmpty() ? QStringLiteral("Cancel") : iAnswers.takeFirst();
        QAbstractButton* chosen = nullptr;
        for (QAbstractButton* button : box->buttons()) {
            iButtons << button->text();
            if (button->text() == answer) chosen = button;
        }
        if (chosen) chosen->click();
    }

    QStringList iAnswers, iSeen, iButtons;
    QPointer<QMessageBox> iLast;
    QTimer iPoll;
};
