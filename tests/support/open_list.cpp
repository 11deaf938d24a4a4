/*
 * Opens the combo box's list, paints it into an image and notes where each entry lies, pumping
 * events while the list opens and closes.
 */
#include "support/open_list.h"

#include <functional>

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>

namespace mx::test {

namespace {

bool waitFor(const std::function<bool()>& condition)
{
    QElapsedTimer t;
    t.start();
    while (!condition() && t.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

} // namespace

OpenList GrabOpenList(QComboBox& combo, int highlighted)
{
    OpenList list;
    combo.showPopup();
    QAbstractItemView* view = combo.view();
    // An empty result tells the caller that the list stayed closed.
    if (!waitFor([view] { return view->isVisible(); }))
        return list;
    view->setCurrentIndex(combo.model()->index(highlighted, 0));
    QCoreApplication::processEvents();
    list.image = view->viewport()->grab().toImage();
    // Clipped to the picture: in an image 60 high, an entry at rows 50 to 69 keeps 50 to 59, and
    // one starting at 80 becomes empty.
    for (int row = 0; row < combo.count(); ++row)
        list.entries.push_back(view->visualRect(combo.model()->index(row, 0)) & list.image.rect());
    combo.hidePopup();
    waitFor([view] { return !view->isVisible(); });
    return list;
}

} // namespace mx::test
