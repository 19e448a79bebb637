/*
 * Keeps a drop-down list in two layers: a model of items and selection behind a mutex, and the Qt
 * widget. Program calls change the model at once and hand the widget update to postToUi, so reads
 * are answered from the model without touching the widget. The lock is released before widget work
 * or a signal, since a handler may call back into methods that take it.
 */
#include "ui/combo_box.h"

#include "ui/convert.h"
#include "ui/ui_thread.h"

namespace kestrel {

ComboBox::ComboBox(QWidget* parent) : QComboBox(parent), PackControl(this) {
    // activated is raised for the user's picks only, never for setCurrentIndex.
    connect(this, &QComboBox::activated, this, [this](int row) {
        const int index = row + 1;
        {
            std::lock_guard lock(modelMutex_);
            // activated also comes when the user picks the current item again; that is no change
            // and raises nothing.
            if (index == selection_) return;
            selection_ = index;
        }
        emit selectionChanged(index);
    });
    // A screen reader names the chooser by what it has chosen ("播放线路2"): Qt does so by
    // itself on Linux only, the accessible name does it everywhere.
    connect(this, &QComboBox::currentIndexChanged, this, [this] { describe(); });
}

void ComboBox::describe() {
    // Reads the widget, not the model, so it has to follow the widget's change. With items A and B
    // and B chosen, the name is "B" and the description "A；B".
    setAccessibleName(currentText());
    QStringList texts;
    for (int row = 0; row < count(); ++row) texts << itemText(row);
    setAccessibleDescription(texts.join(QStringLiteral("；")));
}

void ComboBox::setCurrentSelection(int index) {
    {
        std::lock_guard lock(modelMutex_);
        // 0 is allowed and becomes row -1, which shows no item; an index out of range leaves the
        // selection alone.
        if (index < 0 || index > static_cast<int>(items_.size())) return;
        selection_ = index;
    }
    postToUi(this, [this, index] { setCurrentIndex(index - 1); });
}

int ComboBox::currentSelection() const {
    std::lock_guard lock(modelMutex_);
    return selection_;
}

int ComboBox::itemCount() const {
    std::lock_guard lock(modelMutex_);
    return static_cast<int>(items_.size());
}

void ComboBox::clearComboItems() {
    {
        std::lock_guard lock(modelMutex_);
        items_.clear();
        selection_ = 0;
    }
    postToUi(this, [this] {
        clear();
        describe();
    });
}

void ComboBox::userSelect(int index) {
    {
        std::lock_guard lock(modelMutex_);
        // Unlike setCurrentSelection, 0 is refused here.
        if (index < 1 || index > static_cast<int>(items_.size()) || index == selection_) return;
        selection_ = index;
    }
    postToUi(this, [this, index] {
        setCurrentIndex(index - 1);
        // setCurrentIndex does not raise activated, so the signal is emitted here, after the row
        // is shown.
        emit selectionChanged(index);
    });
}

void addComboItem(ComboBox& combo, const std::string& text, int value) {
    {
        std::lock_guard lock(combo.modelMutex_);
        combo.items_.push_back({text, value});
        // Like QComboBox, the first item of an empty combo becomes current.
        if (combo.items_.size() == 1) combo.selection_ = 1;
    }
    ComboBox* c = &combo;
    // The text is converted and captured by value, so the lambda does not need the caller's
    // string.
    postToUi(c, [c, t = toQString(text)] {
        c->addItem(t);
        // Adding to a combo that has a current item does not raise currentIndexChanged, so the
        // description is refreshed by hand.
        c->describe();
    });
}

void setComboItemText(ComboBox& combo, int index, const std::string& text) {
    {
        std::lock_guard lock(combo.modelMutex_);
        if (index < 1 || index > static_cast<int>(combo.items_.size())) return;
        combo.items_[static_cast<size_t>(index - 1)].text = text;
    }
    ComboBox* c = &combo;
    postToUi(c, [c, index, t = toQString(text)] {
        c->setItemText(index - 1, t);
        // New text leaves the current index as it was, so the accessible texts need this call too.
        c->describe();
    });
}

int comboItemValue(const ComboBox& combo, int index) {
    std::lock_guard lock(combo.modelMutex_);
    // An item whose stored value is 0 cannot be told from a missing one.
    if (index < 1 || index > static_cast<int>(combo.items_.size())) return 0;
    return combo.items_[static_cast<size_t>(index - 1)].value;
}

}  // namespace kestrel
