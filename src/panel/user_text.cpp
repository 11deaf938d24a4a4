#include "panel/user_text.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QTextDocument>
#include <QWindow>

#include "platform/accelerators.h"

namespace mx {

QString AsTyped(const QString& typed, ShownIn where)
{
    QString shown = typed;
    switch (where) {
    case ShownIn::Caption:
        shown.replace(QLatin1Char('&'), QLatin1String("&&"));
        break;
    case ShownIn::RichText:
        // Only a text Qt would take as HTML needs it: as HTML it is the text itself, its blanks and line
        // breaks kept.
        if (Qt::mightBeRichText(typed))
            shown = QStringLiteral("<p style=\"white-space:pre-wrap\">") + typed.toHtmlEscaped() +
                    QStringLiteral("</p>");
        break;
    }
    return shown;
}

QString TypedCaption(const QString& caption)
{
    return WithoutAccelerators(caption);
}

void ShowAsTyped(QLabel& label, const QString& typed)
{
    label.setTextFormat(Qt::PlainText);
    label.setText(typed);
}

namespace {

class WindowTitleWatcher : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // Qt gives the window system its reading of the title when the title changes and when the window is
        // made (before it is shown); the title as given follows at once.
        if (e->type() == QEvent::WindowTitleChange || e->type() == QEvent::Show) {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget && widget->isWindow() && widget->windowHandle() &&
                widget->windowTitle().contains(QLatin1String("[*]")))
                widget->windowHandle()->setTitle(widget->windowTitle());
        }
        return QObject::eventFilter(watched, e);
    }
};

} // namespace

void WatchWindowTitles()
{
    static QPointer<WindowTitleWatcher> watcher;
    if (watcher || !qApp)
        return;
    watcher = new WindowTitleWatcher(qApp);
    qApp->installEventFilter(watcher);
}

} // namespace mx
