#include <QApplication>
#include <gtest/gtest.h>

#include "core/numtext.h"
#include "support/message_capture.h"

int main(int argc, char** argv)
{
    // Discovery runs the binary without the ctest environment, so the headless default is set here too.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    // As the program says it: the browser plugin's web engine, loaded after the application, shares its GL
    // contexts.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // As the program does: the desktop's number format reaches user texts only, never C library numbers.
    mx::KeepCNumericLocale();
    // No test may block on a message box; every message is recorded instead.
    mx::test::MessageCapture::installGlobal();
    return RUN_ALL_TESTS();
}
