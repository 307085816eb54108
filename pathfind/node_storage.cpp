// The planner's node pool and closed table.
#include "node_storage.h"

#include <cstring>

// --- NodeFactory ---------------------------------------------------------

NodeFactory::~NodeFactory() { Release(); }

void NodeFactory::Release() {
  if (nodes != nullptr) {
    // Deletes from the last index down, and only the first `count` entries, so setting `count`
    // before a partial Release frees exactly the nodes already made.
    for (uint32_t i = count; i > 0; --i) delete nodes[i - 1];
    delete[] nodes;
  }
  nodes = nullptr;
  count = 0;
}

bool NodeFactory::Allocate(uint32_t n) {
  if (n == 0) return false;
  Release();
  // Take starts again at index 0. The new nodes are value-initialised, so every field of each
  // starts at zero or null.
  used = 0;
  nodes = new (std::nothrow) Node*[n];
  if (nodes == nullptr) return false;
  for (uint32_t i = 0; i < n; ++i) {
    nodes[i] = new (std::nothrow) Node{};
    if (nodes[i] == nullptr) {
      // Keep only what was made, then drop it all: a half-made pool would
      // hand out fewer nodes than the caller sized its search for.
      count = i;
      Release();
      return false;
    }
  }
  count = n;
  return true;
}

Node* NodeFactory::Take() {
  if (nodes == nullptr || used >= count) return nullptr;
  // Hands out nodes[used] and advances. After Allocate(3), three Takes give nodes 0, 1 and 2, and
  // the fourth gives null.
  return nodes[used++];
}

void NodeFactory::Give(Node* node) {
  // Only the counter moves; which node is given back is not checked, so a node may be reused only
  // after everything taken has come back.
  if (node != nullptr && used > 0) --used;
}

// --- NodeHashTable -------------------------------------------------------

NodeHashTable::NodeHashTable() : buckets(new Node*[1]{nullptr}), bits(0) {}

NodeHashTable::~NodeHashTable() { delete[] buckets; }

NodeHashTable::NodeHashTable(const NodeHashTable& other)
    : buckets(new Node*[other.BucketCount()]), bits(other.bits) {
  std::memcpy(buckets, other.buckets, sizeof(Node*) * BucketCount());
}

NodeHashTable& NodeHashTable::operator=(const NodeHashTable& other) {
  if (this == &other) return *this;
  Node** heads = new Node*[other.BucketCount()];
  std::memcpy(heads, other.buckets, sizeof(Node*) * other.BucketCount());
  delete[] buckets;
  buckets = heads;
  bits = other.bits;
  return *this;
}

uint32_t NodeHashTable::Init(uint32_t b) {
  if (b > kMaxBits) b = kMaxBits;
  // Clearing the low bit keeps the count even so the bits split equally between column and row: a
  // request of 9 gives 8 bits, or 256 buckets.
  b &= ~uint32_t{1};
  Node** heads = new (std::nothrow) Node*[uint32_t{1} << b];
  // The old heads and bits stay in force, and the caller learns this from the returned bits.
  if (heads == nullptr) return bits;
  std::memset(heads, 0, sizeof(Node*) * (uint32_t{1} << b));
  delete[] buckets;
  buckets = heads;
  bits = b;
  return bits;
}

uint32_t NodeHashTable::BucketIndex(int32_t x, int32_t y) const {
  const uint32_t s = bits / 2;
  const uint32_t m = (uint32_t{1} << s) - 1;
  // With 8 bits, s = 4 and m = 15, so (17, 3) gives 1 | 48 = 49. A negative column keeps its
  // two's-complement low bits: -1 gives 15.
  return (static_cast<uint32_t>(x) & m) | ((static_cast<uint32_t>(y) & m) << s);
}

bool NodeHashTable::Insert(Node* node) {
  if (node == nullptr) return false;
  Node*& head = buckets[BucketIndex(node->x, node->y)];
  // Compares pointers, not cells, so a second node for the same cell is still chained.
  for (Node* n = head; n != nullptr; n = n->next)
    if (n == node) return false;
  node->next = head;
  head = node;
  return true;
}

void NodeHashTable::Clear(NodeFactory& pool) {
  for (uint32_t b = BucketCount(); b > 0; --b) {
    for (Node* n = buckets[b - 1]; n != nullptr; n = n->next) pool.Give(n);
  }
  ClearBuckets();
}

void NodeHashTable::ClearBuckets() { std::memset(buckets, 0, sizeof(Node*) * BucketCount()); }

uint32_t NodeHashTable::Count() const {
  uint32_t total = 0;
  for (uint32_t b = 0; b < BucketCount(); ++b)
    for (Node* n = buckets[b]; n != nullptr; n = n->next) ++total;
  return total;
}

// --- NodeHashCursor ------------------------------------------------------

Node* NodeHashCursor::Find(int32_t x, int32_t y) {
  if (table == nullptr) return nullptr;
  const uint32_t b = table->BucketIndex(x, y);
  bucket = static_cast<int32_t>(b);
  link = &table->buckets[b];
  while (*link != nullptr && ((*link)->x != x || (*link)->y != y)) link = &(*link)->next;
  node = *link;
  return node;
}

Node* NodeHashCursor::Remove() {
  if (node == nullptr) return nullptr;
  *link = node->next;
  return node;
}

Node* NodeHashCursor::HeadFrom(uint32_t firstBucket) {
  for (uint32_t b = firstBucket; b < table->BucketCount(); ++b) {
    if (table->buckets[b] != nullptr) {
      bucket = static_cast<int32_t>(b);
      link = &table->buckets[b];
      node = *link;
      return node;
    }
  }
  node = nullptr;
  return nullptr;
}

Node* NodeHashCursor::First() {
  if (table == nullptr) return nullptr;
  return HeadFrom(0);
}

Node* NodeHashCursor::Next() {
  if (node == nullptr) return nullptr;
  if (node->next != nullptr) {
    link = &node->next;
    node = node->next;
    return node;
  }
  // At the end of a chain, the scan resumes at the bucket after the current one.
  return HeadFrom(static_cast<uint32_t>(bucket) + 1);
}

Node* NodeHashCursor::RemoveAndNext() {
  if (node == nullptr) return nullptr;
  Node* gone = node;
  Node** goneLink = link;
  // Advancing first lets the cursor go on past the node before it is unlinked.
  Next();
  *goneLink = gone->next;
  // The next node of the same chain now sits where the removed one was.
  if (node != nullptr && node == gone->next) link = goneLink;
  return gone;
}
