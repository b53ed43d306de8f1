#pragma once

#include <QString>
#include <functional>

class QWidget;

// The desktop facilities the windows reach for: the error and information boxes, the save
// dialog and opening a file with its associated application. Production code uses the real
// ones; tests install a recording stand-in with setDesktop().
class Desktop {
public:
    virtual ~Desktop() = default;
    virtual void errorBox(const QString& caption, const QString& text) = 0;
    virtual void infoBox(const QString& caption, const QString& text) = 0;
    // Empty result: the user cancelled.
    virtual QString saveFileName(QWidget* parent, const QString& filter, const QString& proposed) = 0;
    // Opens the file with its associated application; done() receives the shell's result code
    // (above 32: opened), possibly after this call returns.
    virtual void openFile(QWidget* owner, const QString& path, std::function<void(int)> done) = 0;
};

Desktop& desktop();
// Replaces the desktop facilities (nullptr restores the real ones); the caller keeps ownership.
void setDesktop(Desktop* replacement);
