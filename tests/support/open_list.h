#pragma once
// A combo box's drop-down list as the user sees it open.

#include <vector>

#include <QImage>
#include <QRect>

class QComboBox;

namespace mx::test {

struct OpenList {
    QImage image;              // the list's entries as painted (empty when the list did not open)
    std::vector<QRect> entries; // each entry's place in the image, empty for an entry out of view
};

// Opens the list with entry `highlighted` highlighted, takes its picture and closes it again (waiting up to
// 30 s for each).
OpenList GrabOpenList(QComboBox& combo, int highlighted);

} // namespace mx::test
