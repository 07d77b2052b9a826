#include "app/error_box.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QWidget>

#include <exception>

namespace {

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
