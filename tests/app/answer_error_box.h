#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <functional>

// Reads the error box once it has been shown for the given time, and presses
// its OK button. It looks again and again: the box is not there yet when events
// first run.
inline void AnswerErrorBox(QObject* context, const std::function<void(QMessageBox*)>& read,
                           std::chrono::milliseconds shownFor = std::chrono::milliseconds(0))
{
    auto* poll = new QTimer(context);
    auto* shown = new QElapsedTimer();
    QObject::connect(poll, &QTimer::timeout, context, [poll, shown, read, shownFor] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        if (!shown->isValid())
            shown->start();
        if (shown->elapsed() < shownFor.count())
            return;
        read(box);
        box->button(QMessageBox::Ok)->click();
        poll->deleteLater();
        delete shown;
    });
    poll->start(10);
}
