#include "app/data_source_combo_box.h"

#include "common/errors.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QScopedValueRollback>

// The entries as a string list: the data source fill clears and appends them
// inside an update bracket, and none of it counts as a change by the user.
class DataSourceComboBox::ItemList : public tabuscan::StringList {
public:
    explicit ItemList(DataSourceComboBox& box) : m_box(box) {}

    void BeginUpdate() override
    {
        if (m_depth++ == 0)
            m_box.setUpdatesEnabled(false);
    }
    void EndUpdate() noexcept override
    {
        if (--m_depth == 0)
            m_box.setUpdatesEnabled(true);
    }
    void Clear() override
    {
        m_box.KeepingText([&] { m_box.clear(); });
    }
    void Append(const std::string& text) override
    {
        if (m_box.count() >= m_box.maxCount())
            throw tabuscan::Error("Unable to insert a line");
        m_box.KeepingText([&] { m_box.addItem(QString::fromStdString(text)); });
    }

private:
    DataSourceComboBox& m_box;
    int m_depth = 0;
};

DataSourceComboBox::DataSourceComboBox(QWidget* parent) : QComboBox(parent), m_items(std::make_unique<ItemList>(*this))
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    // The completion below replaces the line edit's own, which selects nothing.
    setCompleter(nullptr);
    // Keys reach the line edit directly or through the box, which hands them on
    // past the line edit's filters: watch both.
    installEventFilter(this);
    lineEdit()->installEventFilter(this);
    connect(lineEdit(), &QLineEdit::textEdited, this, &DataSourceComboBox::OnTextEdited);
    connect(this, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_quiet)
            emit changed();
    });
}

DataSourceComboBox::~DataSourceComboBox() = default;

tabuscan::StringList& DataSourceComboBox::Items() noexcept
{
    return *m_items;
}

std::string DataSourceComboBox::SelectedEntry() const
{
    return currentIndex() < 0 ? std::string() : itemText(currentIndex()).toStdString();
}

bool DataSourceComboBox::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == this || watched == lineEdit()) && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        m_typedCharacter = !key->text().isEmpty() && key->text().front().isPrint();
    }
    return QComboBox::eventFilter(watched, event);
}

// Makes a change to the list or the selection that the user did not make,
// keeping the text and the caret, and reporting nothing. An entry selected
// before stays selected only if the change keeps it.
void DataSourceComboBox::KeepingText(const std::function<void()>& change)
{
    const QScopedValueRollback quiet(m_quiet, true);
    const QString text = lineEdit()->text();
    const int caret = lineEdit()->cursorPosition();
    const QString selected = currentIndex() < 0 ? QString() : itemText(currentIndex());
    change();
    // Qt selects the first entry put into an empty list.
    if (currentIndex() >= 0 && (selected.isNull() || itemText(currentIndex()) != selected))
        setCurrentIndex(-1);
    if (lineEdit()->text() != text) {
        lineEdit()->setText(text);
        lineEdit()->setCursorPosition(caret);
    }
}

void DataSourceComboBox::OnTextEdited(const QString& text)
{
    int match = -1;
    const QString typed = text.left(lineEdit()->cursorPosition());
    if (m_typedCharacter && !typed.isEmpty())
        for (int i = 0; i < count() && match < 0; ++i)
            if (itemText(i).startsWith(typed, Qt::CaseInsensitive))
                match = i;
    m_typedCharacter = false;
    if (match < 0) {
        KeepingText([&] { setCurrentIndex(-1); });
        emit changed();
        return;
    }
    const bool reselected = match == currentIndex();
    {
        const QScopedValueRollback quiet(m_quiet, true);
        setCurrentIndex(match);
        const QString entry = itemText(match);
        lineEdit()->setText(entry);
        lineEdit()->setSelection(static_cast<int>(entry.size()), static_cast<int>(typed.size() - entry.size()));
    }
    // Completing to the entry already selected changes nothing.
    if (!reselected)
        emit changed();
}
