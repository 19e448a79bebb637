/*
 * Presents an icon list to assistive technology as a list with one child per laid-out item.
 * makeInterface, registered as a factory, wraps a list box in a ListAccessible, which makes an
 * ItemAccessible for a place when it is first asked for and remembers its id. Children are counted
 * from 0 here and items from 1 in the list box, so child() adds one and the lookups by position or
 * focus subtract one. Items store only their place and ask the list afresh at each query.
 */
#include "ui/icon_list_accessible.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <QScrollBar>
#include <QWindow>
#include <vector>

#include "ui/convert.h"
#include "ui/icon_list_box.h"

namespace kestrel {

namespace {

// One item, found by its 1-based place: the list box keeps no object per item.
class ItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
  public:
    ItemAccessible(IconListBox* list, int index) : list_(list), index_(index) {}

    // An interface stands for a place, not for a content: item 5 turns invalid when the list
    // shrinks to 3 and valid again once five items are laid out. The QPointer covers a reader that
    // asks after the list box is gone.
    bool isValid() const override { return !list_.isNull() && index_ <= list_->laidOutCount(); }
    // No QObject stands behind an item, so window() and parent() go through the list box instead.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        return list_.isNull() ? nullptr : list_->window()->windowHandle();
    }
    QAccessibleInterface* parent() const override {
        return list_.isNull() ? nullptr : QAccessible::queryAccessibleInterface(list_.data());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }

    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name || !isValid()) return {};
        return toQString(list_->itemText(index_));
    }
    void setText(QAccessible::Text, const QString&) override {}
    QAccessible::Role role() const override { return QAccessible::ListItem; }

    QRect rect() const override {
        if (!isValid()) return {};
        const QRect box = list_->itemRect(index_);
        // itemRect answers in viewport coordinates with scrolling already subtracted; readers
        // expect screen coordinates.
        return {list_->viewport()->mapToGlobal(box.topLeft()), box.size()};
    }

    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.focusable = true;
        s.selectable = true;
        // The same pair of conditions under which paintEvent draws the keyboard's mark.
        s.focused = list_->hasFocus() && list_->currentItem() == index_;
        s.selected = list_->selectedItem() == index_;
        if (!list_->viewport()->rect().intersects(list_->itemRect(index_))) s.offscreen = true;
        if (!list_->isVisible()) s.invisible = true;
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        // With two base classes the action part lies at another address than the object itself, so
        // the cast must come before the pointer turns into void*.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        // Checked again here because the list may have shrunk or gone since the reader learned of
        // the item.
        if (name == pressAction() && isValid()) list_->pressItem(index_);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

  private:
    QPointer<IconListBox> list_;
    const int index_;
};

class ListAccessible : public QAccessibleWidget {
  public:
    explicit ListAccessible(IconListBox* list) : QAccessibleWidget(list, QAccessible::List) {}

    ~ListAccessible() override {
        // Registered interfaces are held by Qt under their ids, not by this object, so they are
        // released by id.
        for (QAccessible::Id id : items_) QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return list()->laidOutCount(); }

    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) return nullptr;
        // Made on first demand and kept for the list's life: a reader holds on to the ids.
        const auto place = static_cast<size_t>(index);
        // 0 marks a place whose item has not been made: asking for child 4 first gives five
        // entries, four of them 0. The vector does not shrink with the list, so a refilled place
        // gets its former id back.
        if (items_.size() <= place) items_.resize(place + 1, 0);
        if (items_[place] == 0) {
            items_[place] =
                QAccessible::registerAccessibleInterface(new ItemAccessible(list(), index + 1));
        }
        return QAccessible::accessibleInterface(items_[place]);
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        for (size_t i = 0; i < items_.size(); ++i) {
            if (items_[i] != 0 && QAccessible::accessibleInterface(items_[i]) == child) {
                // An item kept from a longer list is found but lies beyond the present count, so
                // it is reported as no child.
                return static_cast<int>(i) < childCount() ? static_cast<int>(i) : -1;
            }
        }
        return -1;
    }

    QAccessibleInterface* childAt(int x, int y) const override {
        // itemAt takes viewport coordinates and returns 0 for the gaps between items.
        const int index = list()->itemAt(list()->viewport()->mapFromGlobal(QPoint(x, y)));
        return index > 0 ? child(index - 1) : nullptr;
    }

    QAccessibleInterface* focusChild() const override {
        const int current = list()->currentItem();
        return list()->hasFocus() && current > 0 ? child(current - 1) : nullptr;
    }

  private:
    // The cast holds because the constructor accepts nothing but an IconListBox.
    IconListBox* list() const { return static_cast<IconListBox*>(widget()); }

    mutable std::vector<QAccessible::Id> items_;
};

QAccessibleInterface* makeInterface(const QString& className, QObject* object) {
    // Returning nullptr leaves other classes to other factories.
    if (className != QLatin1String(IconListBox::staticMetaObject.className())) return nullptr;
    auto* list = qobject_cast<IconListBox*>(object);
    return list != nullptr ? new ListAccessible(list) : nullptr;
}

}  // namespace

void installIconListAccessibility() {
    // The initialiser of a static local runs once, so each IconListBox constructor can call this
    // without registering the factory twice.
    static const bool installed = [] {
        QAccessible::installFactory(makeInterface);
        return true;
    }();
    (void)installed;
}

}  // namespace kestrel
