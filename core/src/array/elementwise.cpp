// The plan of an elementwise walk, and the copy of items between two layouts.

#include "elementwise.hpp"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace core_detail {

namespace {

struct Axis {
    size_t extent;
    std::array<ptrdiff_t, Walk::maxOperands> stride;
};

ptrdiff_t magnitude(ptrdiff_t s) { return s < 0 ? -s : s; }

// One operand's axes innermost first in C index order, without axes of extent 1, adjacent
// ones merged where the outer one steps over the whole inner one.
std::vector<std::pair<size_t, ptrdiff_t>> mergedAxesOf(const StridedItems& op)
{
    std::vector<std::pair<size_t, ptrdiff_t>> axes;
    for (size_t k = op.shape.size(); k-- > 0;) {
        if (op.shape[k] == 1) continue;
        const auto stride = static_cast<ptrdiff_t>(op.strides[k]);
        if (!axes.empty() && stride == axes.back().second * static_cast<ptrdiff_t>(axes.back().first)) {
            axes.back().first *= op.shape[k];
        } else {
            axes.emplace_back(op.shape[k], stride);
        }
    }
    return axes;
}

// The common axes of two operands of different shapes and the same item count, innermost
// first, pairing their items in C index order: an axis of one is split where the other's
// extent divides it. False when an extent divides neither.
bool commonAxes(const StridedItems& a, const StridedItems& b, AxisValues<Axis>& axes)
{
    auto restA = mergedAxesOf(a);
    auto restB = mergedAxesOf(b);
    size_t i = 0;
    size_t j = 0;
    // Operands of one item count (never 0 here) run out of axes together.
    while (i < restA.size() && j < restB.size()) {  // GCOVR_EXCL_BR_LINE
        auto& [ea, sa] = restA[i];
        auto& [eb, sb] = restB[j];
        if (ea == eb) {
            axes.push_back({ea, {sa, sb}});
            ++i, ++j;
        } else if (ea % eb == 0) {
            axes.push_back({eb, {sa, sb}});
            ea /= eb;
            sa *= static_cast<ptrdiff_t>(eb);
            ++j;
        } else if (eb % ea == 0) {
            axes.push_back({ea, {sa, sb}});
            eb /= ea;
            sb *= static_cast<ptrdiff_t>(ea);
            ++i;
        } else {
            return false;
        }
    }
    return true;
}

// Items of each inner axis in one block of a tiled walk: the block of either operand (at most
// 128 KiB) stays in the second-level cache while each of its cache lines is read or written
// whole, and the runs along the first operand's memory are several cache lines long.
constexpr size_t tileItems = 128;
// The largest target of a transposing copy in tiles: one that stays in the second-level cache.
constexpr size_t cachedTargetBytes = size_t{1} << 20;
// A second operand that steps by less than a cache line along the first one's innermost
// axis already streams.
constexpr ptrdiff_t cacheLine = 64;

// The walk of no axes yet: every operand's first item, two axes of extent 1.
void startWalk(Walk& walk, std::span<const StridedItems> operands)
{
    const size_t n = operands.size();
    walk.operands = n;
    size_t items = 1;
    for (size_t e : operands[0].shape) items *= e;
    walk.items = items;
    for (size_t k = 0; k < n; ++k) walk.base[k] = operands[k].data;
    walk.extent.assign(2, 1);
    for (size_t k = 0; k < n; ++k) walk.stride[k].assign(2, 0);
    walk.block0 = walk.block1 = 1;
    walk.transposed = false;
}

// The axes of the operands innermost first in C index order, without axes of extent 1:
// those of their shape when all have the same, else their common axes (false when none).
bool axesOfOperands(std::span<const StridedItems> operands, AxisValues<Axis>& axes)
{
    const size_t n = operands.size();
    const StridedItems& first = operands[0];
    const bool sameShapes = std::all_of(operands.begin() + 1, operands.end(), [&first](const StridedItems& op) {
        return std::equal(first.shape.begin(), first.shape.end(), op.shape.begin(), op.shape.end());
    });
    if (!sameShapes) return commonAxes(operands[0], operands[1], axes);
    for (size_t d = first.shape.size(); d-- > 0;) {
        if (first.shape[d] == 1) continue;
        Axis axis{first.shape[d], {}};
        for (size_t k = 0; k < n; ++k) axis.stride[k] = static_cast<ptrdiff_t>(operands[k].strides[d]);
        axes.push_back(axis);
    }
    return true;
}

// Smallest step of the first operand innermost; ties go by the second operand, and
// otherwise keep C index order.
void sortInMemoryOrder(AxisValues<Axis>& axes, size_t n)
{
    const auto before = [n](const Axis& x, const Axis& y) {
        for (size_t k = 0; k < n; ++k) {
            if (magnitude(x.stride[k]) != magnitude(y.stride[k])) {
                return magnitude(x.stride[k]) < magnitude(y.stride[k]);
            }
        }
        return false;
    };
    // Insertion sort: stable, without the buffer that std::stable_sort allocates, and the axes
    // are few (the loop is quadratic in the rank only).
    for (size_t i = 1; i < axes.size(); ++i) {
        const Axis axis = axes[i];
        size_t j = i;
        for (; j > 0 && before(axis, axes[j - 1]); --j) axes[j] = axes[j - 1];
        axes[j] = axis;
    }
}

// An axis that steps over the whole axis inside it, in every operand, joins it.
AxisValues<Axis> mergedAxes(const AxisValues<Axis>& axes, size_t n)
{
    AxisValues<Axis> merged;
    for (const Axis& axis : axes) {
        if (!merged.empty()) {
            Axis& inner = merged.back();
            bool joins = true;
            for (size_t k = 0; k < n; ++k) {
                joins = joins && axis.stride[k] == inner.stride[k] * static_cast<ptrdiff_t>(inner.extent);
            }
            if (joins) {
                inner.extent *= axis.extent;
                continue;
            }
        }
        merged.push_back(axis);
    }
    return merged;
}

// Moves to position 1 the axis along which the second of two operands steps least, when
// that is not the innermost one and the innermost one steps by more than a cache line in
// it: the walk then goes in tiles. True when it does.
bool tileForSecondOperand(AxisValues<Axis>& merged)
{
    if (merged.size() < 2) return false;
    size_t j = 1;
    for (size_t d = 2; d < merged.size(); ++d) {
        if (magnitude(merged[d].stride[1]) < magnitude(merged[j].stride[1])) j = d;
    }
    const ptrdiff_t across = magnitude(merged[0].stride[1]);
    if (across <= cacheLine || magnitude(merged[j].stride[1]) >= across) return false;
    std::rotate(merged.begin() + 1, merged.begin() + static_cast<ptrdiff_t>(j),
                merged.begin() + static_cast<ptrdiff_t>(j) + 1);
    return true;
}

// Writes the axes into the walk, padded to two, with the blocks of a tiled walk.
void storeAxes(Walk& walk, AxisValues<Axis>& merged, bool tiled)
{
    const size_t n = walk.operands;
    while (merged.size() < 2) merged.push_back(Axis{1, {}});
    const size_t rank = merged.size();
    walk.extent.resize(rank);
    for (size_t k = 0; k < n; ++k) walk.stride[k].resize(rank);
    for (size_t d = 0; d < rank; ++d) {
        walk.extent[d] = merged[d].extent;
        for (size_t k = 0; k < n; ++k) walk.stride[k][d] = merged[d].stride[k];
    }
    walk.block0 = tiled ? std::min(tileItems, walk.extent[0]) : walk.extent[0];
    walk.block1 = tiled ? std::min(tileItems, walk.extent[1]) : walk.extent[1];
    walk.transposed = tiled;
}

}  // namespace

bool planWalk(Walk& walk, std::span<const StridedItems> operands, WalkOrder order)
{
    startWalk(walk, operands);
    if (walk.items == 0) return true;
    AxisValues<Axis> axes;
    if (!axesOfOperands(operands, axes)) return false;
    const size_t n = operands.size();
    if (order == WalkOrder::Memory) sortInMemoryOrder(axes, n);
    AxisValues<Axis> merged = mergedAxes(axes, n);
    const bool tiled = order == WalkOrder::Memory && n == 2 && tileForSecondOperand(merged);
    storeAxes(walk, merged, tiled);
    return true;
}

bool hasWideVectors()
{
#if defined(__x86_64__) && defined(__GNUC__)
    // The guard of the static, which gcc's code for it branches on: its first call made it.
    static const bool wide = __builtin_cpu_supports("avx2");  // GCOVR_EXCL_BR_LINE
    return wide;
#else
    return false;
#endif
}

namespace {

// Calls block(p, ni, nj) for every block of the two inner axes, p[k] its first item in operand
// k, ni and nj its items along axis 0 and axis 1; false from block stops the walk.
template <typename Block>
bool forEachBlock(const Walk& w, Block&& block)
{
    if (w.items == 0) return true;
    const size_t n = w.operands;
    const size_t rank = w.extent.size();
    const size_t e0 = w.extent[0];
    const size_t e1 = w.extent[1];
    std::array<char*, Walk::maxOperands> origin = w.base;
    AxisValues<size_t> index(rank, 0);
    for (;;) {
        for (size_t jb = 0; jb < e1; jb += w.block1) {
            const size_t nj = std::min(w.block1, e1 - jb);
            for (size_t ib = 0; ib < e0; ib += w.block0) {
                const size_t ni = std::min(w.block0, e0 - ib);
                std::array<char*, Walk::maxOperands> p{};
                for (size_t k = 0; k < n; ++k) {
                    p[k] = origin[k] + static_cast<ptrdiff_t>(ib) * w.stride[k][0] +
                           static_cast<ptrdiff_t>(jb) * w.stride[k][1];
                }
                if (!block(p, ni, nj)) return false;
            }
        }
        // The outer axes, one carry per block of the two inner ones.
        size_t a = 2;
        for (; a < rank; ++a) {
            if (++index[a] < w.extent[a]) {
                for (size_t k = 0; k < n; ++k) origin[k] += w.stride[k][a];
                break;
            }
            index[a] = 0;
            for (size_t k = 0; k < n; ++k) origin[k] -= w.stride[k][a] * static_cast<ptrdiff_t>(w.extent[a] - 1);
        }
        if (a >= rank) return true;
    }
}

}  // namespace

bool forEachRunOfWalk(const Walk& w, RunFunction run, void* context)
{
    const size_t n = w.operands;
    return forEachBlock(w, [&w, run, context, n](std::array<char*, Walk::maxOperands> p, size_t ni, size_t nj) {
        for (size_t j = 0; j < nj; ++j) {
            if (!run(context, p.data(), ni)) return false;
            for (size_t k = 0; k < n; ++k) p[k] += w.stride[k][1];
        }
        return true;
    });
}

namespace {

// One block of a transpose: target item (i, j) at t + i * size + j * tStep, source item (i, j)
// at s + i * sStep + j * size, for i < ni and j < nj.
struct TransposeBlock {
    char* t;
    ptrdiff_t tStep;
    const char* s;
    ptrdiff_t sStep;

    char* target(size_t i, size_t j, size_t size) const
    {
        return t + i * size + static_cast<ptrdiff_t>(j) * tStep;
    }
    const char* source(size_t i, size_t j, size_t size) const
    {
        return s + static_cast<ptrdiff_t>(i) * sStep + j * size;
    }
};

// Items i0 <= i < i1, j0 <= j < j1 one by one, in the target's memory order.
template <typename U>
void transposeItems(TransposeBlock b, size_t i0, size_t i1, size_t j0, size_t j1)
{
    for (size_t j = j0; j < j1; ++j) {
        for (size_t i = i0; i < i1; ++i) store<U>(b.target(i, j, sizeof(U)), load<U>(b.source(i, j, sizeof(U))));
    }
}

// The items of tiles of 8 x 8 (the block's edges one by one): a tile reads 8 items of each of
// 8 source rows and writes 8 items of each of 8 target columns, so that the lines a tile
// touches are used whole while they are in the cache, whatever the strides.
template <typename U>
void transposeTiles(TransposeBlock b, size_t ni, size_t nj)
{
    constexpr size_t m = 8;
    const size_t mi = ni / m * m;
    const size_t mj = nj / m * m;
    for (size_t i = 0; i < mi; i += m) {
        for (size_t j = 0; j < mj; j += m) {
            U tile[m][m];
            for (size_t ii = 0; ii < m; ++ii) {
                for (size_t jj = 0; jj < m; ++jj) tile[jj][ii] = load<U>(b.source(i + ii, j + jj, sizeof(U)));
            }
            for (size_t jj = 0; jj < m; ++jj) {
                for (size_t ii = 0; ii < m; ++ii) store<U>(b.target(i + ii, j + jj, sizeof(U)), tile[jj][ii]);
            }
        }
    }
    transposeItems<U>(b, 0, mi, mj, nj);
    transposeItems<U>(b, mi, ni, 0, nj);
}

#if defined(__x86_64__) && defined(__GNUC__)

// 4 x 4 items of 8 bytes through four 256-bit registers: source rows in, target columns out.
[[gnu::target("avx2"), gnu::always_inline]] inline void transpose4x4(TransposeBlock b, size_t i, size_t j)
{
    const __m256d r0 = _mm256_loadu_pd(reinterpret_cast<const double*>(b.source(i, j, 8)));
    const __m256d r1 = _mm256_loadu_pd(reinterpret_cast<const double*>(b.source(i + 1, j, 8)));
    const __m256d r2 = _mm256_loadu_pd(reinterpret_cast<const double*>(b.source(i + 2, j, 8)));
    const __m256d r3 = _mm256_loadu_pd(reinterpret_cast<const double*>(b.source(i + 3, j, 8)));
    const __m256d t0 = _mm256_unpacklo_pd(r0, r1);  // (i, j), (i + 1, j), (i, j + 2), (i + 1, j + 2)
    const __m256d t1 = _mm256_unpackhi_pd(r0, r1);
    const __m256d t2 = _mm256_unpacklo_pd(r2, r3);
    const __m256d t3 = _mm256_unpackhi_pd(r2, r3);
    _mm256_storeu_pd(reinterpret_cast<double*>(b.target(i, j, 8)), _mm256_permute2f128_pd(t0, t2, 0x20));
    _mm256_storeu_pd(reinterpret_cast<double*>(b.target(i, j + 1, 8)), _mm256_permute2f128_pd(t1, t3, 0x20));
    _mm256_storeu_pd(reinterpret_cast<double*>(b.target(i, j + 2, 8)), _mm256_permute2f128_pd(t0, t2, 0x31));
    _mm256_storeu_pd(reinterpret_cast<double*>(b.target(i, j + 3, 8)), _mm256_permute2f128_pd(t1, t3, 0x31));
}

// Items of 8 bytes, 8 source rows at a time: each step reads 4 items of each row and writes
// 8 items (a whole cache line when aligned) of each of 4 target columns.
[[gnu::target("avx2")]] void transposeWide8(TransposeBlock b, size_t ni, size_t nj)
{
    const size_t mi = ni / 4 * 4;
    const size_t mj = nj / 4 * 4;
    size_t i = 0;
    for (; i + 8 <= mi; i += 8) {
        for (size_t j = 0; j < mj; j += 4) {
            transpose4x4(b, i, j);
            transpose4x4(b, i + 4, j);
        }
    }
    if (i < mi) {
        for (size_t j = 0; j < mj; j += 4) transpose4x4(b, i, j);
    }
    transposeItems<uint64_t>(b, 0, mi, mj, nj);
    transposeItems<uint64_t>(b, mi, ni, 0, nj);
}

// Items of 4 bytes in tiles of 8 x 8 through eight 256-bit registers.
[[gnu::target("avx2")]] void transposeWide4(TransposeBlock b, size_t ni, size_t nj)
{
    const size_t mi = ni / 8 * 8;
    const size_t mj = nj / 8 * 8;
    for (size_t i = 0; i < mi; i += 8) {
        for (size_t j = 0; j < mj; j += 8) {
            __m256 r[8];
            for (size_t k = 0; k < 8; ++k) r[k] = _mm256_loadu_ps(reinterpret_cast<const float*>(b.source(i + k, j, 4)));
            __m256 u[8];
            for (size_t k = 0; k < 8; k += 4) {
                // Rows k .. k + 3 as columns of four, in both halves. (The lines marked hold the
                // branch that gcc's unoptimised code of these intrinsics makes, no choice of ours.)
                const __m256 t0 = _mm256_unpacklo_ps(r[k], r[k + 1]);  // GCOVR_EXCL_BR_LINE
                const __m256 t1 = _mm256_unpackhi_ps(r[k], r[k + 1]);  // GCOVR_EXCL_BR_LINE
                const __m256 t2 = _mm256_unpacklo_ps(r[k + 2], r[k + 3]);  // GCOVR_EXCL_BR_LINE
                const __m256 t3 = _mm256_unpackhi_ps(r[k + 2], r[k + 3]);  // GCOVR_EXCL_BR_LINE
                u[k] = _mm256_shuffle_ps(t0, t2, 0x44);
                u[k + 1] = _mm256_shuffle_ps(t0, t2, 0xEE);
                u[k + 2] = _mm256_shuffle_ps(t1, t3, 0x44);
                u[k + 3] = _mm256_shuffle_ps(t1, t3, 0xEE);
            }
            for (size_t k = 0; k < 4; ++k) {
                _mm256_storeu_ps(reinterpret_cast<float*>(b.target(i, j + k, 4)),
                                 _mm256_permute2f128_ps(u[k], u[k + 4], 0x20));  // GCOVR_EXCL_BR_LINE
                _mm256_storeu_ps(reinterpret_cast<float*>(b.target(i, j + k + 4, 4)),
                                 _mm256_permute2f128_ps(u[k], u[k + 4], 0x31));  // GCOVR_EXCL_BR_LINE
            }
        }
    }
    transposeItems<uint32_t>(b, 0, mi, mj, nj);
    transposeItems<uint32_t>(b, mi, ni, 0, nj);
}

#endif

using TileFunction = void (*)(TransposeBlock, size_t, size_t);

// The fastest tile loop of items of U on this processor.
template <typename U>
TileFunction tilesOf()
{
    TileFunction tiles = &transposeTiles<U>;
#if defined(__x86_64__) && defined(__GNUC__)
    // The other side on a processor without AVX2 alone.
    if (hasWideVectors()) {  // GCOVR_EXCL_BR_LINE
        if constexpr (sizeof(U) == 8) tiles = &transposeWide8;
        if constexpr (sizeof(U) == 4) tiles = &transposeWide4;
    }
#endif
    return tiles;
}

// A transposing walk block by block: target contiguous along axis 0, source along axis 1.
template <typename U>
void transposeAs(const Walk& w)
{
    const TileFunction tiles = tilesOf<U>();
    const ptrdiff_t tStep = w.stride[0][1];
    const ptrdiff_t sStep = w.stride[1][0];
    forEachBlock(w, [tiles, tStep, sStep](std::array<char*, Walk::maxOperands> p, size_t ni, size_t nj) {
        tiles(TransposeBlock{p[0], tStep, p[1], sStep}, ni, nj);
        return true;
    });
}

template <typename U>
void copyAs(const Walk& w)
{
    // A transpose too large for tiles streams along the target's memory (see copyItems).
    forEachItemOf<sizeof(U), sizeof(U), Bodies::Unstaged>(w, [](char* x, char* y) { store<U>(x, load<U>(y)); });
}

// Bytes of the staging buffer of a transposing walk: a strip of a block of the second operand,
// which stays in the first-level cache along with the runs of the first operand it meets.
constexpr size_t stagingBytes = size_t{16} << 10;

}  // namespace

bool forEachRunOfStagedWalk(const Walk& w, size_t itemSize, RunFunction run, void* context)
{
    TileFunction tiles = nullptr;
    switch (itemSize) {  // GCOVR_EXCL_BR_LINE (the default below)
    case 1: tiles = tilesOf<uint8_t>(); break;
    case 2: tiles = tilesOf<uint16_t>(); break;
    case 4: tiles = tilesOf<uint32_t>(); break;
    case 8: tiles = tilesOf<uint64_t>(); break;
    // Never met: forEachRunOf stages items of those sizes alone.
    default: throw std::invalid_argument("forEachRunOfStagedWalk: items of 1, 2, 4 or 8 bytes");  // GCOVR_EXCL_BR_LINE
    }
    alignas(64) unsigned char staged[stagingBytes];
    const ptrdiff_t across0 = w.stride[0][1];
    const ptrdiff_t sStep = w.stride[1][0];
    const size_t strip = std::max<size_t>(1, stagingBytes / (w.block0 * itemSize));
    return forEachBlock(w, [&](std::array<char*, Walk::maxOperands> p, size_t ni, size_t nj) {
        const auto tStep = static_cast<ptrdiff_t>(ni * itemSize);
        for (size_t j0 = 0; j0 < nj; j0 += strip) {
            const size_t nk = std::min(strip, nj - j0);
            // Item (i, j0 + k) of the second operand to staged[k * ni + i].
            tiles(TransposeBlock{reinterpret_cast<char*>(staged), tStep, p[1] + j0 * itemSize, sStep}, ni, nk);
            char* q[Walk::maxOperands] = {p[0] + static_cast<ptrdiff_t>(j0) * across0, reinterpret_cast<char*>(staged)};
            for (size_t k = 0; k < nk; ++k) {
                if (!run(context, q, ni)) return false;
                q[0] += across0;
                q[1] += tStep;
            }
        }
        return true;
    });
}

void copyItems(const StridedItems& target, const StridedItems& source)
{
    const StridedItems operands[] = {target, source};
    Walk w;
    if (!planWalk(w, operands, WalkOrder::Memory)) {  // GCOVR_EXCL_BR_LINE
        // Never met today: every caller passes two operands of one shape, which always pair.
        // A caller of shapes that need a C-ordered copy first would be refused here.
        throw std::invalid_argument("copyItems: the two shapes do not pair their items");  // GCOVR_EXCL_BR_LINE
    }
    const size_t itemSize = target.itemSize;
    // Every caller has returned before on arrays without items or of items without bytes.
    if (w.items == 0 || itemSize == 0) return;  // GCOVR_EXCL_BR_LINE
    const auto unit = static_cast<ptrdiff_t>(itemSize);
    if (w.inner(0) == unit && w.inner(1) == unit) {
        forEachRun<2>(w, [itemSize](char* const* p, size_t n) { std::memcpy(p[0], p[1], n * itemSize); });
        return;
    }
    // A transpose whose target stays in the cache goes in tiles that write it line by line
    // across its columns; a larger target is written in runs along its memory, which the
    // processor fetches ahead.
    const bool tiles =
        w.transposed && w.inner(0) == unit && w.stride[1][1] == unit && w.items * itemSize <= cachedTargetBytes;
    switch (itemSize) {
    case 1: return tiles ? transposeAs<uint8_t>(w) : copyAs<uint8_t>(w);
    case 2: return tiles ? transposeAs<uint16_t>(w) : copyAs<uint16_t>(w);
    case 4: return tiles ? transposeAs<uint32_t>(w) : copyAs<uint32_t>(w);
    case 8: return tiles ? transposeAs<uint64_t>(w) : copyAs<uint64_t>(w);
    default: break;
    }
    const ptrdiff_t a = w.inner(0);
    const ptrdiff_t b = w.inner(1);
    forEachRun<2>(w, [itemSize, a, b](char* const* p, size_t n) {
        for (size_t i = 0; i < n; ++i) std::memcpy(at(p[0], i, a), at(p[1], i, b), itemSize);
    });
}

}  // namespace core_detail
