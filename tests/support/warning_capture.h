/*
 * Swaps in its own Qt message handler on construction, which also empties the one static list of
 * warning texts, and puts the previous handler back on destruction. Messages of other types are
 * dropped meanwhile, not passed on.
 */
#pragma once
// Collects the diagnostic log's warnings while alive.

#include <QStringList>
#include <QtGlobal>

namespace mx::test {

class WarningCapture {
public:
    WarningCapture() { s_lines.clear(), m_previous = qInstallMessageHandler(&WarningCapture::handler); }
    ~WarningCapture() { qInstallMessageHandler(m_previous); }
    WarningCapture(const WarningCapture&) = delete;
    WarningCapture& operator=(const WarningCapture&) = delete;
    static QStringList& lines() { return s_lines; }

private:
    static void handler(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        if (type == QtWarningMsg)
            s_lines << text;
    }
    static inline QStringList s_lines;
    QtMessageHandler m_previous;
};

} // namespace mx::test
