#include "shell/desktop.h"

#include "data/file_paths.h"
#include "platform/platform.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QWidget>

namespace {

class RealDesktop final : public Desktop {
public:
    // The texts come from servers, files, users and paths: shown as they are, never guessed to
    // be markup ("<b>" drawn bold, "<img>" fetched, "&amp;" resolved).
    void errorBox(const QString& caption, const QString& text) override {
        QMessageBox box(QMessageBox::Critical, caption, QString(), QMessageBox::Ok);
        box.setTextFormat(Qt::PlainText);
        box.setText(text);
        box.exec();
    }

    void infoBox(const QString& caption, const QString& text) override {
        QMessageBox box(QMessageBox::Information, caption, QString(), QMessageBox::Ok);
        box.setTextFormat(Qt::PlainText);
        box.setText(text);
        box.exec();
    }

    QString saveFileName(QWidget* parent, const QString& filter, const QString& proposed) override {
        // Exporting again to the same name replaces the workbook without a question.
        return QFileDialog::getSaveFileName(parent, QString(), proposed, filter, nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    }

    void openFile(QWidget* owner, const QString& path, std::function<void(int)> done) override {
        // UTF-16 to the native encoding; a wide string would go through the C locale and
        // throw on any non-ASCII file name on POSIX.
        void* window = owner ? reinterpret_cast<void*>(owner->window()->winId()) : nullptr;
        platform::openWithAssociatedApplication(toPath(path), window, std::move(done));
    }
};

Desktop* g_replacement = nullptr;

} // namespace

Desktop& desktop() {
    static RealDesktop real;
    return g_replacement ? *g_replacement : real;
}

void setDesktop(Desktop* replacement) {
    g_replacement = replacement;
}
