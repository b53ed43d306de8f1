#pragma once

#include "shell/desktop.h"

#include <QStringList>

// Stands in for the desktop facilities: records every box, answers the save dialog with a
// prepared name and the shell open with a prepared code. Installed for its lifetime.
class FakeDesktop final : public Desktop {
public:
    FakeDesktop() { setDesktop(this); }
    ~FakeDesktop() override { setDesktop(nullptr); }
    FakeDesktop(const FakeDesktop&) = delete;
    FakeDesktop& operator=(const FakeDesktop&) = delete;

    void errorBox(const QString& caption, const QString& text) override {
        captions << caption;
        errors << text;
    }
    void infoBox(const QString& caption, const QString& text) override {
        captions << caption;
        infos << text;
    }
    QString saveFileName(QWidget*, const QString& filter, const QString& proposed) override {
        lastFilter = filter;
        lastProposed = proposed;
        return saveAnswer;
    }
    void openFile(QWidget*, const QString& path, std::function<void(int)> done) override {
        opened << path;
        if (forwardOpen)
            forwardOpen(path, std::move(done));
        else
            done(openResult);
    }

    QStringList captions;
    QStringList errors;
    QStringList infos;
    QStringList opened;
    QString lastFilter;
    QString lastProposed;
    QString saveAnswer;
    int openResult = 42;
    std::function<void(const QString&, std::function<void(int)>)> forwardOpen;
};
