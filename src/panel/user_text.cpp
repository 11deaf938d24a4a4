#include "panel/user_text.h"

#include <QLabel>
#include <QTextDocument>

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

} // namespace mx
