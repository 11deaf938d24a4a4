// The "Modbus Client" request-list editor as the user opens it from the device's "Konfiguration" row after
// the program's start-up, in German, English and French: every caption of its panels in the page's language
// (the form's own texts with any language but German and English), the unit "ms" beside the time-outs and the
// pause, the "Presets..." buttons that are off looking off while several requests are edited at once, and the
// test window centred on the screen.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "app/dialog_texts.h"

using namespace mx;
using namespace mx::test;

namespace {

class ModbusEditorTexts : public DialogSession, public ::testing::WithParamInterface<int> {
protected:
    TextLook look() const override { return {GetParam(), 9}; }

    // The caption of the form row whose field is `field` or holds it.
    static QLabel* caption(const QWidget& dialog, const QWidget* field)
    {
        for (QLabel* label : dialog.findChildren<QLabel*>())
            if (label->buddy() && (label->buddy() == field || label->buddy()->isAncestorOf(field)))
                return label;
        return nullptr;
    }

    // The item of the tree's root `root`, at `row`.
    static QRect itemRect(const TModbusRequestListDlg& editor, int root, int row = -1)
    {
        QTreeWidgetItem* item = editor.Tree->topLevelItem(root);
        if (row >= 0)
            item = item->child(row);
        return editor.Tree->visualItemRect(item);
    }
};

// The texts the multi-edit marks in: maroon.
const QColor kMaroon(128, 0, 0);

int PixelsOf(QWidget& w, const QColor& colour)
{
    const QImage image = w.grab().toImage();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == colour)
                ++n;
    return n;
}

} // namespace

TEST_P(ModbusEditorTexts, CaptionsUnitsPresetButtonsAndTestWindow)
{
    const int language = GetParam();
    const auto inEditor = [&](TModbusRequestListDlg& editor) {
        // Two requests in the sequence, the first one chosen: its request and its device show.
        QTest::mouseClick(editor.Tree->viewport(), Qt::LeftButton, {}, itemRect(editor, 2).center());
        click(editor.btnNew);
        click(editor.btnNew);
        ASSERT_EQ(editor.Tree->topLevelItem(2)->childCount(), 2);
        QTest::mouseClick(editor.Tree->viewport(), Qt::LeftButton, {}, itemRect(editor, 2, 0).center());
        ASSERT_TRUE(editor.RequestPanel->isVisible());
        ASSERT_TRUE(editor.DevicePanel->isVisible());

        // German, English (language 1), the form's text (any other language).
        struct Row {
            const QWidget* field;
            const char* texts[3];
        };
        const Row rows[] = {
            {editor.edDeviceName, {"Ger\u00e4tename:", "Device Name:", "Device Name:"}},
            {editor.edConnectTimeout, {"Auf Verbindung warten:", "Connect Timeout:", "Connect Timeout:"}},
            {editor.edRequestName, {"Name der Abfrage:", "Request Name:", "Request Name:"}},
            {editor.cbFunction, {"Funktion:", "Function:", "Modbus Function:"}},
            {editor.cbVarType, {"Variablentyp:", "Var.Type:", "Var Type"}},
            {editor.edAddress, {"Registeradresse:", "Register Address:", "Register Address:"}},
            {editor.spCount, {"Anzahl der Variablen:", "Number of Vars:", "Num. Vars:"}},
            {editor.edDefaultWrite, {"Vorgabe (Schreiben):", "Default Write Value:", "Default Write Value:"}},
            {editor.cbFormat, {"Ausgabeformat:", "Output Format:", "Response Format:"}},
            {editor.edResponseTimeout, {"Auf Antwort warten:", "Response Timeout:", "Response Timeout:"}},
            {editor.edPause, {"Nach Abfrage pausieren:", "Pause after Request:", "Pause after Request:"}},
        };
        for (const Row& row : rows) {
            const QLabel* label = caption(editor, row.field);
            ASSERT_NE(label, nullptr) << row.texts[1];
            EXPECT_EQ(label->text().toStdString(), row.texts[language]) << row.texts[1];
        }
        struct Control {
            const QAbstractButton* control;
            const char* texts[3];
        };
        const Control controls[] = {
            {editor.chkByteSwap, {"BYTES tauschen", "Swap BYTES", "Swap Bytes"}},
            {editor.chkWordSwap, {"WORDS tauschen", "Swap WORDS", "Swap Words"}},
            {editor.chkOneBased, {"1-basiert", "1-based", "1-based"}},
            {editor.chkChecksum, {"Pr\u00fcfsumme", "Checksum", "Checksum"}},
            {editor.btnDevicePresets, {"Auswahl...", "Presets...", "Presets..."}},
            {editor.btnRequestPresets, {"Auswahl...", "Presets...", "Presets..."}},
            {editor.CancelButton, {"&Abbrechen", "&Cancel", "&Cancel"}},
        };
        for (const Control& c : controls)
            EXPECT_EQ(c.control->text().toStdString(), c.texts[language]) << c.texts[1];

        // "ms" right beside each time-out and the pause.
        for (const QLineEdit* time : {editor.edConnectTimeout, editor.edResponseTimeout, editor.edPause}) {
            const QLabel* unit = nullptr;
            for (const QLabel* l : time->parentWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
                if (l->text() == QStringLiteral("ms"))
                    unit = l;
            if (!unit) {
                ADD_FAILURE() << "no ms beside " << caption(editor, time)->text().toStdString();
                continue;
            }
            EXPECT_TRUE(unit->isVisible());
            EXPECT_GE(unit->x(), time->geometry().right());
            EXPECT_LE(unit->x() - time->geometry().right(), 20);
            EXPECT_GE(unit->geometry().center().y(), time->geometry().top());
            EXPECT_LE(unit->geometry().center().y(), time->geometry().bottom());
        }

        // Both requests chosen: the panels' texts turn maroon, and the "Presets..." buttons, off while no
        // preset exists, keep the look of a button that is off.
        QTest::mouseClick(editor.Tree->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          itemRect(editor, 2, 1).center());
        ASSERT_TRUE(editor.MultiLabel->isVisible());
        QLabel* address = caption(editor, editor.edAddress);
        EXPECT_GT(PixelsOf(*address, kMaroon), 0);
        for (QPushButton* presets : {editor.btnDevicePresets, editor.btnRequestPresets}) {
            ASSERT_TRUE(presets->isVisible());
            EXPECT_FALSE(presets->isEnabled());
            EXPECT_EQ(PixelsOf(*presets, kMaroon), 0);
            QPushButton plain(presets->text());
            plain.setEnabled(false);
            EXPECT_EQ(presets->palette().color(QPalette::Disabled, QPalette::ButtonText),
                      plain.palette().color(QPalette::Disabled, QPalette::ButtonText));
        }
        // One request again: black.
        QTest::mouseClick(editor.Tree->viewport(), Qt::LeftButton, {}, itemRect(editor, 2, 0).center());
        EXPECT_FALSE(editor.MultiLabel->isVisible());
        EXPECT_EQ(PixelsOf(*address, kMaroon), 0);

        // The test window opens in the middle of the screen, wherever the editor is.
        const QRect screen = editor.screen()->availableGeometry();
        editor.move(screen.topLeft());
        expectDialog<TDlgModbusTest>(
            "Modbus test", [&editor] { click(editor.findChild<QToolButton*>("btnTest")); },
            [&](TDlgModbusTest& test) {
                const QPoint off = test.frameGeometry().center() - screen.center();
                EXPECT_LE(off.manhattanLength(), 2) << Text(test.frameGeometry()) << " on " << Text(screen);
            });
    };
    openRow<TModbusRequestListDlg>("TModbusList", Translate("Konfiguration"), inEditor);
}

INSTANTIATE_TEST_SUITE_P(Languages, ModbusEditorTexts, ::testing::Values(kGerman, kEnglish, kFrench),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(kLanguageNames[info.param]);
                         });
