// Reads of a mapped file that may fault. A file cut short under its mapping,
// or a disk or network share that fails to deliver a page, raises a bus error
// at the read (SIGBUS on Linux, an in-page error on Windows), which would end
// the process. Reads made inside a guard end the guard instead.
#pragma once

#include <type_traits>

namespace Platform {

// Runs read(context) and returns true, or returns false as soon as a read of
// mapped memory inside it faults. Whatever `read` runs through when a fault
// comes is left at once, without unwinding: it must hold no lock and no
// object that needs a destructor. Guards may not be nested.
bool run_guarded(void (*read)(void*), void* context);

template <typename Read>
bool guarded(Read&& read) {
    using Callable = std::remove_reference_t<Read>;
    return run_guarded([](void* context) { (*static_cast<Callable*>(context))(); }, &read);
}

} // namespace Platform
