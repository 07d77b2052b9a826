#include "app/error_box.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QWidget>

#include <exception>

namespace {

class InputDropper : public QObject {
protected:
    bool eventFilter(QObject*, QEvent* event) override { return event->spontaneous() && event->isInputEvent(); }
};

ErrorBoxPresenter& Presenter()
{
    static ErrorBoxPresenter presenter;
    return presenter;
}

} // namespace

QString WithFinalStop(const QString& message)
{
    if (!message.isEmpty() && message.back() > QChar(u'.'))
        return message + u'.';
    return message;
}

QString ApplicationTitle(const QString& programPath)
{
    const QString name = QFileInfo(programPath).fileName();
    const QString title = name.left(name.indexOf(u'.')).toLower();
    return title.isEmpty() ? title : title.front().toUpper() + title.mid(1);
}

void ShowErrorBox(const QString& message)
{
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    // A close request made while the window could not answer is still waiting;
    // once the box blocks the window, the window system's close requests to it
    // are dropped, so the waiting events are taken now. Waiting input is
    // dropped, as the blocked window would drop it under the box.
    {
        InputDropper dropper;
        QCoreApplication::instance()->installEventFilter(&dropper);
        QCoreApplication::processEvents();
    }
    const QString title = ApplicationTitle(QCoreApplication::applicationFilePath());
    const QString text = WithFinalStop(message);
    if (Presenter()) {
        Presenter()(title, text);
        return;
    }
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, QApplication::activeWindow());
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

void ReportErrors(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& e) {
        ShowErrorBox(QString::fromStdString(e.what()));
    }
}

void SetErrorBoxPresenter(ErrorBoxPresenter presenter)
{
    Presenter() = std::move(presenter);
}
