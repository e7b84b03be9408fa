#pragma once

// The one iteration engine of the elementwise operations (compare, assign, fill, compound
// operators, copies). A walk orders the axes of its operands by the byte strides of the first
// operand (the destination, when there is one), merges axes that lie contiguously together
// in every operand, and hands out runs along the innermost axis; each operation picks its
// element types once per call and loops over a run with a typed body. When the second
// operand lies in another order (a transpose, C into Fortran), the two innermost axes are
// walked in square blocks, so that both sides stay in the cache.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <span>
#include <type_traits>
#include <vector>


namespace core_detail {

// The items of one operand: first item, extents, byte strides (zero for a broadcast axis).
struct StridedItems {
    char* data;
    std::span<const size_t> shape;
    std::span<const size_t> strides;
    size_t itemSize;
};

// A short list of values per axis: up to N in the object itself, more on the heap, so that
// the walk of an array of few dimensions allocates nothing.
template <typename T, size_t N = 8>
class AxisValues {
public:
    AxisValues() = default;
    AxisValues(size_t n, const T& value) { assign(n, value); }
    // Copies take the values in use only: the rest of the local ones are never written.
    AxisValues(const AxisValues& other) : heap_(other.heap_), size_(other.size_)
    {
        if (heap_.empty()) std::copy(other.begin(), other.end(), local_.begin());
    }
    AxisValues& operator=(const AxisValues& other)
    {
        if (this != &other) {
            heap_ = other.heap_;
            size_ = other.size_;
            if (heap_.empty()) std::copy(other.begin(), other.end(), local_.begin());
        }
        return *this;
    }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T* data() { return heap_.empty() ? local_.data() : heap_.data(); }
    const T* data() const { return heap_.empty() ? local_.data() : heap_.data(); }
    T& operator[](size_t i) { return data()[i]; }
    const T& operator[](size_t i) const { return data()[i]; }
    T* begin() { return data(); }
    T* end() { return data() + size_; }
    const T* begin() const { return data(); }
    const T* end() const { return data() + size_; }
    T& back() { return data()[size_ - 1]; }

    void assign(size_t n, const T& value)
    {
        reserve(n);
        std::fill_n(data(), n, value);
        size_ = n;
    }
    void resize(size_t n)
    {
        reserve(n);
        if (n > size_) std::fill(data() + size_, data() + n, T{});
        size_ = n;
    }
    void push_back(const T& value)
    {
        reserve(size_ + 1);
        data()[size_++] = value;
    }

private:
    void reserve(size_t n)
    {
        const size_t capacity = heap_.empty() ? N : heap_.size();
        if (n <= capacity) return;
        std::vector<T> grown(std::max(n, 2 * capacity));
        std::copy(begin(), end(), grown.begin());
        heap_.swap(grown);
    }

    std::array<T, N> local_;  // uninitialised past size_
    std::vector<T> heap_;
    size_t size_ = 0;
};

enum class WalkOrder {
    Memory,  // any order that suits the memory of the operands
    C,       // C index order (last index fastest), for results whose order shows
};

struct Walk {
    static constexpr size_t maxOperands = 2;
    size_t operands = 0;
    size_t items = 0;
    // Axes innermost first, at least two (padded with axes of extent 1).
    AxisValues<size_t> extent;
    std::array<AxisValues<ptrdiff_t>, maxOperands> stride;
    std::array<char*, maxOperands> base{};
    // Items of axis 0 and of axis 1 taken together in one block.
    size_t block0 = 1;
    size_t block1 = 1;
    // Whether the second operand steps least along axis 1 (the walk then goes in blocks).
    bool transposed = false;

    // Byte step along the innermost axis of an operand.
    ptrdiff_t inner(size_t operand) const { return stride[operand][0]; }
};

// Plans the walk over one or two operands of the same item count. Operands of different
// shapes are paired item by item in C index order; their axes are split into a common shape,
// and false is returned when there is none (the caller then copies one operand into C order).
bool planWalk(Walk& walk, std::span<const StridedItems> operands, WalkOrder order);

// The loop nest of a walk, compiled once: calls run(context, p, n) for every run, p[k] the
// first item of operand k, n the items of the run; false from run stops the walk.
using RunFunction = bool (*)(void* context, char* const* p, size_t n);
bool forEachRunOfWalk(const Walk& w, RunFunction run, void* context);

// The same for a walk in blocks whose first operand steps by itemSize along axis 0 and whose
// second steps by itemSize along axis 1 (a transpose): each strip of a block of the second
// operand is first transposed into a buffer on the stack, and the runs are handed out with
// p[1] in that buffer, so that both operands of every run step by itemSize (1, 2, 4 or 8).
bool forEachRunOfStagedWalk(const Walk& w, size_t itemSize, RunFunction run, void* context);

// Whether the processor has 256-bit vector instructions (AVX2), asked once.
bool hasWideVectors();

template <typename R>
struct RunCall {
    static bool run(R& r, char* const* p, size_t n)
    {
        if constexpr (std::is_same_v<decltype(r(p, n)), bool>) {
            return r(p, n);
        } else {
            r(p, n);
            return true;
        }
    }
    static bool call(void* context, char* const* p, size_t n) { return run(*static_cast<R*>(context), p, n); }
#if defined(__x86_64__) && defined(__GNUC__)
    // The same run compiled for AVX2: everything it calls is inlined here (flatten), so that
    // its loop bodies become 256-bit vector loops, which keep more memory accesses in flight
    // than 128-bit ones.
    [[gnu::target("avx2"), gnu::flatten]] static bool callWide(void* context, char* const* p, size_t n)
    {
        return run(*static_cast<R*>(context), p, n);
    }
#endif
};

// Calls run(p, n) for every run: p[k] the first item of operand k, n the items of the run,
// which follow at the operand's inner() byte step. A run that returns false stops the walk,
// and the result is then false. With wide, the run is also compiled for AVX2 and taken so
// where the processor has it. With a stagedItemSize, the walk is forEachRunOfStagedWalk's.
template <size_t N, bool wide = false, typename Run>
bool forEachRun(const Walk& w, Run&& run, size_t stagedItemSize = 0)
{
    static_assert(N >= 1 && N <= Walk::maxOperands);
    using R = std::remove_reference_t<Run>;
    RunFunction call = &RunCall<R>::call;
#if defined(__x86_64__) && defined(__GNUC__)
    if constexpr (wide) {
        // The other side on a processor without AVX2 alone.
        if (hasWideVectors()) call = &RunCall<R>::callWide;  // GCOVR_EXCL_BR_LINE
    }
#endif
    void* context = const_cast<void*>(static_cast<const void*>(&run));
    if (stagedItemSize != 0) return forEachRunOfStagedWalk(w, stagedItemSize, call, context);
    return forEachRunOfWalk(w, call, context);
}

// One item of T read from or written to memory of any alignment.
template <typename T>
inline T load(const char* p)
{
    T value;
    std::memcpy(&value, p, sizeof(T));
    return value;
}

template <typename T>
inline void store(char* p, const T& value)
{
    std::memcpy(p, &value, sizeof(T));
}

// The byte step of a run: a constant for unit-stride and broadcast runs, so that their loop
// bodies are compiled apart and the compiler can turn them into vector loops.
template <ptrdiff_t S>
struct FixedStep {
    constexpr operator ptrdiff_t() const { return S; }
};

// The loop bodies compiled for a walk: all of them (unit-stride and over a broadcast second
// operand, both also for AVX2; any steps), and a transpose of items of one size walked through
// a staging buffer with the unit-stride body; the same without the staging; or only the last,
// where speed matters less than the code that one body per pair of element types adds.
enum class Bodies { All, Unstaged, General };

// Calls body(p, n, step0) or body(p, n, step0, step1) for every run, S0 and S1 being the item
// sizes of the operands.
template <size_t S0, Bodies bodies = Bodies::All, typename Body>
bool forEachRunOf(const Walk& w, Body&& body)
{
    constexpr auto s0 = static_cast<ptrdiff_t>(S0);
    const ptrdiff_t a = w.inner(0);
    if constexpr (bodies != Bodies::General) {
        if (a == s0) {
            return forEachRun<1, true>(w, [&body](char* const* p, size_t n) { return body(p, n, FixedStep<s0>{}); });
        }
    }
    return forEachRun<1>(w, [&body, a](char* const* p, size_t n) { return body(p, n, a); });
}

// The largest second operand of a transpose that is walked through a staging buffer.
inline constexpr size_t stagedWalkBytes = size_t{64} << 20;

template <size_t S0, size_t S1, Bodies bodies = Bodies::All, typename Body>
bool forEachRunOf(const Walk& w, Body&& body)
{
    constexpr auto s0 = static_cast<ptrdiff_t>(S0);
    constexpr auto s1 = static_cast<ptrdiff_t>(S1);
    const ptrdiff_t a = w.inner(0);
    const ptrdiff_t b = w.inner(1);
    if constexpr (bodies == Bodies::All && S0 == S1 && (S0 == 1 || S0 == 2 || S0 == 4 || S0 == 8)) {
        // A transpose in cache-sized blocks: the second operand's strips are staged. Beyond
        // stagedWalkBytes the unstaged walk keeps pace with memory as well (it was the faster
        // one at 1.6e7 items of 8 bytes).
        if (a == s0 && w.transposed && w.stride[1][1] == s1 && w.items <= stagedWalkBytes / S1) {
            return forEachRun<2, true>(
                w, [&body](char* const* p, size_t n) { return body(p, n, FixedStep<s0>{}, FixedStep<s1>{}); }, S1);
        }
    }
    if constexpr (bodies != Bodies::General) {
        if (a == s0 && b == s1) {
            return forEachRun<2, true>(w, [&body](char* const* p, size_t n) {
                return body(p, n, FixedStep<s0>{}, FixedStep<s1>{});
            });
        }
        if (a == s0 && b == 0) {
            return forEachRun<2, true>(w, [&body](char* const* p, size_t n) {
                return body(p, n, FixedStep<s0>{}, FixedStep<0>{});
            });
        }
    }
    return forEachRun<2>(w, [&body, a, b](char* const* p, size_t n) { return body(p, n, a, b); });
}

// Item i of a run. A constant step is kept in unsigned arithmetic, which the compiler
// recognises as a unit-stride (or broadcast) access.
inline char* at(char* p, size_t i, ptrdiff_t step) { return p + static_cast<ptrdiff_t>(i) * step; }
template <ptrdiff_t S>
inline char* at(char* p, size_t i, FixedStep<S>)
{
    return p + i * static_cast<size_t>(S);
}

// Calls f(x_i) or f(x_i, y_i) for the n items of a run, or until f returns false (then false).
// A constant step is indexed, the access pattern the compiler turns into vector loops; any other
// step moves the pointers, an addition per item where indexing takes a multiplication, four
// items a round where nothing stops the loop (more accesses in flight when the items miss the
// cache).
template <typename F, typename A>
inline bool eachItemOfRun(F& f, char* x, size_t n, A a)
{
    constexpr bool stops = std::is_same_v<decltype(f(x)), bool>;
    if constexpr (std::is_same_v<A, ptrdiff_t>) {
        if constexpr (!stops) {
            for (; n >= 4; n -= 4, x += 4 * a) {
                f(x);
                f(x + a);
                f(x + 2 * a);
                f(x + 3 * a);
            }
        }
        for (; n > 0; --n, x += a) {
            if constexpr (stops) {
                if (!f(x)) return false;
            } else {
                f(x);
            }
        }
    } else {
        for (size_t i = 0; i < n; ++i) {
            if constexpr (stops) {
                if (!f(at(x, i, a))) return false;
            } else {
                f(at(x, i, a));
            }
        }
    }
    return true;
}

template <typename F, typename A, typename B>
inline bool eachPairOfRun(F& f, char* x, char* y, size_t n, A a, B b)
{
    constexpr bool stops = std::is_same_v<decltype(f(x, y)), bool>;
    if constexpr (std::is_same_v<A, ptrdiff_t> || std::is_same_v<B, ptrdiff_t>) {
        const auto da = static_cast<ptrdiff_t>(a);
        const auto db = static_cast<ptrdiff_t>(b);
        if constexpr (!stops) {
            for (; n >= 4; n -= 4, x += 4 * da, y += 4 * db) {
                f(x, y);
                f(x + da, y + db);
                f(x + 2 * da, y + 2 * db);
                f(x + 3 * da, y + 3 * db);
            }
        }
        for (; n > 0; --n, x += da, y += db) {
            if constexpr (stops) {
                if (!f(x, y)) return false;
            } else {
                f(x, y);
            }
        }
    } else {
        for (size_t i = 0; i < n; ++i) {
            if constexpr (stops) {
                if (!f(at(x, i, a), at(y, i, b))) return false;
            } else {
                f(at(x, i, a), at(y, i, b));
            }
        }
    }
    return true;
}

// Calls item(p0) or item(p0, p1) for every item.
template <size_t S0, Bodies bodies = Bodies::All, typename Item>
void forEachItemOf(const Walk& w, Item&& item)
{
    forEachRunOf<S0, bodies>(w, [&item](char* const* p, size_t n, auto a) {
        // The body and the pointers in locals: a store through char* could otherwise change
        // them, and the loop could not be turned into a vector loop.
        std::decay_t<Item> f = item;
        return eachItemOfRun(f, p[0], n, a);
    });
}

template <size_t S0, size_t S1, Bodies bodies = Bodies::All, typename Item>
void forEachItemOf(const Walk& w, Item&& item)
{
    forEachRunOf<S0, S1, bodies>(w, [&item](char* const* p, size_t n, auto a, auto b) {
        std::decay_t<Item> f = item;
        return eachPairOfRun(f, p[0], p[1], n, a, b);
    });
}

// Whether pred holds for every item (or pair of items); the walk stops at the first that fails.
template <size_t S0, Bodies bodies = Bodies::All, typename Pred>
bool allItemsOf(const Walk& w, Pred&& pred)
{
    return forEachRunOf<S0, bodies>(w, [&pred](char* const* p, size_t n, auto a) {
        std::decay_t<Pred> f = pred;
        return eachItemOfRun(f, p[0], n, a);
    });
}

template <size_t S0, size_t S1, Bodies bodies = Bodies::All, typename Pred>
bool allItemsOf(const Walk& w, Pred&& pred)
{
    return forEachRunOf<S0, S1, bodies>(w, [&pred](char* const* p, size_t n, auto a, auto b) {
        std::decay_t<Pred> f = pred;
        return eachPairOfRun(f, p[0], p[1], n, a, b);
    });
}

// Whether every pair of items of type F is equal (== of F: for floating items a NaN equals
// nothing, -0 equals +0). Each block of items is compared into bytes first and the bytes are
// reduced after, two loops without a branch per item that the compiler turns into vector
// loops; the walk stops after the first block with an unequal pair. Without anyStep, only runs
// of constant steps go so; the others, which no vector loop reads, go item by item and stop at
// the first unequal pair.
inline constexpr size_t compareBlock = 256;

template <typename F, bool anyStep = true>
bool allEqualInBlocks(const Walk& w)
{
    static_assert(std::is_arithmetic_v<F> && !std::is_same_v<F, bool>);
    return forEachRunOf<sizeof(F), sizeof(F)>(w, [](char* const* p, size_t n, auto a, auto b) {
        if constexpr (!anyStep && std::is_same_v<decltype(a), ptrdiff_t>) {
            auto same = [](const char* u, const char* v) { return load<F>(u) == load<F>(v); };
            return eachPairOfRun(same, p[0], p[1], n, a, b);
        }
        char* const x = p[0];
        char* const y = p[1];
        unsigned char equal[compareBlock];
        for (size_t i0 = 0; i0 < n; i0 += compareBlock) {
            const size_t m = std::min(compareBlock, n - i0);
            for (size_t i = 0; i < m; ++i) equal[i] = load<F>(at(x, i0 + i, a)) == load<F>(at(y, i0 + i, b));
            unsigned char all = 1;
            for (size_t i = 0; i < m; ++i) all &= equal[i];
            if (!all) return false;
        }
        return true;
    });
}

// Copies the items of source into target, both of the same item size and item count (their
// shapes paired in C index order); the memory of the two must not overlap. Contiguous runs go
// by memcpy, a transpose (each side contiguous along another axis) into a target that stays in
// the cache in small square tiles that read whole cache lines of the source and write whole
// ones of the target, others item by item in the order of the target's memory.
void copyItems(const StridedItems& target, const StridedItems& source);

// Visits the byte address of every item in C index order (last index fastest), for results
// whose order shows.
template <typename F>
void forEachItem(char* base, const std::vector<size_t>& shape, const std::vector<size_t>& strides, size_t itemSize,
                 F&& f)
{
    Walk w;
    const StridedItems operand{base, shape, strides, itemSize};
    planWalk(w, std::span<const StridedItems>(&operand, 1), WalkOrder::C);
    const ptrdiff_t a = w.inner(0);
    forEachRun<1>(w, [&f, a](char* const* p, size_t n) {
        char* x = p[0];
        for (size_t i = 0; i < n; ++i) f(x + static_cast<ptrdiff_t>(i) * a);
    });
}

}  // namespace core_detail
