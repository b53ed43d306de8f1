// Another program for the clipboard tests on a real display: at each line on its input it puts
// that line on the clipboard and answers "held"; it ends when its input closes.
#include <QClipboard>
#include <QGuiApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    const QGuiApplication app(argc, argv);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [] {
        std::string line;
        char c = 0;
        while (::read(STDIN_FILENO, &c, 1) == 1 && c != '\n')
            line.push_back(c);
        if (line.empty() && c != '\n') {
            QCoreApplication::quit();
            return;
        }
        QGuiApplication::clipboard()->setText(QString::fromStdString(line));
        std::puts("held");
        std::fflush(stdout);
    });
    std::puts("ready");
    std::fflush(stdout);
    return QCoreApplication::exec();
}
