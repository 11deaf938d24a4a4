#pragma once
// A chart of a known size for the widget and print tests.

#include <memory>

#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>

#include "instruments/chart.h"
#include "instruments/chart_dialogs.h"

namespace mx::test {

// No frame, so the value axis is 30 x 325 at (0, 0), the plot panel 400 x 325 at (30, 0) and the raster
// 400 x 300 at the plot panel's origin. Four curves, view x 0..10, y -10..10.
inline std::unique_ptr<TGraf> makeChart()
{
    auto chart = std::make_unique<TGraf>();
    chart->SetFrameStyle(0, 0, 0, 0);
    chart->resize(430, 325);
    chart->Relayout();
    for (int i = 0; i < 4; ++i)
        chart->AddCurve();
    chart->Curves[1]->Color = 0xFF0000;
    chart->Curves[2]->Color = 0x008000;
    chart->Curves[3]->Color = 0xFF00FF;
    chart->SetPlotColor(0xFFFFFF);
    chart->SetZoomWindow(0, 10, -10, 10);
    return chart;
}

inline QMouseEvent mouse(QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::LeftButton,
                         Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    const Qt::MouseButtons buttons =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    return QMouseEvent(type, QPointF(pos), QPointF(pos), button, buttons, mods);
}

// Directs every printer of the instruments to a PDF file while alive.
class PdfPrinter {
public:
    explicit PdfPrinter(const QString& path)
    {
        m_previous = SetPrinterHook([path](QPrinter& p) {
            p.setOutputFormat(QPrinter::PdfFormat);
            p.setOutputFileName(path);
        });
    }
    ~PdfPrinter() { SetPrinterHook(m_previous); }

private:
    PrinterHook m_previous;
};

// Works every modal dialog of the instruments through `r` while alive.
class ScopedRunner {
public:
    explicit ScopedRunner(DialogRunner r) : m_previous(SetDialogRunner(std::move(r))) {}
    ~ScopedRunner() { SetDialogRunner(m_previous); }

private:
    DialogRunner m_previous;
};

// The preview's "Beschriftung..." as the user confirms it: the caption dialog opened by its button, the texts
// typed (a null comment leaves the memo as shown) and its OK pressed.
inline void ConfirmCaption(TPreviewDlg& preview, const QString& headline, const QString& comment = QString())
{
    DialogRunner outer = SetDialogRunner([&](QDialog& d) {
        auto& text = dynamic_cast<TprTextDlg&>(d);
        text.HeadlineEdit->setText(headline);
        if (!comment.isNull())
            text.Memo1->setPlainText(comment);
        text.OKBtn->click();
        return text.result();
    });
    preview.TextBtnClick();
    SetDialogRunner(std::move(outer));
}

} // namespace mx::test
