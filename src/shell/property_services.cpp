// The page services backed by the program's Qt dialogs.

#include <QApplication>
#include <QDesktopServices>
#include <QPointer>

#include "core/numtext.h"
#include "platform/text.h"
#include "shell/byteseq_dlg.h"
#include "shell/format_dlg.h"
#include "shell/property_dlg.h"

namespace mx {

void InstallPropPageServices(TDefault_Dlg* shared)
{
    PropPageServices s;
    QPointer<TDefault_Dlg> dlg(shared);
    // The window the user asked from: the modal dialog on top (a page, an element's own dialog), else the
    // active window (the panel window's grid colour). When the dialog closes, that window is active again and
    // takes the keys.
    auto parent = [dlg]() -> QWidget* {
        if (QWidget* modal = QApplication::activeModalWidget())
            return modal;
        if (QWidget* active = QApplication::activeWindow())
            return active;
        return dlg.data();
    };

    s.pickColor = [parent](TColor& c) { return PickColorDialog(c, parent()); };
    s.editFormat = [parent](const AnsiString& caption, TFormat& format, bool offerApplyToAll,
                            bool& applyToAll) {
        TFormatDlg fd(parent());
        fd.setWindowTitle(AnsiToQ(caption));
        fd.LoadFormat(format);
        fd.SetApplyToAllVisible(offerApplyToAll);
        if (fd.exec() != kPropOk)
            return false;
        fd.StoreFormat(format);
        applyToAll = offerApplyToAll && fd.ApplyToAll();
        return true;
    };
    s.editSync = [parent](const AnsiString& caption, AnsiString& text) {
        TSync_Dlg sd(parent());
        sd.setWindowTitle(AnsiToQ(caption));
        sd.SetText(text);
        if (sd.exec() != kPropOk)
            return false;
        text = sd.Text();
        return true;
    };
    // The framing dialog keeps its own caption: the row's ("Rahmen") would name the row, not the dialog.
    s.editFrame = [parent](const AnsiString&, AnsiString& prefix, AnsiString& suffix) {
        TFrame_Dlg fd(parent());
        fd.SetPrefix(prefix);
        fd.SetSuffix(suffix);
        if (fd.exec() != kPropOk)
            return false;
        prefix = fd.Prefix();
        suffix = fd.Suffix();
        return true;
    };
    // The sequence dialog keeps its own caption.
    s.editSequences = [parent](const AnsiString&, std::vector<AnsiString>& texts) {
        TByte_Dlg bd(parent());
        bd.SetSequences(std::vector<AnsiString>(texts.begin() + (texts.empty() ? 0 : 1), texts.end()));
        if (bd.exec() != kPropOk)
            return false;
        const AnsiString heading = texts.empty() ? AnsiString() : texts.front();
        texts = bd.Sequences();
        texts.insert(texts.begin(), heading);
        return true;
    };
    // The model offers only web and mail addresses and plain files; the desktop opens them, nothing is run
    // here.
    s.openLink = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    s.showPage = [dlg](TPropPage& page) {
        if (!dlg)
            return kPropCancel;
        if (!dlg->isVisible())
            return dlg->ExecPage(page);
        // A page opened from a page that is showing (a pin's range from the pins-and-ports dialog of a device
        // page) gets a dialog of its own, so the page below keeps its rows.
        TDefault_Dlg nested(dlg);
        nested.RuntimeMode = dlg->RuntimeMode;
        nested.OnHelp = dlg->OnHelp;
        nested.OnPinClick = dlg->OnPinClick;
        return nested.ExecPage(page);
    };
    SetPropPageServices(std::move(s));
}

} // namespace mx
