#pragma once
// The rows of the page the shared property dialog shows, found by their captions.

#include <string>

#include <gtest/gtest.h>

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

} // namespace mx::test
