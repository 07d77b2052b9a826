#pragma once

#include "connection/string_list.h"

#include <QComboBox>

#include <functional>
#include <memory>

// The data source field: an editable drop-down list whose selected entry, never
// its typed text, names the data source. A typed character completes the text
// to the first entry that begins with it (case ignored) and selects that
// entry; any other edit leaves no entry selected. Filling the list keeps the
// text and selects nothing.
class DataSourceComboBox : public QComboBox {
    Q_OBJECT

public:
    explicit DataSourceComboBox(QWidget* parent = nullptr);
    ~DataSourceComboBox() override;

    tabuscan::StringList& Items() noexcept;
    // The selected entry as UTF-8, or "" when none is selected.
    std::string SelectedEntry() const;

signals:
    // Raised once for every pick of an entry and every edit of the text by the user.
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class ItemList;
    friend class ItemList;

    void OnTextEdited(const QString& text);
    void KeepingText(const std::function<void()>& change);

    std::unique_ptr<ItemList> m_items;
    bool m_quiet = false;
    bool m_typedCharacter = false;
};
