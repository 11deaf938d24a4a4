#pragma once
// The rows of the page the shared property dialog shows, found by their captions.

#include <string>

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "shell/property_dlg.h"

namespace mx::test {

// The row with the caption; nullptr and a failure naming the page's rows when there is none.
inline TPropEditor* PageRow(TDefault_Dlg& page, const AnsiString& caption)
{
    for (TPropEditor* editor : page.PropScrollbox->Editors())
        if (editor->Prop().RowCaption == caption)
            return editor;
    std::string rows;
    for (TPropEditor* editor : page.PropScrollbox->Editors())
        rows += " | " + editor->Prop().RowCaption;
    ADD_FAILURE() << "no row " << caption << " among" << rows;
    return nullptr;
}

// A text row's edit clicked, its text chosen and `text` typed key by key.
inline void TypeInto(QWidget* w, const QString& text)
{
    auto* edit = qobject_cast<QLineEdit*>(w);
    ASSERT_NE(edit, nullptr);
    QTest::mouseClick(edit, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([edit] { return edit->hasFocus(); }, 30000)) << "the click gave no focus";
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, text);
    ASSERT_EQ(edit->text(), text);
}

} // namespace mx::test
