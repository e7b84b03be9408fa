// Loaded into each test worker process: on a fatal signal it writes the signal's name and the
// native backtrace to a file descriptor, then hands the signal on to the handler installed
// before it (Python's faulthandler, which adds the Python traceback and ends the process).
// The handler calls only async-signal-safe functions; backtrace() loads its unwinder on its
// first call, which install() makes outside any handler.

#include <execinfo.h>
#include <signal.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <iterator>

namespace native_backtrace {

struct Fatal {
    int signal;
    const char* text;
};
constexpr Fatal fatal[] = {
    {SIGSEGV, "SIGSEGV (segmentation fault)"}, {SIGBUS, "SIGBUS (bus error)"},
    {SIGFPE, "SIGFPE (arithmetic fault)"},     {SIGILL, "SIGILL (illegal instruction)"},
    {SIGABRT, "SIGABRT (abort)"},
};
struct sigaction previous[std::size(fatal)];
int output = -1;

void put(const char* text)
{
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t written = write(output, text, left);
        if (written <= 0) return;
        text += written;
        left -= static_cast<std::size_t>(written);
    }
}

void onFatalSignal(int signal, siginfo_t*, void*)
{
    std::size_t i = 0;
    while (i < std::size(fatal) && fatal[i].signal != signal) ++i;
    if (i == std::size(fatal)) return;
    put("Fatal signal ");
    put(fatal[i].text);
    put("\nNative backtrace (innermost first):\n");
    void* frames[64];
    backtrace_symbols_fd(frames, backtrace(frames, static_cast<int>(std::size(frames))), output);
    put("\n");
    // The handler before ours takes the signal, which stays blocked until this one returns.
    sigaction(signal, &previous[i], nullptr);
    raise(signal);
}

}  // namespace native_backtrace

// Installs the handler for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT, writing to fd.
// Returns 0, or -1 when a handler could not be installed.
extern "C" __attribute__((visibility("default"))) int native_backtrace_install(int fd)
{
    void* frame[1];
    backtrace(frame, 1);
    native_backtrace::output = fd;
    struct sigaction action {};
    action.sa_sigaction = native_backtrace::onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(native_backtrace::fatal); ++i) {
        if (sigaction(native_backtrace::fatal[i].signal, &action, &native_backtrace::previous[i]) != 0) return -1;
    }
    return 0;
}
