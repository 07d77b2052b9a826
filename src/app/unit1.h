#pragma once

#include "connection/odbc_query.h"
#include "search/search_view.h"

#include <QWidget>

#include <memory>

namespace Ui {
class TForm1;
}

// The one window. It lays out the controls from its stored layout and binds
// five events to the search, the connection string and the data source list;
// every handler calls one operation and reports what escapes it in the error box.
class TForm1 : public QWidget, public tabuscan::SearchView {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // The query through which every statement goes.
    tabuscan::OdbcQuery ADOQuery1{tabuscan::kQueryComponentName};

    // What a search run sees of the window.
    void SetProgressVisible(bool visible) override;
    void SetProgressMax(int max) override;
    void SetProgressPosition(int position) override;
    std::string SearchText() const override;
    void AppendLine(const std::string& line) override;
    void ProcessPendingEvents() override;

public slots:
    void FormActivate();
    void ComboBox1Change();
    void Edit2Change();
    void Edit3Change();
    void Button1Click();

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void ComposeFromControls();

    std::unique_ptr<Ui::TForm1> m_ui;
    bool m_activated = false;
    bool m_searchRunning = false;
    bool m_closeRequested = false;
};

extern TForm1* Form1;
