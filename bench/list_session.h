#pragma once

#include "bench/process_figures.h"
#include "lists/list_window.h"
#include "shell/desktop.h"

#include <QString>

#include <functional>
#include <memory>
#include <string>

class ListGrid;
class TdmCon;

// One of the program's list windows: its query, how to make and bind it, and the columns the
// benchmark types into and sorts by.
struct ListKind {
    std::string name;
    std::string source; // the function that gives its query
    QString sql;
    std::function<std::unique_ptr<ListWindow>()> make;
    std::function<void(ListWindow&, TdmCon&)> bind;
};

template <class Window>
ListKind listKind(std::string name, std::string source) {
    return {std::move(name), std::move(source), Window::sql(), [] { return std::make_unique<Window>(); },
            [](ListWindow& w, TdmCon& dm) { static_cast<Window&>(w).bindDataModule(dm); }};
}

// The desktop the windows reach for: the save dialog answers the benchmark's file, an error box
// ends the program (a failed read must not pass for a fast one).
class BenchDesktop final : public Desktop {
public:
    void errorBox(const QString& caption, const QString& text) override;
    void infoBox(const QString&, const QString&) override { ++infoBoxes; }
    QString saveFileName(QWidget*, const QString&, const QString&) override { return saveAs; }
    void openFile(QWidget*, const QString&, std::function<void(int)>) override {}

    QString saveAs;
    int infoBoxes = 0;
};

// An open's figures, from the action that starts the read.
struct OpenFigures {
    Moment firstRows; // the end of the first paint that shows rows (shown, where none came before)
    Moment shown;     // the end of the paint that shows every row: the whole result
    Moment settled;   // see Settling
    long beforeKiB = 0;
    long peakKiB = 0;
    bool peakReset = false;
    double stallMs = 0; // the window thread's longest stall until settled
    int rows = 0;
};

// A list window shown, its data module bound, nothing read yet; destroyed with the session.
class ListSession {
public:
    ListSession(const ListKind& kind, TdmCon& dm);
    ~ListSession();
    ListSession(const ListSession&) = delete;
    ListSession& operator=(const ListSession&) = delete;

    ListWindow& window() const { return *m_window; }
    ListGrid& grid() const;
    int column(const char* name) const;
    bool busy() const;

    // The read the window's showing starts, to the paint that shows all its rows: wall and
    // processor time counted from since and cpuStart. firstRows, when given, receives the end
    // of the first paint that showed rows while the read still went on (else the same moment).
    Moment showRows(const QElapsedTimer& since, double cpuStart, Moment* firstRows = nullptr);
    // The same from a fresh start, with the window thread's stalls and the memory, until settled.
    OpenFigures open(StallProbe& probe, const Settling& settling);
    void waitIdle() const;

private:
    std::unique_ptr<ListWindow> m_window;
};

// From a user's action to the end of the paint that shows its result, with the event loop
// running until busy() turns false; stall receives the window thread's longest stall.
double userStep(ListGrid& grid, StallProbe& probe, const std::function<void()>& action,
                const std::function<bool()>& busy, double& stall);
// A typed character as the keyboard sends it (QTest's own helpers take Latin-1 only).
void type(QWidget* edit, QChar ch);
void clickHeader(ListGrid& grid, int column);
