// Linked into every test program of a ThreadSanitizer build (MIRTOLO_TSAN), and nowhere else.
//
// Qt Gui splits a large fill, image conversion or smooth scaling over a pool of Qt's own
// threads and joins the parts through QSemaphore. Neither the pool's hand-overs nor the
// semaphore's are seen by ThreadSanitizer (Qt is not built with it and locks through futexes),
// and Debian's build leaves those functions unnamed, so the sanitizer reports Qt's own writes
// into a window's pixels as races with nothing a suppression could name. Here every task Gui
// hands to a pool runs at once on the thread that hands it over: each part ends by releasing
// the semaphore its caller acquires once all are handed over, and none waits for another, so
// the painting is the same, on one thread. The only caller outside Qt Core is Gui (Core's own
// calls do not come through this definition); the program's code hands no work to a pool.
#include <QThreadPool>

#include <functional>

void QThreadPool::start(std::function<void()> functionToRun, int /*priority*/) {
    functionToRun();
}
