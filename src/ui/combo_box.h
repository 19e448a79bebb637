// 组合框EX: a drop-down list whose items carry a numeric value. Indexes are 1-based, 0 = none.
#pragma once

#include <QComboBox>
#include <string>
#include <vector>

#include "ui/pack_control.h"

namespace kestrel {

// Its accessible name is the text of the current item; its accessible description lists the text
// of every item, so a screen reader can tell what each choice holds without opening the list.
class ComboBox : public QComboBox, public PackControl {
    Q_OBJECT
  public:
    explicit ComboBox(QWidget* parent = nullptr);

    // Writing the selection from the program does NOT raise selectionChanged: only a pick by the
    // user does (or userSelect), so a handler that sets the selection and then acts on it runs
    // once.
    void setCurrentSelection(int index);
    // The selection, 1-based, 0 = none. Safe on any thread (the model's value).
    int currentSelection() const;
    // Number of items; safe on any thread.
    int itemCount() const;
    // Deletes all items; the selection becomes 0.
    void clearComboItems();
    // Selects index as if the user had picked it: raises selectionChanged when it changes.
    void userSelect(int index);

  signals:
    // The user picked another item (1-based).
    void selectionChanged(int index);

  private:
    friend void addComboItem(ComboBox&, const std::string&, int);
    friend void setComboItemText(ComboBox&, int, const std::string&);
    // UI thread: the accessible name and description from the items as shown.
    void describe();
    friend int comboItemValue(const ComboBox&, int);
    struct Item {
        std::string text;
        int value = 0;
    };
    std::vector<Item> items_;  // guarded by modelMutex_
    int selection_ = 0;        // guarded by modelMutex_
};

// Appends an item; the first item of an empty combo becomes the selection.
void addComboItem(ComboBox& combo, const std::string& text, int value);
// Replaces the text of item index (1-based); its value and place stay. No such item: nothing.
void setComboItemText(ComboBox& combo, int index, const std::string& text);
// The numeric value of item index (1-based), or 0 when there is no such item.
int comboItemValue(const ComboBox& combo, int index);

}  // namespace kestrel
