#pragma once

// The plain (unstable) sort of the GNU C++ library, step for step: introsort with the median of
// three moved to the front as pivot while a range holds more than 16 elements, heap sort once
// the depth limit of twice the logarithm is spent, then an insertion sort whose first 16
// elements are guarded and the rest unguarded. The player types are ranked with a comparator
// that is not a strict weak ordering, so the order depends on these exact steps; every team
// sorts them with that library, and the coach must reach the same order.
//
// Where that library's unguarded scans would run off the list (which only a comparator that is
// not a strict weak ordering can make them do), these stop at the list's ends instead: the
// result is the library's wherever the library stays inside the list.

#include <cstddef>
#include <utility>
#include <vector>

namespace plain_sort_detail {

constexpr std::ptrdiff_t THRESHOLD = 16;

template <typename T, typename Compare>
struct Sorter {
    std::vector<T>& v;
    Compare& before;
    const std::ptrdiff_t end;

    bool less(std::ptrdiff_t a, std::ptrdiff_t b) { return before(v[a], v[b]); }

    // Puts the median of a, b and c into result.
    void moveMedianToFirst(std::ptrdiff_t result, std::ptrdiff_t a, std::ptrdiff_t b,
                           std::ptrdiff_t c) {
        if (less(a, b)) {
            if (less(b, c)) {
                std::swap(v[result], v[b]);
            } else if (less(a, c)) {
                std::swap(v[result], v[c]);
            } else {
                std::swap(v[result], v[a]);
            }
        } else if (less(a, c)) {
            std::swap(v[result], v[a]);
        } else if (less(b, c)) {
            std::swap(v[result], v[c]);
        } else {
            std::swap(v[result], v[b]);
        }
    }

    std::ptrdiff_t unguardedPartition(std::ptrdiff_t first, std::ptrdiff_t last,
                                      std::ptrdiff_t pivot) {
        while (true) {
            while (first < end && less(first, pivot)) ++first;
            --last;
            while (last > 0 && less(pivot, last)) --last;
            if (!(first < last)) return first;
            std::swap(v[first], v[last]);
            ++first;
        }
    }

    void adjustHeap(std::ptrdiff_t first, std::ptrdiff_t hole, std::ptrdiff_t len, T value) {
        const std::ptrdiff_t top = hole;
        std::ptrdiff_t child = hole;
        while (child < (len - 1) / 2) {
            child = 2 * (child + 1);
            if (before(v[first + child], v[first + child - 1])) --child;
            v[first + hole] = std::move(v[first + child]);
            hole = child;
        }
        if ((len & 1) == 0 && child == (len - 2) / 2) {
            child = 2 * (child + 1);
            v[first + hole] = std::move(v[first + child - 1]);
            hole = child - 1;
        }
        std::ptrdiff_t parent = (hole - 1) / 2;
        while (hole > top && before(v[first + parent], value)) {
            v[first + hole] = std::move(v[first + parent]);
            hole = parent;
            parent = (hole - 1) / 2;
        }
        v[first + hole] = std::move(value);
    }

    void heapSort(std::ptrdiff_t first, std::ptrdiff_t last) {
        const std::ptrdiff_t len = last - first;
        if (len < 2) return;
        for (std::ptrdiff_t parent = (len - 2) / 2;; --parent) {
            adjustHeap(first, parent, len, v[first + parent]);
            if (parent == 0) break;
        }
        while (last - first > 1) {
            --last;
            T value = std::move(v[last]);
            v[last] = std::move(v[first]);
            adjustHeap(first, 0, last - first, std::move(value));
        }
    }

    void introsortLoop(std::ptrdiff_t first, std::ptrdiff_t last, int depth_limit) {
        while (last - first > THRESHOLD) {
            if (depth_limit == 0) {
                heapSort(first, last);
                return;
            }
            --depth_limit;
            const std::ptrdiff_t mid = first + (last - first) / 2;
            moveMedianToFirst(first, first + 1, mid, last - 1);
            const std::ptrdiff_t cut = unguardedPartition(first + 1, last, first);
            introsortLoop(cut, last, depth_limit);
            last = cut;
        }
    }

    // Moves v[i] down to its place; the guarded form stops at floor.
    void linearInsert(std::ptrdiff_t i, std::ptrdiff_t floor) {
        T value = std::move(v[i]);
        while (i > floor && before(value, v[i - 1])) {
            v[i] = std::move(v[i - 1]);
            --i;
        }
        v[i] = std::move(value);
    }

    void insertionSort(std::ptrdiff_t first, std::ptrdiff_t last) {
        for (std::ptrdiff_t i = first + 1; i < last; ++i) {
            if (less(i, first)) {
                T value = std::move(v[i]);
                for (std::ptrdiff_t j = i; j > first; --j) v[j] = std::move(v[j - 1]);
                v[first] = std::move(value);
            } else {
                linearInsert(i, 0);
            }
        }
    }

    void run() {
        if (end < 2) return;
        int log2 = 0;
        for (std::ptrdiff_t n = end; n > 1; n >>= 1) ++log2;
        introsortLoop(0, end, 2 * log2);
        if (end > THRESHOLD) {
            insertionSort(0, THRESHOLD);
            for (std::ptrdiff_t i = THRESHOLD; i < end; ++i) linearInsert(i, 0);
        } else {
            insertionSort(0, end);
        }
    }
};

}  // namespace plain_sort_detail

// Sorts list as the GNU C++ library's std::sort does, and never reads outside it.
template <typename T, typename Compare>
void plainSort(std::vector<T>& list, Compare before) {
    plain_sort_detail::Sorter<T, Compare> sorter{list, before,
                                                 static_cast<std::ptrdiff_t>(list.size())};
    sorter.run();
}
