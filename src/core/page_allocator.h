// An allocator for arrays that can grow to many megabytes (the entries of the largest maps): blocks of
// a megabyte or more are whole pages straight from the system, so they cost no more resident memory
// than their size (the general heap adds a header page to each such block); smaller ones come from the
// heap as usual.
#pragma once

#include <cstddef>
#include <new>

// Under AddressSanitizer every block comes from the heap, so that the sanitizer guards the largest
// arrays too.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KTM_PAGE_ALLOCATOR_HEAP_ONLY 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KTM_PAGE_ALLOCATOR_HEAP_ONLY 1
#endif
#if defined(__unix__) && !defined(KTM_PAGE_ALLOCATOR_HEAP_ONLY)
#define KTM_PAGE_ALLOCATOR_PAGES 1
#include <sys/mman.h>
#endif

namespace ktm
{

template <class T> struct TPageAllocator {
    using value_type = T;
    static constexpr std::size_t kPagedFrom = std::size_t(1) << 20;

    TPageAllocator() noexcept = default;
    template <class U> TPageAllocator(const TPageAllocator<U> &) noexcept {}

    T *allocate(std::size_t n)
    {
        if (n > std::size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
        const std::size_t bytes = n * sizeof(T);
#if defined(KTM_PAGE_ALLOCATOR_PAGES)
        if (bytes >= kPagedFrom) {
            void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p == MAP_FAILED) throw std::bad_alloc();
            return static_cast<T *>(p);
        }
#endif
        return static_cast<T *>(::operator new(bytes, std::align_val_t(alignof(T))));
    }

    void deallocate(T *p, std::size_t n) noexcept
    {
#if defined(KTM_PAGE_ALLOCATOR_PAGES)
        if (n * sizeof(T) >= kPagedFrom) {
            munmap(p, n * sizeof(T));
            return;
        }
#endif
        ::operator delete(p, std::align_val_t(alignof(T)));
    }

    template <class U> bool operator==(const TPageAllocator<U> &) const noexcept
    {
        return true;
    }
};

} // namespace ktm
