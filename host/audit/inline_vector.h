// A vector that keeps its first N elements in place and the rest on the heap: most blocks of an
// item have one statement and a few #If states, and so need no allocation of their own. Its size
// and capacity are 32 bits: an item's text is below 4 GiB, and so are its lines.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <type_traits>

namespace qvzhost::audit {

template <typename T, size_t N>
class InlineVector {
  static_assert(std::is_trivially_copyable_v<T> && N > 0);

 public:
  InlineVector() = default;
  InlineVector(const InlineVector& other) { CopyFrom(other); }
  InlineVector(InlineVector&& other) noexcept { TakeFrom(other); }
  InlineVector& operator=(const InlineVector& other) {
    if (this != &other) {
      Release();
      CopyFrom(other);
    }
    return *this;
  }
  InlineVector& operator=(InlineVector&& other) noexcept {
    if (this != &other) {
      Release();
      TakeFrom(other);
    }
    return *this;
  }
  ~InlineVector() { Release(); }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }
  T& front() { return data_[0]; }
  const T& front() const { return data_[0]; }
  T& back() { return data_[size_ - 1]; }
  const T& back() const { return data_[size_ - 1]; }

  void push_back(const T& value) {
    if (size_ == capacity_) Grow(size_t{capacity_} * 2);
    data_[size_++] = value;
  }
  void reserve(size_t n) {
    if (n > capacity_) Grow(n);
  }
  void clear() { size_ = 0; }

 private:
  bool InPlace() const { return data_ == place_; }
  void Grow(size_t capacity) {
    if (capacity > UINT32_MAX) {
      if (capacity_ == UINT32_MAX) throw std::length_error("InlineVector");
      capacity = UINT32_MAX;
    }
    T* larger = new T[capacity];
    std::copy(data_, data_ + size_, larger);
    if (!InPlace()) delete[] data_;
    data_ = larger;
    capacity_ = static_cast<uint32_t>(capacity);
  }
  void Release() {
    if (!InPlace()) delete[] data_;
    data_ = place_;
    size_ = 0;
    capacity_ = N;
  }
  void CopyFrom(const InlineVector& other) {
    reserve(other.size_);
    std::copy(other.begin(), other.end(), data_);
    size_ = other.size_;
  }
  // Takes the other's heap block, or copies its elements in place; leaves it empty.
  void TakeFrom(InlineVector& other) {
    if (other.InPlace()) {
      std::memcpy(place_, other.place_, sizeof place_);  // all N: no loop
    } else {
      data_ = other.data_;
      capacity_ = other.capacity_;
      other.data_ = other.place_;
      other.capacity_ = N;
    }
    size_ = other.size_;
    other.size_ = 0;
  }

  T* data_ = place_;
  uint32_t size_ = 0, capacity_ = N;
  T place_[N];
};

}  // namespace qvzhost::audit
