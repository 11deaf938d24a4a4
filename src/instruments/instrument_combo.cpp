#include "instruments/instrument_combo.h"

#include <QComboBox>
#include <QStyledItemDelegate>

namespace mx {

void StyleInstrumentCombo(QComboBox& combo)
{
    // Some styles paint the open list as a menu, from the menu's palette: a plain item view takes the colours
    // of the sheet below, entries and background alike.
    combo.setItemDelegate(new QStyledItemDelegate(&combo));
    combo.setStyleSheet(QStringLiteral("QComboBox { background: black; color: aqua; }"
                                       "QComboBox:disabled { background: #404040; color: #a0a0a0; }"
                                       "QComboBox QAbstractItemView { background: black; color: aqua;"
                                       " selection-background-color: aqua; selection-color: black; }"));
}

} // namespace mx
