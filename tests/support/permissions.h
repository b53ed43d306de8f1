#pragma once

#include <QtGlobal>

#ifdef Q_OS_LINUX
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

// Tests run as root in CI, and root reads and writes every file whatever its mode. Dropping the
// two capabilities that bypass file permissions from this thread's effective set makes the
// kernel refuse as it would an ordinary user; they stay permitted and come back afterwards.
// Elsewhere, and for an ordinary user, there is nothing to drop.
class WithoutPermissionOverride {
public:
#ifdef Q_OS_LINUX
    WithoutPermissionOverride() {
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        m_header.pid = 0;
        if (syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        reduced[0].effective &= ~(CAP_TO_MASK(CAP_DAC_OVERRIDE) | CAP_TO_MASK(CAP_DAC_READ_SEARCH));
        m_dropped = syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~WithoutPermissionOverride() {
        if (m_dropped)
            syscall(SYS_capset, &m_header, m_saved);
    }
#else
    WithoutPermissionOverride() = default;
#endif
    Q_DISABLE_COPY_MOVE(WithoutPermissionOverride)

private:
#ifdef Q_OS_LINUX
    __user_cap_header_struct m_header{};
    __user_cap_data_struct m_saved[2]{};
    bool m_dropped = false;
#endif
};
