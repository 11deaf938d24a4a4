// Another program of the desktop, for the window-manager tests: it takes the X clipboard and the primary
// selection and holds them until it is ended (the X server then leaves them without an owner), or it reads
// the clipboard's text.
//   mx_clipboard_owner text TEXT   holds TEXT
//   mx_clipboard_owner image       holds a picture and nothing else
//   mx_clipboard_owner read        prints the clipboard's text
// It says "held" on its standard output once it holds them.

#include <cstdio>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QString what = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (what == QLatin1String("read")) {
        std::fputs(clipboard->text().toUtf8().constData(), stdout);
        return 0;
    }
    if (what != QLatin1String("image") && !(what == QLatin1String("text") && argc > 2)) {
        std::fputs("usage: mx_clipboard_owner text TEXT | image | read\n", stderr);
        return 2;
    }
    for (const QClipboard::Mode mode : {QClipboard::Clipboard, QClipboard::Selection}) {
        auto* data = new QMimeData;
        if (what == QLatin1String("image")) {
            QImage picture(16, 16, QImage::Format_RGB32);
            picture.fill(Qt::red);
            data->setImageData(picture);
        } else {
            data->setText(QString::fromUtf8(argv[2]));
        }
        clipboard->setMimeData(data, mode);
    }
    std::fputs("held\n", stdout);
    std::fflush(stdout);
    return app.exec();
}
