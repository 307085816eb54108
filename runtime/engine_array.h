// EngineArray<T>: the game language's array of up to four dimensions.
//
// Sized at run time by Dimension, read and written through At, which tests
// every index, and resized by Redimension, which keeps the elements that lie
// inside both the old and the new extents. Element (i, j, k, l) lies at
// storage index i + j * stride1 + k * stride2 + l * stride3: the first index
// varies fastest, so a two-dimensional array of width x height stores (x, y)
// at x + y * width. Every misuse is fatal: the code is recorded and the
// program ends through ExitProgram (7: no storage, 8: refused removal or
// append, 9: index outside the array).
//
// Instances: double (small arrays live in an inline buffer of 16 doubles),
// unsigned char, EngineString, and any trivially copyable record type such as
// the game's bomb record. Doubles and records grow in steps of 8 elements,
// bytes and strings in steps of 64.
//
// Relies on engine_string.h, numbers.h and error_state.h (FailWithError).
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

#include "engine_string.h"
#include "error_state.h"
#include "numbers.h"

namespace engine_array_detail {

template <class T>
inline constexpr bool kSupported = std::is_same_v<T, EngineString> || std::is_trivially_copyable_v<T>;

// Elements per capacity step.
template <class T>
inline constexpr int64_t kCapacityStep = (std::is_same_v<T, EngineString> || std::is_same_v<T, unsigned char>) ? 64 : 8;

template <class T>
inline constexpr bool kHasInlineBuffer = std::is_same_v<T, double>;
inline constexpr int kInlineCapacity = 16;

struct NoInlineBuffer {};

// m(x) of the size rule: an unused (or negative) extent counts as 1.
inline double SizeFactor(double x) { return x >= 1 ? x : 1; }
inline int64_t ExtentFactor(int32_t e) { return e >= 1 ? e : 1; }

// An index is valid when it is 0 for an absent dimension, or lies in
// 0 .. extent - 1 for a used one (a negative extent admits no index).
inline bool IndexFits(int index, int32_t extent) { return extent == 0 ? index == 0 : (index >= 0 && index < extent); }

// Number of indices visited for a kept range of a dimension after the first:
// a range of 0 stands for the single index 0, a negative one for none.
inline int KeptCount(int kept) { return kept < 0 ? 0 : (kept == 0 ? 1 : kept); }

}  // namespace engine_array_detail

// The element copy of record arrays: the whole record, byte for byte.
template <class Record>
  requires std::is_trivially_copyable_v<Record>
void CopyRecordElement(Record& destination, const Record& source) {
  std::memcpy(static_cast<void*>(&destination), static_cast<const void*>(&source), sizeof(Record));
}

template <class T>
void CopyElement(T& destination, const T& source) {
  destination = source;
}

template <class T>
class EngineArray {
  static_assert(engine_array_detail::kSupported<T>, "EngineArray holds doubles, bytes, strings or plain records");
  static_assert(alignof(T) <= alignof(std::max_align_t), "over-aligned records are not supported");

 public:
  using ElementCopy = void (*)(T&, const T&);

  EngineArray() = default;
  ~EngineArray() { ReleaseStorage(); }

  // Copies are deep: the copy has its own storage and its own elements.
  EngineArray(const EngineArray& other) { CopyFrom(other); }
  EngineArray& operator=(const EngineArray& other) {
    if (this != &other) CopyFrom(other);
    return *this;
  }
  EngineArray(EngineArray&& other) noexcept { TakeFrom(other); }
  EngineArray& operator=(EngineArray&& other) noexcept {
    if (this != &other) {
      ReleaseStorage();
      TakeFrom(other);
    }
    return *this;
  }

  // Gives the array these extents and clears every element. The storage is
  // kept when it is large enough and d1 is at least 1.
  void Dimension(double d1, double d2, double d3, double d4) {
    const bool noFirst = !(d1 >= 1);  // NaN counts as below 1
    if (noFirst) d1 = 0;
    const int32_t needed = NeededCapacity(d1, d2, d3, d4);
    if (capacity < needed || noFirst || data == nullptr) {
      ReleaseStorage();
      Allocate(needed);
    }
    ClearElements(0);
    SetShape(d1, d2, d3, d4);
  }

  // Reference to element (i, j, k, l); error 9 when it lies outside the array.
  T& At(int i, int j = 0, int k = 0, int l = 0) {
    if (!Holds(i, j, k, l)) FailWithError(9);
    return data[StorageIndex(i, j, k, l)];
  }
  const T& At(int i, int j = 0, int k = 0, int l = 0) const {
    if (!Holds(i, j, k, l)) FailWithError(9);
    return data[StorageIndex(i, j, k, l)];
  }

  // Changes the extents, keeping every element whose indices lie inside both
  // the old and the new extents. Always builds new storage.
  void Redimension(double d1, double d2, double d3, double d4) {
    using engine_array_detail::KeptCount;
    // A one-dimensional array that stays one-dimensional within the same
    // capacity keeps its block: the result is the same as with a new one,
    // and appending or removing element by element does not reallocate.
    if (data != nullptr && extent2 == 0 && extent3 == 0 && extent4 == 0 && d1 >= 1 && d2 == 0 && d3 == 0 &&
        d4 == 0 && NeededCapacity(d1, 0, 0, 0) == capacity) {
      const int32_t newExtent = morvane::ToInt(d1);
      ClearElements(extent1 < newExtent ? extent1 : newExtent);
      SetShape(d1, 0, 0, 0);
      return;
    }
    EngineArray resized;
    resized.Dimension(d1, d2, d3, d4);
    if (dimensions >= 1 && data != nullptr) {
      const int o1 = KeptRange(extent1, d1);
      const int o2 = KeptRange(extent2, d2), o3 = KeptRange(extent3, d3), o4 = KeptRange(extent4, d4);
      // Within the kept ranges every index is valid on both sides (a kept
      // range of 0 means one side lacks the dimension and the other has it
      // or lacks it too), so whole rows of the first dimension move at once.
      if (o1 > 0)
        for (int l = 0; l < KeptCount(o4); ++l)
          for (int k = 0; k < KeptCount(o3); ++k)
            for (int j = 0; j < KeptCount(o2); ++j)
              MoveRow(resized.data + resized.StorageIndex(0, j, k, l), data + StorageIndex(0, j, k, l), o1);
    }
    ReleaseStorage();
    TakeFrom(resized);
  }

  // The extent of dimension k (0 to 3); 0 for any other k.
  double GetExtent(double k) const {
    switch (morvane::ToInt(k)) {
      case 0: return extent1;
      case 1: return extent2;
      case 2: return extent3;
      case 3: return extent4;
      default: return 0;
    }
  }

  // Removes element n of the first dimension; the following ones move down.
  void RemoveAt(int n) {
    if (n < 0 || n >= extent1) FailWithError(8);
    for (int i = n; i < extent1 - 1; ++i) MoveElement(i, i + 1);
    Redimension(extent1 - 1.0, extent2, extent3, extent4);
  }

  // Adds one element after the last; refused for an array with a second
  // dimension. Returns the new element count.
  double Append(const T& element) {
    if (extent2 != 0) FailWithError(8);
    T copy(element);  // the element may live inside this array's storage
    Redimension(extent1 + 1.0, 0, 0, 0);
    if (data == nullptr || extent1 < 1) FailWithError(9);
    At(extent1 - 1) = std::move(copy);
    return extent1;
  }

  // Copies every element with first index `from` onto the one with first
  // index `to` and the same other indices.
  void MoveElement(int to, int from, ElementCopy copy = DefaultCopy()) {
    using engine_array_detail::KeptCount;
    if (!HoldsFirst(to) || !HoldsFirst(from)) FailWithError(9);
    for (int l = 0; l < KeptCount(extent4); ++l)
      for (int k = 0; k < KeptCount(extent3); ++k)
        for (int j = 0; j < KeptCount(extent2); ++j) copy(At(to, j, k, l), At(from, j, k, l));
  }

  // Dimension(n, 0, 0, 0), then element i = values[i].
  void AssignFromData(int n, const double* values)
    requires std::is_same_v<T, double>
  {
    Dimension(n, 0, 0, 0);
    if (n > 0 && values != nullptr) std::memcpy(data, values, static_cast<size_t>(n) * sizeof(double));
  }

  // The number of elements in storage order: extent1 x m(extent2) x ...
  int64_t ElementCount() const {
    using engine_array_detail::ExtentFactor;
    if (extent1 < 1) return 0;
    return static_cast<int64_t>(extent1) * ExtentFactor(extent2) * ExtentFactor(extent3) * ExtentFactor(extent4);
  }

  // Fields in this order; all public so that commands filling or reading an
  // array can reach the storage directly.
  T* data = nullptr;
  [[no_unique_address]] std::conditional_t<engine_array_detail::kHasInlineBuffer<T>,
                                           T[engine_array_detail::kInlineCapacity],
                                           engine_array_detail::NoInlineBuffer> inlineBuffer{};
  // An absent dimension (extent 0) counts as 1 in the strides, so an absent
  // middle dimension never makes two elements share a place.
  int32_t stride1 = 0;
  int32_t stride2 = 0;
  int32_t stride3 = 0;
  int32_t extent1 = 0;
  int32_t extent2 = 0;
  int32_t extent3 = 0;
  int32_t extent4 = 0;
  int32_t dimensions = 0;
  int32_t capacity = 0;

 private:
  static ElementCopy DefaultCopy() {
    if constexpr (std::is_class_v<T> && !std::is_same_v<T, EngineString>)
      return &CopyRecordElement<T>;
    else
      return &CopyElement<T>;
  }

  bool HoldsFirst(int i) const { return data != nullptr && i >= 0 && i < extent1; }

  bool Holds(int i, int j, int k, int l) const {
    using engine_array_detail::IndexFits;
    return HoldsFirst(i) && IndexFits(j, extent2) && IndexFits(k, extent3) && IndexFits(l, extent4);
  }

  int64_t StorageIndex(int i, int j, int k, int l) const {
    return i + static_cast<int64_t>(j) * stride1 + static_cast<int64_t>(k) * stride2 + static_cast<int64_t>(l) * stride3;
  }

  static void MoveRow(T* destination, T* source, int n) {
    if constexpr (std::is_trivially_copyable_v<T>) {
      std::memcpy(static_cast<void*>(destination), static_cast<const void*>(source), static_cast<size_t>(n) * sizeof(T));
    } else {
      for (int i = 0; i < n; ++i) destination[i] = std::move(source[i]);
    }
  }

  static int KeptRange(int32_t oldExtent, double newArgument) {
    const int32_t requested = morvane::ToInt(newArgument);
    return oldExtent < requested ? oldExtent : requested;
  }

  // The capacity for these extents; a count that does not fit the 32-bit
  // fields (the float product of the arguments before truncation, or the
  // exact product of the truncated extents) is storage that cannot be had.
  static int32_t NeededCapacity(double d1, double d2, double d3, double d4) {
    using namespace engine_array_detail;
    const double product = d1 * SizeFactor(d2) * SizeFactor(d3) * SizeFactor(d4);
    if (!(product < 2147483648.0)) FailWithError(7);
    int64_t n = product > 0 ? static_cast<int64_t>(product) : 0;
    const int64_t exact = (d1 >= 1 ? static_cast<int64_t>(morvane::ToInt(d1)) : 0) *
                          ExtentFactor(morvane::ToInt(d2)) * ExtentFactor(morvane::ToInt(d3)) *
                          ExtentFactor(morvane::ToInt(d4));
    if (exact > n) n = exact;
    const int64_t needed = (n / kCapacityStep<T>) * kCapacityStep<T> + kCapacityStep<T>;
    if (needed > std::numeric_limits<int32_t>::max()) FailWithError(7);
    return static_cast<int32_t>(needed);
  }

  // Extents, strides and the number of dimensions for (d1 .. d4); an absent
  // or NaN argument counts as 0.
  void SetShape(double d1, double d2, double d3, double d4) {
    auto used = [](double d) { return d != 0 && !std::isnan(d); };
    dimensions = used(d4) ? 4 : used(d3) ? 3 : used(d2) ? 2 : used(d1) ? 1 : 0;
    extent1 = morvane::ToInt(d1);
    extent2 = morvane::ToInt(d2);
    extent3 = morvane::ToInt(d3);
    extent4 = morvane::ToInt(d4);
    SetStrides();
  }

  void SetStrides() {
    using engine_array_detail::ExtentFactor;
    const int64_t s1 = extent1 >= 1 ? extent1 : 0;
    const int64_t s2 = s1 * ExtentFactor(extent2);
    const int64_t s3 = s2 * ExtentFactor(extent3);
    stride1 = static_cast<int32_t>(s1);
    stride2 = static_cast<int32_t>(s2);
    stride3 = static_cast<int32_t>(s3);
  }

  bool UsesInlineBuffer() const {
    if constexpr (engine_array_detail::kHasInlineBuffer<T>)
      return data == inlineBuffer;
    else
      return false;
  }

  void Allocate(int32_t count) {
    if constexpr (engine_array_detail::kHasInlineBuffer<T>) {
      if (count <= engine_array_detail::kInlineCapacity) {
        data = inlineBuffer;
        capacity = count;
        return;
      }
    }
    const uint64_t bytes = static_cast<uint64_t>(count) * sizeof(T);
    if (bytes > static_cast<uint64_t>(std::numeric_limits<std::ptrdiff_t>::max())) FailWithError(7);
    void* block = std::malloc(static_cast<size_t>(bytes));
    if (block == nullptr) FailWithError(7);
    data = static_cast<T*>(block);
    capacity = count;
    if constexpr (std::is_same_v<T, EngineString>) {
      for (int32_t i = 0; i < count; ++i) new (data + i) EngineString();
    }
  }

  // Clears the elements from storage index `from` to the end of the block.
  void ClearElements(int32_t from) {
    if constexpr (std::is_same_v<T, EngineString>) {
      for (int32_t i = from; i < capacity; ++i) data[i] = EngineString();
    } else {
      std::memset(static_cast<void*>(data + from), 0, static_cast<size_t>(capacity - from) * sizeof(T));
    }
  }

  void ReleaseStorage() {
    if (data != nullptr && !UsesInlineBuffer()) {
      if constexpr (std::is_same_v<T, EngineString>) {
        for (int32_t i = 0; i < capacity; ++i) data[i].~EngineString();
      }
      std::free(data);
    }
    data = nullptr;
    capacity = 0;
  }

  // Takes the other array's storage and fields and leaves it empty. Values in
  // an inline buffer are copied, since that buffer belongs to the other object.
  void TakeFrom(EngineArray& other) noexcept {
    if constexpr (engine_array_detail::kHasInlineBuffer<T>) {
      if (other.UsesInlineBuffer()) {
        std::memcpy(inlineBuffer, other.inlineBuffer, sizeof inlineBuffer);
        data = inlineBuffer;
      } else {
        data = other.data;
      }
    } else {
      data = other.data;
    }
    stride1 = other.stride1;
    stride2 = other.stride2;
    stride3 = other.stride3;
    extent1 = other.extent1;
    extent2 = other.extent2;
    extent3 = other.extent3;
    extent4 = other.extent4;
    dimensions = other.dimensions;
    capacity = other.capacity;
    other.data = nullptr;
    other.stride1 = other.stride2 = other.stride3 = 0;
    other.extent1 = other.extent2 = other.extent3 = other.extent4 = 0;
    other.dimensions = 0;
    other.capacity = 0;
  }

  void CopyFrom(const EngineArray& other) {
    if (other.data == nullptr) {
      ReleaseStorage();
      stride1 = stride2 = stride3 = 0;
      extent1 = extent2 = extent3 = extent4 = 0;
      dimensions = 0;
      return;
    }
    Dimension(other.extent1, other.extent2, other.extent3, other.extent4);
    dimensions = other.dimensions;
    const int64_t n = other.ElementCount();
    for (int64_t i = 0; i < n; ++i) data[i] = other.data[i];
  }
};
