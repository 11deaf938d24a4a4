// Every secret row of the program's pages (the e-mail component's password, each Teracom model's write
// community) as the user meets it in the German editor: the part placed from the library, its page opened,
// the secret typed with keys. Each character shows as the program's mask character, code 164 ("¤"), not the
// desktop's dot; the secret itself is what OK keeps, the project saves it, and the page opened again after
// the project was read back masks it the same way.

#include <gtest/gtest.h>

#include <functional>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/editor_session.h"
#include "app/page_rows.h"
#include "components/comm/email.h"
#include "io/hardware_component.h"
#include "net/snmp/teracom.h"
#include "platform/text.h"
#include "support/modal_dialog.h"

using namespace mx;
using namespace mx::test;

namespace {

const QString kTyped = QStringLiteral("Geheim 7");
// Code 164 of the program's code page, once for each typed character.
const QString kShown = QStringLiteral("¤¤¤¤¤¤¤¤");

struct SecretRow {
    const char* className;
    const char* caption;
    bool device; // its page opens as it is dropped
    std::function<AnsiString(TBauteil&)> secret;
};

AnsiString teracomWriteCommunity(TBauteil& part)
{
    return dynamic_cast<TTeracomSNMP&>(*dynamic_cast<TBTHardware&>(part).Device).WriteCommunity;
}

const std::vector<SecretRow>& secretRows()
{
    static const std::vector<SecretRow> rows = {
        {"TBTEmailSenden", "Password", false,
         [](TBauteil& part) { return dynamic_cast<TBTEmailSenden&>(part).Password; }},
        {"TCW100", "Write Community", true, teracomWriteCommunity},
        {"TCW110", "Write Community", true, teracomWriteCommunity},
        {"TCW112", "Write Community", true, teracomWriteCommunity},
        {"TCW121", "Write Community", true, teracomWriteCommunity},
        {"TCW122", "Write Community", true, teracomWriteCommunity},
        {"TCW180", "Write Community", true, teracomWriteCommunity},
        {"TCW181", "Write Community", true, teracomWriteCommunity},
        {"TCW240B", "Write Community", true, teracomWriteCommunity},
    };
    return rows;
}

class SecretRows : public GermanEditorSession {
protected:
    // The row's edit on the page that is open; nullptr and a failure when it is not a masked edit.
    QLineEdit* secretEdit(const char* caption)
    {
        TPropEditor* row = PageRow(propertyDialog, caption);
        auto* edit = row ? qobject_cast<QLineEdit*>(row->MainControl()) : nullptr;
        EXPECT_NE(edit, nullptr) << caption;
        if (edit) {
            EXPECT_EQ(edit->echoMode(), QLineEdit::Password) << caption;
        }
        return edit;
    }
    // The e-mail component or the device on the sheet.
    TBauteil* placedPart() const
    {
        for (const auto& obj : form->MainSheet()->Objects())
            if (dynamic_cast<TBTEmailSenden*>(obj.get()) || dynamic_cast<TBTHardware*>(obj.get()))
                return obj.get();
        return nullptr;
    }
    void openPage(TBauteil* part)
    {
        form->MainSheet()->SelectAllObjects(false);
        form->MainSheet()->SelectObject(part, true);
        form->Action(QStringLiteral("Eigenschaften"))->trigger();
    }
};

} // namespace

TEST_F(SecretRows, EverySecretShowsTheMaskCharacterOfCode164)
{
    for (const SecretRow& r : secretRows()) {
        SCOPED_TRACE(r.className);
        form->NewProject();
        // The secret typed over what the row holds, then OK.
        bool typed = false;
        const auto typeSecret = [&](QWidget&) {
            QLineEdit* edit = secretEdit(r.caption);
            if (!edit)
                return;
            edit->setFocus();
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(edit, kTyped);
            EXPECT_EQ(edit->text(), kTyped);
            EXPECT_EQ(edit->displayText(), kShown);
            typed = true;
            QTest::mouseClick(propertyDialog.OKBtn, Qt::LeftButton);
        };
        if (r.device)
            AtNextModalDialog(typeSecret);
        auto* part = placeFromLibrary<TBauteil>(r.className, QPoint(600, 400));
        ASSERT_NE(part, nullptr);
        if (!r.device) {
            AtNextModalDialog(typeSecret);
            openPage(part);
        }
        ASSERT_TRUE(typed);
        EXPECT_EQ(AnsiToQ(r.secret(*part)), kTyped);

        const QString file = program.dir.filePath(QStringLiteral("Geheim.prj"));
        ASSERT_TRUE(form->SaveProject(file));
        ASSERT_TRUE(form->OpenProject(file));
        TBauteil* read = placedPart();
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(AnsiToQ(r.secret(*read)), kTyped);
        // Opened again and left with Escape: still masked, and kept.
        bool shown = false;
        AtNextModalDialog([&](QWidget&) {
            if (QLineEdit* edit = secretEdit(r.caption)) {
                EXPECT_EQ(edit->displayText(), kShown);
                shown = true;
            }
            QTest::keyClick(&propertyDialog, Qt::Key_Escape);
        });
        openPage(read);
        EXPECT_TRUE(shown);
        EXPECT_EQ(AnsiToQ(r.secret(*read)), kTyped);
    }
}
