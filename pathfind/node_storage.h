// Search state of the grid planner: the Node record, the NodeFactory pool that
// makes every node once and hands them out in order, the NodeHashTable of
// expanded nodes keyed by cell (with NodeHashCursor to look a cell up and
// unlink its node), and FixedDeque, a fixed-capacity ring that the planner
// keeps sorted as its open list.
//
// None of these grows on its own: sizes are chosen once, before a search, so
// the search itself never allocates. Full, empty, refused and bad-index cases
// answer false. Relies on nothing but the C++ library.
#pragma once

#include <cstdint>
#include <new>

struct Node {
  Node* parent;    // the node this one was reached from; null for the start
  int32_t x;       // cell column
  int32_t y;       // cell row
  float priority;  // key of the open list's order
  float cost;      // cost of the path from the start cell to this cell
  Node* next;      // next node in the same bucket chain of a NodeHashTable
};

// Makes `count` nodes at once and hands them out strictly in index order.
// Nodes are given back as a whole: Give only counts, so once every node taken
// has been given back, Take starts again at the first node.
class NodeFactory {
 public:
  NodeFactory() = default;
  virtual ~NodeFactory();
  NodeFactory(const NodeFactory&) = delete;
  NodeFactory& operator=(const NodeFactory&) = delete;

  // Replaces the pool by n fresh nodes. n = 0 leaves the pool as it is.
  // False when the nodes cannot be made; the pool is then empty.
  bool Allocate(uint32_t n);
  Node* Take();
  void Give(Node* node);

  uint32_t Count() const { return count; }
  uint32_t Used() const { return used; }
  Node* NodeAt(uint32_t i) const { return i < count ? nodes[i] : nullptr; }

 private:
  void Release();

  uint32_t count = 0;
  Node** nodes = nullptr;
  uint32_t used = 0;
};

// Closed table: 2^bits bucket chains linked through Node::next. The table
// does not own its nodes; they belong to the planner's pool.
class NodeHashTable {
 public:
  static constexpr uint32_t kMaxBits = 24;

  NodeHashTable();
  virtual ~NodeHashTable();
  // A copy has its own array of heads but shares the chains.
  NodeHashTable(const NodeHashTable& other);
  NodeHashTable& operator=(const NodeHashTable& other);

  // Makes an empty table of 2^b buckets, b held to an even number of at most
  // 24 (compared unsigned, so a negative request gives 24). Returns the bits
  // in use. When the new heads cannot be made the table stays as it was.
  uint32_t Init(uint32_t b);
  // The low bits/2 bits of the column and of the row pick the bucket.
  uint32_t BucketIndex(int32_t x, int32_t y) const;
  // False for null and for a node already in its chain; another node of the
  // same cell is not looked for.
  bool Insert(Node* node);
  // Gives every chained node back to the pool (last bucket first) and empties
  // the table.
  void Clear(NodeFactory& pool);
  // Empties the table without giving anything back.
  void ClearBuckets();
  uint32_t Count() const;

  uint32_t Bits() const { return bits; }
  uint32_t BucketCount() const { return uint32_t{1} << bits; }
  Node* Head(uint32_t bucket) const { return bucket < BucketCount() ? buckets[bucket] : nullptr; }

 private:
  friend struct NodeHashCursor;

  Node** buckets = nullptr;
  uint32_t bits = 0;
};

// A position in a NodeHashTable: the current node and the pointer that holds
// it (a bucket head or the `next` of the node before it), so that the node can
// be unlinked without walking its chain again.
struct NodeHashCursor {
  explicit NodeHashCursor(NodeHashTable* t) : table(t) {}

  // The node of cell (x, y), or null. Leaves `link` at the pointer that holds
  // it (or at the null pointer ending the chain).
  Node* Find(int32_t x, int32_t y);
  // Unlinks the node found; null when there is none. `node` stays set.
  Node* Remove();
  Node* First();
  Node* Next();
  // Moves on as Next does, then unlinks the node that was current and
  // returns it.
  Node* RemoveAndNext();

  NodeHashTable* table = nullptr;
  int32_t bucket = 0;
  Node* node = nullptr;
  Node** link = nullptr;

 private:
  Node* HeadFrom(uint32_t firstBucket);
};

// A ring of fixed capacity with a spare array of the same size: insertions and
// removals at the ends move `head` or `tail`, one in the middle rebuilds the
// ring in logical order into the spare array and swaps the two. Nothing is
// allocated after construction or Resize.
template <class T>
class FixedDeque {
 public:
  explicit FixedDeque(uint32_t capacity = 0) { Make(capacity); }
  virtual ~FixedDeque() { Free(); }
  FixedDeque(const FixedDeque&) = delete;
  FixedDeque& operator=(const FixedDeque&) = delete;

  // Drops the content and makes room for `capacity` entries. False only when
  // the room cannot be made; the deque then has capacity 0.
  bool Resize(uint32_t capacity) {
    Free();
    return Make(capacity);
  }
  void Clear() {
    head = tail = 0;
    empty = 1;
  }
  bool IsEmpty() const { return empty != 0; }
  uint32_t Size() const {
    if (empty) return 0;
    return head < tail ? tail - head : capacity + tail - head;
  }
  uint32_t Capacity() const { return capacity; }
  uint32_t Head() const { return head; }
  uint32_t Tail() const { return tail; }

  // The deque must not be empty.
  T& Back() { return items[tail == 0 ? capacity - 1 : tail - 1]; }
  // i must be below Size().
  T& At(uint32_t i) { return items[Slot(i)]; }

  bool PushBack(const T& v) {
    if (IsFull()) return false;
    items[tail] = v;
    tail = tail + 1 == capacity ? 0 : tail + 1;
    empty = 0;
    return true;
  }
  bool PushFront(const T& v) {
    if (IsFull()) return false;
    head = head == 0 ? capacity - 1 : head - 1;
    items[head] = v;
    empty = 0;
    return true;
  }
  bool PopBack() {
    if (empty) return false;
    tail = tail == 0 ? capacity - 1 : tail - 1;
    if (tail == head) empty = 1;
    return true;
  }
  bool PopFront() {
    if (empty) return false;
    head = head + 1 == capacity ? 0 : head + 1;
    if (head == tail) empty = 1;
    return true;
  }

  // Puts v at logical index i; the entries from i on move one place back.
  bool InsertAt(uint32_t i, const T& v) {
    const uint32_t size = Size();
    if (i > size) return false;
    if (i == size) return PushBack(v);
    if (i == 0) return PushFront(v);
    if (IsFull()) return false;
    uint32_t out = CopyOut(0, i, 0);
    scratch[out++] = v;
    out = CopyOut(i, size, out);
    Swap(out);
    return true;
  }
  // Removes the entry at logical index i; the entries after it move one place
  // towards the front.
  bool EraseAt(uint32_t i) {
    const uint32_t size = Size();
    if (empty || i >= size) return false;
    if (i == size - 1) return PopBack();
    if (i == 0) return PopFront();
    uint32_t out = CopyOut(0, i, 0);
    out = CopyOut(i + 1, size, out);
    Swap(out);
    return true;
  }

 private:
  bool IsFull() const { return capacity == 0 || (head == tail && !empty); }
  uint32_t Slot(uint32_t i) const {
    const uint64_t s = uint64_t{head} + i;
    return static_cast<uint32_t>(s >= capacity ? s - capacity : s);
  }
  // Copies logical entries [from, to) into scratch from slot `out`, in at most
  // two runs around the ring's wrap point. Returns the slot after the last.
  uint32_t CopyOut(uint32_t from, uint32_t to, uint32_t out) {
    if (from >= to) return out;
    uint32_t first = Slot(from);
    uint32_t n = to - from;
    const uint32_t run = capacity - first < n ? capacity - first : n;
    for (uint32_t k = 0; k < run; ++k) scratch[out++] = items[first + k];
    for (uint32_t k = 0; k < n - run; ++k) scratch[out++] = items[k];
    return out;
  }
  void Swap(uint32_t newSize) {
    T* t = items;
    items = scratch;
    scratch = t;
    head = 0;
    tail = newSize == capacity ? 0 : newSize;
    empty = newSize == 0 ? 1 : 0;
  }
  bool Make(uint32_t n) {
    items = scratch = nullptr;
    capacity = 0;
    head = tail = 0;
    empty = 1;
    if (n == 0) return true;
    items = new (std::nothrow) T[n];
    scratch = new (std::nothrow) T[n];
    if (items == nullptr || scratch == nullptr) {
      Free();
      return false;
    }
    capacity = n;
    return true;
  }
  void Free() {
    delete[] items;
    delete[] scratch;
    items = scratch = nullptr;
    capacity = 0;
    head = tail = 0;
    empty = 1;
  }

  T* items = nullptr;
  T* scratch = nullptr;
  uint32_t capacity = 0;
  uint32_t head = 0;
  uint32_t tail = 0;
  uint8_t empty = 1;
};
