#pragma once
// Header-only helpers for tests of printing and modal dialogs (the test must link mx_instruments): every
// printer goes to a PDF file, and modal dialogs run through a function instead of showing.

#include <QPrinter>
#include <QString>

#include "instruments/chart.h"
#include "instruments/chart_dialogs.h"

namespace mx {

// Directs every printer the program prepares to a PDF file while alive.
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

class ScopedRunner {
public:
    explicit ScopedRunner(DialogRunner r) : m_previous(SetDialogRunner(std::move(r))) {}
    ~ScopedRunner() { SetDialogRunner(m_previous); }

private:
    DialogRunner m_previous;
};

} // namespace mx
