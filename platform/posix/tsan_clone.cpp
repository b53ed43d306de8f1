// Linked into every program of a ThreadSanitizer build (MIRTOLO_TSAN), and nowhere else.
//
// Qt starts a child process (QProcess: the file opener here, psql and localedef in the tests)
// with clone(CLONE_VM | CLONE_VFORK): the child borrows the parent's memory until it execs.
// ThreadSanitizer's clone interceptor (clang 14) resets its per-thread state in the child as
// after a fork; in borrowed memory that state is the parent's, and the parent then stops on
// the runtime's own check. Dropping the two flags makes it a fork, which the interceptor was
// made for. Qt's child reports a failed exec through a pipe and Qt starts children with fork
// where vfork is not available, so it works the same either way.
#include <sched.h>

#include <cstdarg>

// The interceptor this definition stands in front of; the runtime's own "clone" is weak.
extern "C" int __interceptor_clone(int (*fn)(void*), void* stack, int flags, void* arg, int* parentTid,
                                   void* tls, int* childTid);

extern "C" int clone(int (*fn)(void*), void* stack, int flags, void* arg, ...) noexcept {
    va_list rest;
    va_start(rest, arg);
    int* parentTid = va_arg(rest, int*);
    void* tls = va_arg(rest, void*);
    int* childTid = va_arg(rest, int*);
    va_end(rest);
    constexpr int sharedUntilExec = CLONE_VM | CLONE_VFORK;
    if ((flags & sharedUntilExec) == sharedUntilExec)
        flags &= ~sharedUntilExec;
    return __interceptor_clone(fn, stack, flags, arg, parentTid, tls, childTid);
}
