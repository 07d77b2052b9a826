/*
 * Starts the window program: sets the window icon, shows the one window through Form1, and runs
 * the event loop.
 */
#include "app/unit1.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/tabuscan.ico")));
    TForm1 form;
    Form1 = &form;
    form.show();
    return QApplication::exec();
}
