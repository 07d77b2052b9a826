/*
 * Drives the main search window through Qt Test. It covers the window's layout and texts, its
 * focus order, the data source list and the connection string it composes, searches against a test
 * database, and the error box. Each test gets a fresh window from init. Error boxes are captured
 * into m_errors through SetErrorBoxPresenter instead of being shown, so a failing run does not
 * wait for a click. Runs are watched from inside by connecting to the progress bar's valueChanged,
 * which changes before each probe, and by posting events that the run takes when it lets window
 * events through.
 */
#include "app/data_source_combo_box.h"
#include "app/error_box.h"
#include "app/unit1.h"
#include "answer_error_box.h"
#include "connection/connection_string.h"
#include "connection/odbc_query.h"
#include "search/statements.h"
#include "test_database.h"

#include <QApplication>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <limits>
#include <memory>

namespace {

// One error box that the presenter was asked to show.
struct ShownError {
    QString title;
    QString text;
};

// Counts the show, hide and paint events of the widgets it watches.
class EventCounter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Events are counted per watched object and event type, and false is returned so every
        // event still reaches its widget.
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide || event->type() == QEvent::Paint)
            ++counts[{watched, event->type()}];
        return false;
    }
    int Count(QObject* watched, QEvent::Type type) const
    {
        const auto found = counts.find({watched, type});
        // An object or type never seen counts as 0.
        return found == counts.end() ? 0 : found->second;
    }
    std::map<std::pair<QObject*, QEvent::Type>, int> counts;
};

QStringList Lines(const QPlainTextEdit* memo)
{
    // Empty lines are dropped, so a trailing newline adds no entry.
    return memo->toPlainText().split(u'\n', Qt::SkipEmptyParts);
}

// Types the text as keystrokes; QTest::keyClicks takes ASCII only.
void Type(QWidget* widget, const QString& text)
{
    // Each character is sent as a key click with its text and no key code, and is taken at once,
    // so letters such as "ř" reach the field.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Posts the keystrokes, to be taken when the event loop next runs.
void PostKeys(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
        // These events are queued, not sent: a search run takes them only when it lets pending
        // events run.
        QCoreApplication::postEvent(widget, new QKeyEvent(QEvent::KeyPress, 0, Qt::NoModifier, QString(c)));
        QCoreApplication::postEvent(widget, new QKeyEvent(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c)));
    }
}

void PostKey(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // A key code with modifiers, such as Ctrl+A to select all, posted the same way as PostKeys
    // does.
    QCoreApplication::postEvent(widget, new QKeyEvent(QEvent::KeyPress, key, modifiers));
    QCoreApplication::postEvent(widget, new QKeyEvent(QEvent::KeyRelease, key, modifiers));
}

// The error line of a probe that fails: the reference, the marker and the
// driver's own message for the same statement.
QString ErrorLine(const std::string& columnRef, const std::string& searchText)
{
    // This query has its own connection to the fixture source, so the expected line carries the
    // driver's message for the very statement the window sends.
    tabuscan::OdbcQuery query("Probe", tabuscan::test::ConnectionStringTo(tabuscan::test::kFixtureSource));
    const std::string message = tabuscan::test::FailureOf(query, tabuscan::ComposeProbeStatement(columnRef, searchText));
    // This marker text must match the one ComposeErrorLine puts in.
    return QString::fromStdString(columnRef + "********* Chyba:" + message);
}

} // namespace

class WindowTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_errors.clear();
        // The presenter stores each error instead of opening a modal box that would wait for a
        // click.
        SetErrorBoxPresenter([this](const QString& title, const QString& text) { m_errors.push_back({title, text}); });
        // A window of its own for every test: activation and focus start afresh.
        m_form = std::make_unique<TForm1>();
        m_form->show();
        // The wait matters: the first activation fills the data source list that the tests read.
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    }

    void cleanup()
    {
        // The window is destroyed while errors are still being captured; the presenter is reset
        // only after that.
        m_form.reset();
        SetErrorBoxPresenter({});
    }

    void startsWithTheLayoutAndTextsOfTheStoredWindow()
    {
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Tabuscan - hledá řetězec ve všech tabulkách databáze MS SQL."));
        QCOMPARE(m_form->pos(), QPoint(221, 192));
        QCOMPARE(m_form->size(), QSize(705, 446));
        QCOMPARE(m_form->minimumSize(), m_form->maximumSize()); // the frame cannot be resized by dragging
        QCOMPARE(QFontInfo(m_form->font()).pixelSize(), 11);
        // Either family passes, depending on which of the two fonts the machine has.
        QVERIFY(QStringList({"MS Sans Serif", "Liberation Sans"}).contains(QFontInfo(m_form->font()).family()));

        // Each control's object name, its class, and its geometry within the window.
        struct Row { const char* name; const char* className; QRect geometry; };
        const Row rows[] = {
            {"Image1", "QLabel", {524, 1, 166, 35}},
            {"Button1", "QPushButton", {578, 65, 88, 24}},
            {"ComboBox1", "DataSourceComboBox", {7, 6, 305, 21}},
            {"Edit1", "QLineEdit", {96, 64, 451, 21}},
            {"Edit2", "QLineEdit", {351, 6, 96, 21}},
            {"Edit3", "QLineEdit", {353, 34, 95, 21}},
            {"Memo1", "QPlainTextEdit", {17, 109, 671, 315}},
            {"ProgressBar1", "QProgressBar", {18, 430, 665, 10}},
        };
        for (const auto& r : rows) {
            const auto* widget = m_form->findChild<QWidget*>(r.name);
            QVERIFY2(widget, r.name);
            QCOMPARE(widget->metaObject()->className(), r.className);
            QCOMPARE(widget->geometry(), r.geometry);
            // The window's font, the password field's too, whose style sheet gives its mask.
            QCOMPARE(QFontInfo(widget->font()).family(), QFontInfo(m_form->font()).family());
            QCOMPARE(QFontInfo(widget->font()).pixelSize(), 11);
        }
        // Labels take the width of their caption.
        struct LabelRow { const char* name; QPoint at; const char* text; };
        const LabelRow labels[] = {
            {"Label1", {319, 10}, "Login"},
            {"Label2", {318, 39}, "Heslo"},
            {"Label3", {10, 68}, "Hledaný řetězec"},
            {"Label4", {544, 35}, "tabuscan.example.org"},
        };
        for (const auto& l : labels) {
            const auto* label = m_form->findChild<QLabel*>(l.name);
            QVERIFY2(label, l.name);
            QCOMPARE(label->pos(), l.at);
            QCOMPARE(label->text(), QString::fromUtf8(l.text));
            // A label's width equals its size hint, so a longer caption widens it.
            QCOMPARE(label->width(), label->sizeHint().width());
            QCOMPARE(label->height(), 13);
        }

        QCOMPARE(Button()->text(), QStringLiteral("Start"));
        QCOMPARE(Combo()->currentText(), QStringLiteral("Vyberte MS SQL připojení"));
        // An index of -1 with the prompt as text means no entry is selected until one is picked.
        QCOMPARE(Combo()->currentIndex(), -1);
        QVERIFY(Combo()->isEditable());
        QCOMPARE(Combo()->maxVisibleItems(), 8);
        for (const char* edit : {"Edit1", "Edit2", "Edit3"}) {
            QVERIFY(Edit(edit)->text().isEmpty());
            // The largest int means the edits have no length limit.
            QCOMPARE(Edit(edit)->maxLength(), std::numeric_limits<int>::max());
        }
        QVERIFY(Memo()->toPlainText().isEmpty());
        QCOMPARE(Memo()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(Memo()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(Memo()->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        // The bar stays hidden until a search runs.
        QVERIFY(!Bar()->isVisible());
        QCOMPARE(Bar()->minimum(), 0);
        QCOMPARE(Bar()->maximum(), 100);
        QCOMPARE(Bar()->value(), 0);
        // Start holds the focus when the window opens.
        QCOMPARE(QApplication::focusWidget(), Button());

        // The first activation filled the list, selected nothing and composed nothing.
        ExpectGarbledNamesUnderWine();
        QCOMPARE(Entries(), QStringList({"tabuscan-test", "tabuscan-empty", "tabuscan-plain", "tabuscan-čeština"}));
        // With nothing selected, the query keeps the design-time connection string.
        QCOMPARE(m_form->ADOQuery1.ConnectionString(), tabuscan::kDesignTimeConnectionString);
    }

    void showsItsPicturesAndMasksThePassword()
    {
        // The logo is a JPEG, so the image plugin must be present for its pixmap to load.
        QVERIFY(QImageReader::supportedImageFormats().contains("jpeg"));
        const QPixmap logo = m_form->findChild<QLabel*>("Image1")->pixmap();
        QCOMPARE(logo.size(), QSize(160, 30));
        QCOMPARE(m_form->findChild<QLabel*>("Image1")->alignment(), Qt::AlignLeft | Qt::AlignTop);
        for (int size : {16, 32, 48, 96, 256})
            QVERIFY2(m_form->windowIcon().availableSizes().contains(QSize(size, size)), qPrintable(QString::number(size)));

        Type(Edit("Edit3"), "pa55");
        // The field shows one "*" for each typed character, while text() keeps what was typed.
        QCOMPARE(Edit("Edit3")->displayText(), QStringLiteral("****"));
        QCOMPARE(Edit("Edit3")->text(), QStringLiteral("pa55"));
    }

    void activatingAgainDoesNotRefillTheList()
    {
        // A selection made before the window loses and regains activation must survive both.
        Combo()->setCurrentIndex(1);
        auto other = std::make_unique<QWidget>();
        other->show();
        QVERIFY(QTest::qWaitForWindowActive(other.get()));
        m_form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        ExpectGarbledNamesUnderWine();
        QCOMPARE(Entries(), QStringList({"tabuscan-test", "tabuscan-empty", "tabuscan-plain", "tabuscan-čeština"}));
        QCOMPARE(Combo()->currentIndex(), 1);
    }

    void aFullListReportsTheEntryItCouldNotTake()
    {
        // setMaxCount(1) leaves room for one entry, so a fill through FormActivate takes the first
        // entry and fails on the next.
        Combo()->setMaxCount(1);
        m_form->FormActivate();
        QCOMPARE(Entries(), QStringList({"tabuscan-test"}));
        // Only one box is shown, though three entries did not fit, and its text is given a final
        // stop.
        QCOMPARE(m_errors.size(), 1u);
        QCOMPARE(m_errors[0].text, QStringLiteral("Unable to insert a line."));
        QCOMPARE(Combo()->currentText(), QStringLiteral("Vyberte MS SQL připojení"));
        // Updates are enabled again after the failed fill.
        QVERIFY(Combo()->updatesEnabled());
    }

    void tabMovesThroughTheControlsInOrder()
    {
        const QList<QWidget*> order = {Combo(), Edit("Edit1"), Edit("Edit2"), Edit("Edit3"), Memo(), Button()};
        for (QWidget* next : order) {
            // Tab moves the focus from each control to the next. It starts at Start, which has the
            // focus first, and wraps to the data source field.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(FocusedControl(), next);
        }
        // From Start, the last control reached, Backtab walks the list in reverse down to the data
        // source field; rbegin() + 1 skips Start itself.
        for (auto it = order.rbegin() + 1; it != order.rend(); ++it) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            QCOMPARE(FocusedControl(), *it);
        }
    }

    void enterPressesStartOnlyWhileItHasTheFocus()
    {
        Edit("Edit1")->setFocus();
        QTest::keyClick(Edit("Edit1"), Qt::Key_Return);
        QTest::keyClick(Edit("Edit1"), Qt::Key_Escape);
        // Return in a line edit and Escape start nothing, so no error box appears.
        QVERIFY(m_errors.empty());

        // Nothing composed yet: the run uses the stored data source, which this machine lacks.
        Button()->setFocus();
        // Return presses Start only while Start has the focus; the run then fails to connect, and
        // its error is captured.
        QTest::keyClick(Button(), Qt::Key_Return);
        QCOMPARE(m_errors.size(), 1u);
        QCOMPARE(m_errors[0].text,
                 QStringLiteral("[unixODBC][Driver Manager]Data source name not found and no default driver specified."));
    }

    void typingCompletesToAnEntryAndOnlySelectedEntriesCount()
    {
        Combo()->setFocus();
        Combo()->lineEdit()->selectAll();
        // Typed in capitals, the text completes to the lower-case entry, which is selected, with
        // the completed part marked.
        Type(Combo(), "TABUSCAN-E");
        QCOMPARE(Combo()->currentIndex(), 1);
        QCOMPARE(Combo()->currentText(), QStringLiteral("tabuscan-empty"));
        QCOMPARE(Combo()->lineEdit()->selectedText(), QStringLiteral("mpty"));
        // Completing to an entry selects it, and that selection puts the data source into the
        // connection string.
        QVERIFY(m_form->ADOQuery1.ConnectionString().ends_with(";Data Source=tabuscan-empty"));

        // Backspace removes the marked completion, leaving the typed text with no entry selected
        // and an empty data source.
        QTest::keyClick(Combo(), Qt::Key_Backspace);
        QCOMPARE(Combo()->currentIndex(), -1);
        QCOMPARE(Combo()->currentText(), QStringLiteral("tabuscan-e"));
        QVERIFY(m_form->ADOQuery1.ConnectionString().ends_with(";Data Source="));

        // A name typed whole that no entry begins with never becomes the data source.
        Combo()->lineEdit()->selectAll();
        Type(Combo(), "Z2003");
        QCOMPARE(Combo()->currentIndex(), -1);
        QCOMPARE(Combo()->currentText(), QStringLiteral("Z2003"));
        // No entry starts with "Z2003", so the string is composed from three empty values.
        QCOMPARE(m_form->ADOQuery1.ConnectionString(), tabuscan::ConnectionStringFor("", "", ""));

        // Picking with the arrow keys selects, and the login typed next goes with it.
        QTest::keyClick(Combo(), Qt::Key_Down);
        QCOMPARE(Combo()->currentIndex(), 0);
        Type(Edit("Edit2"), "Jiří");
        // The login typed next is composed together with the entry picked by the arrow key.
        QCOMPARE(m_form->ADOQuery1.ConnectionString(), tabuscan::ConnectionStringFor("tabuscan-test", "Jiří", ""));
    }

    void searchesFromTheWindowAndKeepsEarlierLines()
    {
        SignIn(tabuscan::test::kPassword);
        Edit("Edit1")->setText("abc");
        EventCounter counter;
        Bar()->installEventFilter(&counter);
        // Paints are counted on the viewport, where the text box draws its text.
        Memo()->viewport()->installEventFilter(&counter);
        int paintsDuringRun = 0;
        // This is read at each bar change, inside the run: paints seen by then show that the box
        // repainted while the probes went on.
        connect(Bar(), &QProgressBar::valueChanged, this, [&] { paintsDuringRun = counter.Count(Memo()->viewport(), QEvent::Paint); });

        // The run has ended before mouseClick returns, so the lines are read right after it.
        QTest::mouseClick(Button(), Qt::LeftButton);
        const QStringList first = Lines(Memo());
        // Two probes end in error lines and one column holds "abc", listed in the order the
        // columns were probed.
        QCOMPARE(first, QStringList({ErrorLine("%n.x.[c]", "abc"), ErrorLine("a.b.[c]", "abc"), "Orders.[Note]"}));
        QCOMPARE(counter.Count(Bar(), QEvent::Show), 1);
        QCOMPARE(counter.Count(Bar(), QEvent::Hide), 1);
        QVERIFY(!Bar()->isVisible());
        // 13 columns were probed. The last position set is 12, because the bar moves before each
        // probe.
        QCOMPARE(Bar()->maximum(), 13);
        QCOMPARE(Bar()->value(), 12);
        QVERIFY2(paintsDuringRun > 0, "the result box repaints while the run goes on");

        QTest::mouseClick(Button(), Qt::LeftButton);
        // A second run appends the same lines again, since the box is not cleared.
        QCOMPARE(Lines(Memo()), first + first);
        QVERIFY(m_errors.empty());
    }

    void anEditOfTheSearchTextDuringARunAppliesToTheRemainingProbes()
    {
        SignIn(tabuscan::test::kPassword);
        Edit("Edit1")->setText("zzz");
        // Orders.[Note] is probed tenth; the keys are taken at the yield before its probe.
        connect(Bar(), &QProgressBar::valueChanged, this, [&](int position) {
            // Position 9 is set just before the tenth probe. The keys wait in the queue until that
            // probe lets events run, and they replace "zzz" with "abc" before its text is read.
            if (position == 9) {
                PostKey(Edit("Edit1"), Qt::Key_A, Qt::ControlModifier);
                PostKeys(Edit("Edit1"), "abc");
            }
        });
        QTest::mouseClick(Button(), Qt::LeftButton);
        const QStringList lines = Lines(Memo());
        // The first two lines come from the failing probes, run with "zzz"; the third exists only
        // because the edit applied.
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[2], QStringLiteral("Orders.[Note]"));
    }

    void aPressOfStartDuringARunIsIgnored()
    {
        SignIn(tabuscan::test::kPassword);
        Edit("Edit1")->setText("abc");
        connect(Bar(), &QProgressBar::valueChanged, this, [&](int position) {
            if (position == 1) // the bar starts at 0: a change to 0 is no change
                PostKey(Button(), Qt::Key_Space);
        });
        QTest::mouseClick(Button(), Qt::LeftButton);
        // There are still three lines: the press taken during the run starts no second run inside
        // it.
        QCOMPARE(Lines(Memo()).size(), 3);
    }

    void closingDuringARunEndsTheApplicationAfterTheRun()
    {
        SignIn(tabuscan::test::kPassword);
        Edit("Edit1")->setText("abc");
        bool visibleAfterTheClose = false;
        connect(Bar(), &QProgressBar::valueChanged, this, [&](int position) {
            // The close is queued and taken at a later yield of the run.
            if (position == 2)
                QMetaObject::invokeMethod(m_form.get(), &QWidget::close, Qt::QueuedConnection);
            // Three positions later the window is still shown, so the close waits until the run
            // ends.
            if (position == 5)
                visibleAfterTheClose = m_form->isVisible();
        });
        QTest::mouseClick(Button(), Qt::LeftButton);
        QVERIFY(visibleAfterTheClose);
        // Every probe still ran, despite the close.
        QCOMPARE(Lines(Memo()).size(), 3);
        QVERIFY2(!m_form->isVisible(), "the close took effect: with its last window closed, the application quits");
    }

    void aWrongPasswordShowsTheDriversMessageAndTheWindowGoesOn()
    {
        // The server refuses this password, so the run fails before any probe.
        SignIn("wrong");
        Memo()->setPlainText("kept");
        QTest::mouseClick(Button(), Qt::LeftButton);
        QCOMPARE(m_errors.size(), 1u);
        // The box title is the application title derived from the program's path.
        QCOMPARE(m_errors[0].title, ApplicationTitle(QCoreApplication::applicationFilePath()));
        QVERIFY2(m_errors[0].text.contains("Access denied for user 'tabuscan'"), qPrintable(m_errors[0].text));
        QVERIFY2(m_errors[0].text.endsWith("(using password: YES)"), "a message ending in \")\" gets no \".\"");
        // A run that fails before its probes writes nothing to the box.
        QCOMPARE(Memo()->toPlainText(), QStringLiteral("kept"));
        QVERIFY2(Bar()->isVisible(), "a run that failed before its probes leaves the bar as it was");

        Edit("Edit3")->setText(QString::fromStdString(tabuscan::test::kPassword));
        Edit("Edit1")->setText("abc");
        QTest::mouseClick(Button(), Qt::LeftButton);
        // "kept" plus the three result lines.
        QCOMPARE(Lines(Memo()).size(), 4);
        // A full run hides the bar again.
        QVERIFY(!Bar()->isVisible());
    }

    void theFinalStopRule_data()
    {
        // Each row holds a message and what the error box shows for it.
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        // A "." is added after a letter, a digit, ":", "?" or "]". It is not added after ".", ")",
        // "'", "!", ",", "-", a space, a newline, or to an empty message.
        const char* rows[][2] = {
            {"Done.", "Done."}, {"no stop", "no stop."}, {"kůň", "kůň."}, {"9", "9."}, {"label:", "label:."},
            {"why?", "why?."}, {"[x]", "[x]."}, {"(x)", "(x)"}, {"it'", "it'"}, {"end ", "end "}, {"wow!", "wow!"},
            {"a,", "a,"}, {"a-", "a-"}, {"line\n", "line\n"}, {"", ""},
        };
        for (const auto& row : rows)
            QTest::newRow(row[0]) << QString::fromUtf8(row[0]) << QString::fromUtf8(row[1]);
    }

    void theFinalStopRule()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(WithFinalStop(message), shown);
    }

    void theApplicationTitleComesFromTheProgramFile()
    {
        // The directory and everything from the first dot are dropped. The rest gets a capital
        // first letter and lower case after it, so "my.tool.exe" gives "My".
        QCOMPARE(ApplicationTitle("/usr/bin/tabuscan"), QStringLiteral("Tabuscan"));
        QCOMPARE(ApplicationTitle("/opt/TABUSCAN.EXE"), QStringLiteral("Tabuscan"));
        QCOMPARE(ApplicationTitle("my.tool.exe"), QStringLiteral("My"));
    }

    void theErrorBoxIsAModalStopBoxWithOneButton()
    {
        // With no presenter set, the real message box is shown, so its properties can be read.
        SetErrorBoxPresenter({});
        QString title, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
        Qt::WindowModality modality = Qt::NonModal;
        // AnswerErrorBox polls from the event loop the modal box runs. It reads the box and clicks
        // OK, which lets ShowErrorBox return.
        AnswerErrorBox(this, [&](QMessageBox* box) {
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            buttons = box->standardButtons();
            modality = box->windowModality();
        });
        ShowErrorBox("Unable to insert a line");
        QCOMPARE(title, ApplicationTitle(QCoreApplication::applicationFilePath()));
        // The final stop is added to the text that was passed in.
        QCOMPARE(text, QStringLiteral("Unable to insert a line."));
        QCOMPARE(icon, QMessageBox::Critical);
        QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(modality, Qt::ApplicationModal);
    }

private:
    // Controls are looked up by object name at every call, so they always come from the current
    // test's window.
    QPushButton* Button() const { return m_form->findChild<QPushButton*>("Button1"); }
    DataSourceComboBox* Combo() const { return m_form->findChild<DataSourceComboBox*>("ComboBox1"); }
    QLineEdit* Edit(const char* name) const { return m_form->findChild<QLineEdit*>(name); }
    QPlainTextEdit* Memo() const { return m_form->findChild<QPlainTextEdit*>("Memo1"); }
    QProgressBar* Bar() const { return m_form->findChild<QProgressBar*>("ProgressBar1"); }

    QStringList Entries() const
    {
        QStringList entries;
        for (int i = 0; i < Combo()->count(); ++i)
            entries << Combo()->itemText(i);
        return entries;
    }

    // The list comes from the wide calls on Windows. Under Wine they reach
    // unixODBC's wide calls, which widen each UTF-8 byte of a name on its own.
    static void ExpectGarbledNamesUnderWine()
    {
#ifdef _WIN32
        // Marks only the next check as an expected failure, and only on Windows builds; elsewhere
        // that check runs normally.
        QEXPECT_FAIL("", "Wine hands the wide calls to unixODBC, which garbles names that are not ASCII", Continue);
#endif
    }

    // The control that holds the focus, counting the data source field's own line edit as the field.
    QWidget* FocusedControl() const
    {
        QWidget* focused = QApplication::focusWidget();
        // An editable combo box gives the focus to its own line edit, which counts here as the
        // combo box itself.
        return focused == Combo()->lineEdit() ? Combo() : focused;
    }

    void SignIn(const std::string& password)
    {
        // Picks the entry by its text, types the login as keys, sets the password, and then checks
        // the composed connection string.
        Combo()->setCurrentIndex(Combo()->findText("tabuscan-test"));
        Type(Edit("Edit2"), QString::fromStdString(tabuscan::test::kLogin));
        Edit("Edit3")->setText(QString::fromStdString(password));
        QCOMPARE(m_form->ADOQuery1.ConnectionString(),
                 tabuscan::ConnectionStringFor("tabuscan-test", tabuscan::test::kLogin, password));
    }

    // Made anew in init and destroyed in cleanup.
    std::unique_ptr<TForm1> m_form;
    // Errors captured by the presenter during the current test.
    std::vector<ShownError> m_errors;
};

// Creates the application and runs every private slot as a test, with init and cleanup around each
// one.
QTEST_MAIN(WindowTest)
#include "window_test.moc"
