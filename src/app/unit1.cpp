#include "app/unit1.h"

#include "app/error_box.h"
#include "connection/connection_string.h"
#include "connection/data_source_list.h"
#include "search/search_run.h"
#include "ui_unit1.h"

#include <QCloseEvent>
#include <QScopedValueRollback>

TForm1* Form1 = nullptr;

// The pictures live in this static library, whose resource initialiser no
// program would otherwise pull in. Outside any namespace, as the macro wants.
static void InitResources()
{
    Q_INIT_RESOURCE(tabuscan);
}

TForm1::TForm1(QWidget* parent) : QWidget(parent), m_ui((InitResources(), std::make_unique<Ui::TForm1>()))
{
    // "MS Sans Serif" where it exists, else a sans-serif of the same pixel height.
    // Set before the controls are made: the password field, whose style sheet
    // gives its mask character, takes its font only then (Qt passes a later
    // font of the window on to no control with a style sheet).
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans")});
    font.setPixelSize(11);
    setFont(font);
    m_ui->setupUi(this);
    // The stored position: setupUi takes only the size of a top-level window.
    move(221, 192);
    // Labels take the width of their caption in the window's font.
    for (QLabel* label : {m_ui->Label1, m_ui->Label2, m_ui->Label3, m_ui->Label4})
        label->resize(label->sizeHint().width(), label->height());
    QPalette buttonFace = palette();
    buttonFace.setColor(QPalette::Window, buttonFace.color(QPalette::Button));
    setPalette(buttonFace);
    m_ui->Button1->setFocus();
}

TForm1::~TForm1() = default;

void TForm1::SetProgressVisible(bool visible)
{
    m_ui->ProgressBar1->setVisible(visible);
}

void TForm1::SetProgressMax(int max)
{
    m_ui->ProgressBar1->setMaximum(max);
}

void TForm1::SetProgressPosition(int position)
{
    m_ui->ProgressBar1->setValue(position);
}

std::string TForm1::SearchText() const
{
    return m_ui->Edit1->text().toStdString();
}

void TForm1::AppendLine(const std::string& line)
{
    m_ui->Memo1->appendPlainText(QString::fromStdString(line));
}

void TForm1::ProcessPendingEvents()
{
    QCoreApplication::processEvents();
}

void TForm1::FormActivate()
{
    ReportErrors([&] { tabuscan::FillDataSourceList(m_ui->ComboBox1->Items()); });
}

void TForm1::ComposeFromControls()
{
    ReportErrors([&] {
        tabuscan::ComposeConnectionString(ADOQuery1, m_ui->ComboBox1->SelectedEntry(), m_ui->Edit2->text().toStdString(),
                                          m_ui->Edit3->text().toStdString());
    });
}

void TForm1::ComboBox1Change()
{
    ComposeFromControls();
}

void TForm1::Edit2Change()
{
    ComposeFromControls();
}

void TForm1::Edit3Change()
{
    ComposeFromControls();
}

void TForm1::Button1Click()
{
    // A press while a run is active would start a second run on the same
    // query, under the first one's open result: it is ignored.
    if (m_searchRunning)
        return;
    {
        const QScopedValueRollback running(m_searchRunning, true);
        ReportErrors([&] { tabuscan::RunSearch(ADOQuery1, *this); });
    }
    if (m_closeRequested)
        close();
}

// The data source list is read once per start, at the first activation.
void TForm1::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !m_activated) {
        m_activated = true;
        FormActivate();
    }
}

// A close during a run takes effect when the run has returned; the window
// stays on screen and usable until then.
void TForm1::closeEvent(QCloseEvent* event)
{
    if (m_searchRunning) {
        m_closeRequested = true;
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}
