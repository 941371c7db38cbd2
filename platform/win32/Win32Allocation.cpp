// The program's global operator new and delete, in place of the C++ run
// time's: memory from the C run time's heap, and a failed allocation ends the
// process through the top-level report (nothing is thrown: the program is
// built without exceptions). Linked into the program itself, so that test
// programs sharing the platform library keep the run time's own.
#include <cstdlib>
#include <new>

#include "platform/win32/Win32Internal.h"

namespace {

void* Allocate(std::size_t size, const void* caller) {
    void* memory = std::malloc(size != 0 ? size : 1);
    if (memory == nullptr) Platform::ReportOutOfMemory(caller);
    return memory;
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size, __builtin_return_address(0)); }
void* operator new[](std::size_t size) { return Allocate(size, __builtin_return_address(0)); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
