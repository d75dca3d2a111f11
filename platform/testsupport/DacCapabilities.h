#pragma once
// Root meets permission bits as any user does once the calling thread's effective capability set lacks
// CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH: for tests of what a file or folder the user cannot read or
// write does. Capabilities belong to the thread: whatever must meet the bits runs on the thread that
// took them out. Without the capabilities (not root) nothing changes.
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace testsupport {

// Puts the two capabilities into (on) or takes them out of the calling thread's effective set.
inline void SetDacCapabilities(bool on) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0) return;
    const unsigned bits = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
    if (on)
        data[0].effective |= bits & data[0].permitted;
    else
        data[0].effective &= ~bits;
    ::syscall(SYS_capset, &header, data);
}

}  // namespace testsupport
