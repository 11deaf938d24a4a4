#include "shell/startup.h"

#include <QApplication>
#include <QTimer>

#include "core/folders.h"
#include "core/translation.h"
#include "platform/paths.h"
#include "shell/info_dlg.h"

namespace mx {

namespace {

QString ProgramFile(const char* name)
{
    return ResolveCaseInsensitive(ProgramFolder() + QLatin1String(name));
}

} // namespace

void InitLanguage()
{
    SetLanguageIndex(ReadLanguageIndex());
    BuildTranslationTable();
}

std::unique_ptr<TInfoDlg> ShowSplash()
{
    if (IsRuntimeMode())
        return nullptr;
    auto splash = std::make_unique<TInfoDlg>();
    splash->LoadPicture(ProgramFile("TITEL.BMP"));
    splash->MakeSplash();
    splash->show();
    splash->repaint();
    QCoreApplication::processEvents();
    return splash;
}

std::unique_ptr<TInfoDlg> CreateAboutBox()
{
    auto about = std::make_unique<TInfoDlg>();
    about->LoadPicture(ProgramFile("titel.bmp"));
    return about;
}

int ExitAfterMs()
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("MX_EXIT_AFTER_MS", &ok);
    return ok && ms > 0 ? ms : 0;
}

int RunProgram(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("marlivox40"));
    QApplication::setApplicationDisplayName(QStringLiteral("Marlivox 4.0"));

    InitLanguage();
    std::unique_ptr<TInfoDlg> splash = ShowSplash();

    // The main window is created here; until it exists the splash gives way to the about box, whose OK ends
    // the program.
    splash.reset();
    std::unique_ptr<TInfoDlg> about = CreateAboutBox();
    about->show();

    if (const int ms = ExitAfterMs())
        QTimer::singleShot(ms, &app, &QCoreApplication::quit);

    const int rc = app.exec();
    about.reset();
    FreeTranslationTable();
    return rc;
}

} // namespace mx
