#include "app/startup.h"
#include "app/u_frmMenuMirtolo.h"
#include "data/background_task.h"
#include "data/settings.h"
#include "shell/fonts.h"
#include "shell/qt_translations.h"
#include "shell/shell.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    setApplicationTitle(applicationTitleFromPath(QCoreApplication::applicationFilePath()));
    QGuiApplication::setApplicationDisplayName(QString());
    // Wayland desktops match the window to its menu entry by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("ro.mirtolo.Mirtolo"));
    loadWindowsFonts();
    const auto qtTexts = installQtTranslations(QLocale::system(), qtTranslationsFolders());

    int result = 1;
    guarded([&] {
        Startup startup(Settings::load());
        startup.mainWindow().show();
        result = QApplication::exec();
    });
    // Work left in a step it cannot stop would hold the exit (and run into the statics that
    // exit destroys): its files are gone, so the process ends here.
    if (BackgroundTask::leftBehind()) {
        std::fflush(nullptr);
        std::_Exit(result);
    }
    return result;
}
