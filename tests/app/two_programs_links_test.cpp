// The manufacturer links ("Settings\HardwareLinks.ini") with two programs on one program folder, in the editor
// as it starts, in German: what the other program wrote since this one started shows in the links dialog, and
// this one's OK keeps it, also when the other wrote while the dialog stood.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include "app/editor_session.h"
#include "io/hardware_component.h"
#include "io/manufacturer_links.h"
#include "platform/ini_file.h"
#include "shell/hardware_dlg.h"
#include "shell/property_dlg.h"
#include "support/modal_dialog.h"

using namespace mx;
using namespace mx::test;

namespace {

class TwoProgramsLinks : public GermanEditorSession {
protected:
    void SetUp() override
    {
        GermanEditorSession::SetUp();
        if (HasFatalFailure())
            return;
        InstallManufacturerDialog(form.get());
        // The dialog opens the first link that is set: no browser in a test.
        previousOpener = SetWebLinkOpener([this](const QUrl& url) { opened.push_back(url.toString()); });
        file = program.dir.filePath("Settings/HardwareLinks.ini");
    }
    void TearDown() override
    {
        SetWebLinkOpener(previousOpener);
        SetManufacturerDialog({});
        GermanEditorSession::TearDown();
    }

    // What the other program writes into the file: one link of a device class.
    void otherWrites(const char* section, const char* key, const char* link)
    {
        IniFile other(file);
        other.WriteString(section, key, link);
        ASSERT_TRUE(other.UpdateFile());
    }
    QString stored(const char* section, const char* key) const { return IniFile(file).ReadString(section, key); }

    // The device placed from the library and chosen, "Weitere Informationen..." from the menu; `use` works the
    // dialog, which closes as `use` leaves it (OK, or Escape when it is still open).
    void links(const char* device, const std::function<void(THerstellerDlg&)>& use)
    {
        // Placed, the device's page comes: OK as it opened.
        bool paged = false;
        AtNextModalDialog([&paged](QWidget& page) {
            auto* dlg = dynamic_cast<TDefault_Dlg*>(&page);
            ASSERT_NE(dlg, nullptr) << page.metaObject()->className();
            QTest::mouseClick(dlg->OKBtn, Qt::LeftButton);
            paged = true;
        });
        auto* hw = placeFromLibrary<TBTHardware>(device, QPoint(1400 + 1600 * placed++, 600));
        ASSERT_TRUE(paged) << "no page came for " << device;
        ASSERT_NE(hw, nullptr) << device;
        bool done = false;
        AtNextModalDialog([&](QWidget& dialog) {
            auto* dlg = dynamic_cast<THerstellerDlg*>(&dialog);
            ASSERT_NE(dlg, nullptr) << dialog.metaObject()->className();
            use(*dlg);
            if (dlg->isVisible())
                QTest::keyClick(dlg, Qt::Key_Escape);
            done = true;
        });
        form->Action(QStringLiteral("HerstellerDatenblattVertrieb1"))->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&done] { return done; }, 30000)) << "no links dialog";
        QApplication::processEvents();
    }
    static void type(QLineEdit* edit, const QString& text)
    {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    static void ok(THerstellerDlg& dlg)
    {
        for (auto* button : dlg.findChildren<QPushButton*>())
            if (button->text() == QLatin1String("OK")) {
                QTest::mouseClick(button, Qt::LeftButton);
                return;
            }
        ADD_FAILURE() << "no OK";
    }

    QString file;
    int placed = 0;
    std::vector<QString> opened;
    std::function<void(const QUrl&)> previousOpener;
};

} // namespace

// The other program set a link of one device since this one started: this one's dialog shows it (and opens
// it, as the first link set). This one sets a link of another device while the other one writes a third
// device's: the file keeps all three.
TEST_F(TwoProgramsLinks, EachKeepsWhatTheOtherWrote)
{
    otherWrites("TK8055", "Link1", "https://a.example/k8055");
    ASSERT_FALSE(HasFatalFailure());
    links("TK8055", [](THerstellerDlg& dlg) { EXPECT_EQ(dlg.LinkEdit[0]->text(), "https://a.example/k8055"); });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(opened, std::vector<QString>{"https://a.example/k8055"});
    EXPECT_EQ(stored("TK8055", "Link1"), "https://a.example/k8055") << "Escape, nothing changed";

    links("TK8056", [this](THerstellerDlg& dlg) {
        EXPECT_EQ(dlg.LinkEdit[1]->text(), "");
        type(dlg.LinkEdit[1], "https://b.example/k8056");
        otherWrites("TK8061", "Link3", "https://a.example/k8061");
        ok(dlg);
    });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(stored("TK8056", "Link2"), "https://b.example/k8056") << "this program's OK";
    EXPECT_EQ(stored("TK8055", "Link1"), "https://a.example/k8055") << "written by the other before";
    EXPECT_EQ(stored("TK8061", "Link3"), "https://a.example/k8061") << "written by the other while the dialog stood";
}
