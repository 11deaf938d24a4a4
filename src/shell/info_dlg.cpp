/*
 * Shows the program's about box, which MakeSplash can turn into a borderless splash window. The
 * constructor places everything by hand from top to bottom, each position derived from the widget
 * above, so the order of those steps matters. The link is a plain label; its mouse, key and focus
 * events are handled in eventFilter, which calls openHomePage.
 */
#include "shell/info_dlg.h"

#include <QDesktopServices>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

#include "core/project_file.h"
#include "core/translation.h"
#include "platform/icons.h"

namespace mx {

namespace {

constexpr int kWidth = 300;
constexpr int kPictureWidth = 260;
constexpr int kPictureHeight = 140;

// The lowest byte is red, then green, then blue; higher bits are ignored. 0xFF8000 gives red 0,
// green 128 and blue 255.
QColor FromColorValue(TColor c)
{
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// The title picture; in splash mode it carries a one-pixel outline so the borderless window has an edge.
class TitleImage : public QLabel {
public:
    using QLabel::QLabel;
    bool outline = false;
    QColor outlineColor = Qt::white;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // The picture is painted first so that the outline lies on top of it.
        QLabel::paintEvent(event);
        if (!outline)
            return;
        QPainter p(this);
        p.setPen(outlineColor);
        p.setBrush(Qt::NoBrush);
        // With a one-pixel pen, drawRect covers one pixel more than the given width and height.
        // For a 260 x 140 label the rectangle is 259 x 139, which keeps the right and bottom edges
        // inside.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

// Name, version and what the program is for; the maker's home page follows as the link.
QString AboutText()
{
    // The Qt version shown is that of the library loaded at run time.
    return QLatin1String(kProgramTitle) + QLatin1Char('\n') +
           Lang3Q("Version 4.0, Dateiformat ", "Version 4.0, file format ",
                  "Version 4.0, format de fichier ") +
           QString::number(kCurrentFileVersion) + QLatin1Char('\n') +
           Lang3Q("Messen, Steuern und Automatisieren", "Measurement, control and automation",
                  "Mesure, commande et automatisation") +
           QLatin1Char('\n') + Lang3Q("mit Qt ", "with Qt ", "avec Qt ") + QLatin1String(qVersion());
}

} // namespace

TInfoDlg::TInfoDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Info"));

    auto* title = new TitleImage(this);
    Titel = title;
    Titel->setGeometry((kWidth - kPictureWidth) / 2, 0, kPictureWidth, kPictureHeight);
    Titel->setScaledContents(true);

    SetOwnPicture();

    L_Adresse = new QLabel(AboutText(), this);
    L_Adresse->setAlignment(Qt::AlignHCenter);
    // The label needs its final size before the next line can centre it.
    L_Adresse->adjustSize();
    L_Adresse->move((kWidth - L_Adresse->width()) / 2, kPictureHeight + 12);

    WebLabel = new QLabel(QStringLiteral("www.marlivox.example"), this);
    WebLabel->setCursor(Qt::PointingHandCursor);
    QPalette pal = WebLabel->palette();
    pal.setColor(QPalette::WindowText, Qt::blue);
    WebLabel->setPalette(pal);
    WebLabel->adjustSize();
    // bottom() is the last pixel row inside the label, so + 1 gives the first row below it and 10
    // is the gap.
    WebLabel->move((kWidth - WebLabel->width()) / 2, L_Adresse->geometry().bottom() + 1 + 10);
    WebLabel->setAttribute(Qt::WA_Hover);
    // Tab reaches the link; Enter or Space opens it.
    WebLabel->setFocusPolicy(Qt::TabFocus);
    WebLabel->installEventFilter(this);

    OKBtn = new QPushButton(QStringLiteral("&OK"), this);
    OKBtn->setDefault(true);
    OKBtn->resize(75, 25);
    OKBtn->move((kWidth - OKBtn->width()) / 2, WebLabel->y() + 34);
    connect(OKBtn, &QPushButton::clicked, this, [this] { done(1); });
    // The box opens with the focus on OK, its default: Enter closes it. The link, before OK in the Tab order,
    // would take the focus first and open the web page instead.
    OKBtn->setFocus();

    // The button is 25 high, so 65 leaves 40 pixels below it.
    setFixedSize(kWidth, OKBtn->y() + 65);
}

// An empty path or an unreadable file brings back the program's own picture and answers false. A
// loaded picture is stretched to the label's fixed size, whatever its proportions.
bool TInfoDlg::LoadPicture(const QString& path)
{
    QPixmap picture;
    if (path.isEmpty() || !picture.load(path)) {
        SetOwnPicture();
        return false;
    }
    Titel->setPixmap(picture);
    return true;
}

void TInfoDlg::SetOwnPicture()
{
    Titel->setPixmap(ProgramTitlePicture(QSize(kPictureWidth, kPictureHeight), devicePixelRatioF()));
}

// Call this before showing the window, since changing window flags hides a visible one. Nothing
// here turns the splash back into the about box.
void TInfoDlg::MakeSplash()
{
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    // The picture covers rows 0 to 139, so the height is 141. The texts and the button lie below
    // that and are cut off.
    setFixedSize(kWidth, Titel->geometry().bottom() + 1 + 1);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, FromColorValue(kSplashColor));
    setPalette(pal);
    setAutoFillBackground(true);
    // Everything around the picture is see-through.
    setMask(QRegion(Titel->geometry()));
    // Valid only because the constructor puts a TitleImage into Titel.
    auto* title = static_cast<TitleImage*>(Titel);
    title->outline = true;
    title->outlineColor = FromColorValue(FrameColor);
    m_splash = true;
}

// Every language other than German gets the English page.
QUrl TInfoDlg::HomePage(int language)
{
    return QUrl(language == kGerman ? QStringLiteral("https://www.marlivox.example/de/")
                                    : QStringLiteral("https://www.marlivox.example/en/"));
}

void TInfoDlg::openHomePage()
{
    const QUrl url = HomePage(LanguageIndex());
    // A handler set here replaces the desktop's browser.
    if (OnOpenUrl)
        OnOpenUrl(url);
    else
        QDesktopServices::openUrl(url);
}

bool TInfoDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == WebLabel) {
        switch (event->type()) {
        case QEvent::Enter:
        case QEvent::Leave:
        case QEvent::FocusIn:
        case QEvent::FocusOut: {
            // Underlined while the mouse is over it or it has the focus.
            const bool hovered =
                event->type() == QEvent::Enter || (event->type() != QEvent::Leave && WebLabel->underMouse());
            QFont f = WebLabel->font();
            // Either reason is enough: when the mouse leaves a link that has the focus, the
            // underline stays.
            f.setUnderline(hovered || WebLabel->hasFocus());
            WebLabel->setFont(f);
            break;
        }
        case QEvent::KeyPress: {
            const auto* key = static_cast<QKeyEvent*>(event);
            // Enter on the number pad carries the keypad modifier, so that one is allowed;
            // Ctrl+Enter, for example, is not taken.
            if (!(key->modifiers() & ~Qt::KeypadModifier) &&
                (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
                 key->key() == Qt::Key_Space)) {
                openHomePage();
                // Ends the key here. Passed on, Enter would reach the dialog and press its default
                // button, closing the box.
                return true;
            }
            break;
        }
        case QEvent::MouseButtonRelease:
            // Other mouse buttons are left to the label.
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                openHomePage();
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace mx
