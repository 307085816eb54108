// GrowableArray<T>: the engine's internal growable vector.
//
// {data, count, capacity, growthStep, firstSize}. Each array carries its own
// growth rule, step 128 and first size 512 unless set otherwise: reserving
// room for n elements does nothing while n is below the capacity; otherwise
// the capacity becomes the first size when that is at least n, else
// step * (n / step + 1), and the elements move into the new block. Adding an
// element reserves room for count + 1 first. Copies are deep. Storage that
// cannot be had is the fatal allocation error (code 7).
//
// Relies on error_state.h (FailWithError).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

#include "error_state.h"

template <class T>
class GrowableArray {
  static_assert(alignof(T) <= alignof(std::max_align_t), "over-aligned elements are not supported");

 public:
  static constexpr int kDefaultGrowthStep = 128;
  static constexpr int kDefaultFirstSize = 512;

  GrowableArray() = default;
  GrowableArray(int step, int first) : growthStep(step), firstSize(first) {}
  ~GrowableArray() { Release(); }

  GrowableArray(const GrowableArray& other) : growthStep(other.growthStep), firstSize(other.firstSize) {
    CopyElementsFrom(other);
  }
  GrowableArray& operator=(const GrowableArray& other) {
    if (this != &other) {
      Clear();
      growthStep = other.growthStep;
      firstSize = other.firstSize;
      CopyElementsFrom(other);
    }
    return *this;
  }
  GrowableArray(GrowableArray&& other) noexcept { TakeFrom(other); }
  GrowableArray& operator=(GrowableArray&& other) noexcept {
    if (this != &other) {
      Release();
      TakeFrom(other);
    }
    return *this;
  }

  // Makes room for n elements by the growth rule; existing elements move.
  void Reserve(int64_t n) {
    if (n < capacity) return;
    const int64_t step = growthStep > 0 ? growthStep : 1;
    int64_t newCapacity = firstSize >= n ? firstSize : step * (n / step + 1);
    if (newCapacity < 1) newCapacity = 1;
    if (newCapacity > std::numeric_limits<int32_t>::max()) FailWithError(7);
    const uint64_t bytes = static_cast<uint64_t>(newCapacity) * sizeof(T);
    if (bytes > static_cast<uint64_t>(std::numeric_limits<std::ptrdiff_t>::max())) FailWithError(7);
    T* block = static_cast<T*>(std::malloc(static_cast<size_t>(bytes)));
    if (block == nullptr) FailWithError(7);
    if constexpr (std::is_trivially_copyable_v<T>) {
      if (count > 0) std::memcpy(static_cast<void*>(block), static_cast<const void*>(data), static_cast<size_t>(count) * sizeof(T));
    } else {
      for (int32_t i = 0; i < count; ++i) {
        new (block + i) T(std::move(data[i]));
        data[i].~T();
      }
    }
    std::free(data);
    data = block;
    capacity = static_cast<int32_t>(newCapacity);
  }

  // Appends a copy (or the moved value) of the element; returns its index.
  int Add(const T& element) {
    if (count + 1 >= capacity && PointsInside(&element)) {
      T copy(element);  // the element lives in the block about to move
      return Add(std::move(copy));
    }
    Reserve(static_cast<int64_t>(count) + 1);
    new (data + count) T(element);
    return count++;
  }
  int Add(T&& element) {
    if (count + 1 >= capacity && PointsInside(&element)) {
      T moved(std::move(element));
      return Add(std::move(moved));
    }
    Reserve(static_cast<int64_t>(count) + 1);
    new (data + count) T(std::move(element));
    return count++;
  }

  // Sets the count to n: new elements are value-initialised, removed ones
  // destroyed. Grows by the rule when n reaches the capacity; emptying an
  // array that has no storage leaves it without.
  void Resize(int n) {
    if (n < 0) n = 0;
    if (n > 0 && n >= capacity) Reserve(n);
    for (int32_t i = count; i < n; ++i) new (data + i) T();
    for (int32_t i = n; i < count; ++i) data[i].~T();
    count = n;
  }

  // Destroys the elements and keeps the storage.
  void Clear() { Resize(0); }

  // Destroys the elements and frees the storage.
  void Release() {
    Clear();
    std::free(data);
    data = nullptr;
    capacity = 0;
  }

  T& operator[](int i) { return data[i]; }
  const T& operator[](int i) const { return data[i]; }
  int Count() const { return count; }
  bool Empty() const { return count == 0; }
  T* begin() { return data; }
  T* end() { return data + count; }
  const T* begin() const { return data; }
  const T* end() const { return data + count; }

  T* data = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
  int32_t growthStep = kDefaultGrowthStep;
  int32_t firstSize = kDefaultFirstSize;

 private:
  bool PointsInside(const T* p) const {
    const auto pv = reinterpret_cast<uintptr_t>(p);
    const auto bv = reinterpret_cast<uintptr_t>(data);
    return data != nullptr && pv >= bv && pv < bv + static_cast<uintptr_t>(capacity) * sizeof(T);
  }

  void CopyElementsFrom(const GrowableArray& other) {
    if (other.count == 0) return;
    Reserve(other.count);
    for (int32_t i = 0; i < other.count; ++i) new (data + i) T(other.data[i]);
    count = other.count;
  }

  void TakeFrom(GrowableArray& other) noexcept {
    data = other.data;
    count = other.count;
    capacity = other.capacity;
    growthStep = other.growthStep;
    firstSize = other.firstSize;
    other.data = nullptr;
    other.count = 0;
    other.capacity = 0;
  }
};
