#include "bench/list_session.h"

#include "bench/bench_util.h"
#include "data/u_dmCon.h"
#include "lists/grid/view/filter_row_header.h"
#include "lists/grid/view/grid_table_view.h"
#include "lists/grid/view/list_grid.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPixmap>
#include <QTest>

#include <optional>

namespace {

volatile int g_sink = 0;

// Each pass sleeps until an event arrives, so done() is asked again only after one. A live
// StallProbe's 5 ms timer keeps that sleep short.
void runEventsUntil(const std::function<bool()>& done) {
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// The paint that shows what the last action changed: the events it posted first.
void paint(ListGrid& grid) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    const QPixmap shown = grid.grab();
    g_sink = g_sink + shown.width();
}

} // namespace

void BenchDesktop::errorBox(const QString&, const QString& text) {
    fail("the window showed an error: " + text.toStdString());
}

ListSession::ListSession(const ListKind& kind, TdmCon& dm)
    : m_window(kind.make()) {
    m_window->show(); // no query bound yet: the showing reads nothing
    QTest::qWait(20);
    kind.bind(*m_window, dm);
}

ListSession::~ListSession() {
    // A read or a derivation may still be running; it is waited out here, while the window it
    // belongs to exists.
    m_window->hide();
    waitIdle();
}

ListGrid& ListSession::grid() const {
    return *m_window->cxGrid1;
}

int ListSession::column(const char* name) const {
    const int c = grid().model().columnIndex(QString::fromLatin1(name));
    if (c < 0)
        fail(std::string("the window has no column ") + name);
    return c;
}

bool ListSession::busy() const {
    return m_window->busy() || grid().model().deriving();
}

void ListSession::waitIdle() const {
    runEventsUntil([this] { return !busy(); });
}

namespace {

// A user at work while the rows arrive: every tenth of a second the rows shown are scrolled to
// their end and painted, and a letter typed into the filter row is taken back two actions later
// (so the rows wanted at the end are the plain result again).
class StreamUser {
public:
    StreamUser(ListGrid& grid, int column)
        : m_grid(grid)
        , m_edit(grid.view()->filterRowHeader()->filterEdit(column)) {
        m_since.start();
    }
    void act() {
        if (m_since.elapsed() < 100)
            return;
        m_since.restart();
        m_grid.view()->scrollToBottom();
        paint(m_grid);
        ++m_actions;
        if (m_actions == 2)
            type(m_edit, QLatin1Char('S'));
        else if (m_actions == 4)
            QTest::keyClick(m_edit, Qt::Key_Backspace);
    }

private:
    ListGrid& m_grid;
    FilterRowEdit* m_edit;
    QElapsedTimer m_since;
    int m_actions = 0;
};

} // namespace

Moment ListSession::showRows(const QElapsedTimer& since, double cpuStart, Moment* firstRows) {
    m_window->FormShow();
    if (m_window->state() != ListWindow::State::Reading)
        fail("the window did not start reading");
    std::optional<Moment> first;
    StreamUser user(grid(), column("articol"));
    // Rows the grid takes while the read goes on are painted as they come, as the screen
    // would show them; rows that come with the read's end are the whole result's paint.
    runEventsUntil([&] {
        if (m_window->state() != ListWindow::State::Reading)
            return true;
        if (firstRows && !first && grid().model().rowCount() > 0) {
            paint(grid());
            first = Moment{msSince(since), cpuMs() - cpuStart, residentKiB()};
        }
        if (first)
            user.act();
        return false;
    });
    paint(grid());
    const Moment shown{msSince(since), cpuMs() - cpuStart, residentKiB()};
    if (firstRows)
        *firstRows = first.value_or(shown);
    if (!m_window->query()->active())
        fail("the window's read did not succeed");
    return shown;
}

OpenFigures ListSession::open(StallProbe& probe, const Settling& settling) {
    QTest::qWait(20); // what the showing and the binding posted runs first
    OpenFigures f;
    const int threadsBefore = threadCount();
    PeakWatch peak(probe);
    f.beforeKiB = peak.start();
    f.peakReset = peak.resetWorked();
    QElapsedTimer clock;
    clock.start();
    const double cpuStart = cpuMs();
    f.shown = showRows(clock, cpuStart, &f.firstRows);
    f.settled = settling.wait(clock, cpuStart, threadsBefore, [this] { return busy(); });
    f.stallMs = probe.end();
    f.peakKiB = peak.peakKiB();
    f.rows = grid().model().rowCount();
    if (static_cast<size_t>(f.rows) != m_window->query()->recordCount())
        fail("the grid shows " + std::to_string(f.rows) + " rows of the query's " +
             std::to_string(m_window->query()->recordCount()));
    return f;
}

double userStep(ListGrid& grid, StallProbe& probe, const std::function<void()>& action,
                const std::function<bool()>& busy, double& stall) {
    probe.begin();
    QElapsedTimer clock;
    clock.start();
    action();
    runEventsUntil([&] { return !busy(); });
    paint(grid);
    const double took = msSince(clock);
    stall = probe.end();
    return took;
}

void type(QWidget* edit, QChar ch) {
    // Qt's codes for A to Z and 0 to 9 equal their ASCII values, so 'm' becomes 0x4D, Key_M. An
    // 'ă' lies beyond 127 and is sent as Key_unknown, with the character in the event's text.
    const int key =
        ch.isLetterOrNumber() && ch.unicode() < 128 ? ch.toUpper().unicode() : int{Qt::Key_unknown};
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(ch));
    QCoreApplication::sendEvent(edit, &press);
    QCoreApplication::sendEvent(edit, &release);
}

void clickHeader(ListGrid& grid, int column) {
    FilterRowHeader* header = grid.view()->filterRowHeader();
    // The middle of the section: one that starts at 100 and is 80 wide is clicked at x = 140.
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                    header->headerHeight() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}
