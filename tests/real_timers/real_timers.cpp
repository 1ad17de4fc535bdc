// Preloaded ahead of libfaketime by tests/at_local_time.sh. libfaketime moves the wall clock, and
// it also rewrites the absolute deadline of every timerfd as if it were on that clock, even on
// the boot-time clock it is told to leave alone: a continuous timer's deadline then lands hours
// away, or before boot and is refused. Our processes arm timerfds on boot time only, so every
// deadline goes to the C library as given.

#include <dlfcn.h>
#include <sys/timerfd.h>

extern "C" int timerfd_settime(int fd, int flags, const itimerspec* value, itimerspec* old) {
    using Settime = int (*)(int, int, const itimerspec*, itimerspec*);
    static const Settime real = [] {
        void* libc = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
        return libc ? reinterpret_cast<Settime>(dlsym(libc, "timerfd_settime")) : nullptr;
    }();
    return real(fd, flags, value, old);
}
