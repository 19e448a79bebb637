// What screen readers see of an icon list box: a list whose children are its laid-out items,
// each a list item read by IconListBox::itemText, pressed by the reader's default action as by
// a click, and marked focused where the keyboard's mark is.
#pragma once

namespace kestrel {

// Installs the accessible interfaces for every IconListBox; once per process, UI thread.
void installIconListAccessibility();

}  // namespace kestrel
