#include "panel/user_text.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QTextDocument>
#include <QValidator>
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

QString OneLine(const QString& typed)
{
    static const QRegularExpression breaks(QStringLiteral("\r\n|[\t\r\n]"));
    QString line = typed;
    line.replace(breaks, QStringLiteral(" "));
    return line;
}

namespace {

// Runs before the edit tells anyone of a change, for the user's edits only (a text the program sets leaves
// the edit unmodified).
class OneLineValidator : public QValidator {
public:
    explicit OneLineValidator(QLineEdit* edit) : QValidator(edit), m_edit(edit) {}
    State validate(QString& input, int& pos) const override
    {
        if (!m_edit->isModified())
            return Acceptable;
        const QString before = OneLine(input.left(pos));
        const QString line = OneLine(input);
        if (line != input) {
            input = line;
            pos = int(before.size());
        }
        return Acceptable;
    }

private:
    QLineEdit* m_edit;
};

class OneLineWatcher : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // Every widget is polished once before it is first shown; an edit with a validator of its own (a
        // number field, a spin box) takes no line breaks anyway.
        if (e->type() == QEvent::Polish)
            if (auto* edit = qobject_cast<QLineEdit*>(watched); edit && !edit->validator())
                edit->setValidator(new OneLineValidator(edit));
        return QObject::eventFilter(watched, e);
    }
};

} // namespace

void WatchOneLineFields()
{
    static QPointer<OneLineWatcher> watcher;
    if (watcher || !qApp)
        return;
    watcher = new OneLineWatcher(qApp);
    qApp->installEventFilter(watcher);
}

} // namespace mx
