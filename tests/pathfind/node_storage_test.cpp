// The planner's node pool, closed table with its cursor, and the ring deque,
// including random runs against the standard containers.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <random>
#include <set>
#include <type_traits>
#include <utility>
#include <vector>

#include "node_storage.h"

namespace {

// Both checks fail the build, not a test run, so making either type copyable stops this file from
// compiling.
static_assert(!std::is_copy_constructible_v<NodeFactory> && !std::is_copy_assignable_v<NodeFactory>,
              "a copied pool would free its nodes twice");
static_assert(!std::is_copy_constructible_v<FixedDeque<Node*>> && !std::is_copy_assignable_v<FixedDeque<Node*>>,
              "a copied deque would free its arrays twice");

// Builds a detached node at column x, row y with both pointers null and both float fields zero, so
// it belongs to no chain when it is inserted.
Node MakeNode(int x, int y) { return Node{nullptr, x, y, 0.0f, 0.0f, nullptr}; }

// Follows one bucket from its head through the next links, so the result lists the nodes in chain
// order; the tests use it to see where Insert and the cursor put or removed nodes.
std::vector<Node*> Chain(const NodeHashTable& table, uint32_t bucket) {
  std::vector<Node*> out;
  for (Node* n = table.Head(bucket); n != nullptr; n = n->next) out.push_back(n);
  return out;
}

// ---------------------------------------------------------------- NodeFactory

TEST(NodeFactory, HandsOutNodesInOrderUntilExhaustedAndRestartsWhenAllAreBack) {
  // A default pool has no storage, so Take returns null until Allocate succeeds.
  NodeFactory pool;
  EXPECT_EQ(pool.Take(), nullptr) << "a pool with no nodes hands out nothing";
  ASSERT_TRUE(pool.Allocate(3));
  Node* a = pool.Take();
  Node* b = pool.Take();
  Node* c = pool.Take();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(a != b && b != c && a != c);
  // Take hands out nodes in slot order: the first call gives slot 0 and the third gives slot 2.
  EXPECT_EQ(a, pool.NodeAt(0));
  EXPECT_EQ(c, pool.NodeAt(2));
  // All three nodes are out, so a fourth Take finds none.
  EXPECT_EQ(pool.Take(), nullptr);
  EXPECT_EQ(pool.Used(), 3u);

  pool.Give(nullptr);
  EXPECT_EQ(pool.Used(), 3u) << "a null node gives nothing back";
  // The nodes come back in a different order from the one they went out in; Used only counts them.
  pool.Give(c);
  pool.Give(a);
  pool.Give(b);
  EXPECT_EQ(pool.Used(), 0u);
  // A fourth Give after the count has reached 0 leaves it at 0.
  pool.Give(a);
  EXPECT_EQ(pool.Used(), 0u) << "the in-use count never drops below 0";
  // With Used at 0 the pool starts again from slot 0, whatever order the nodes came back in.
  EXPECT_EQ(pool.Take(), a) << "after every node is back the first one comes out again";
}

TEST(NodeFactory, AllocateZeroKeepsThePoolAndAReallocationStartsAfresh) {
  NodeFactory pool;
  // Allocate(0) reports failure and keeps whatever the pool already has.
  EXPECT_FALSE(pool.Allocate(0));
  EXPECT_EQ(pool.Count(), 0u);
  ASSERT_TRUE(pool.Allocate(2));
  Node* first = pool.Take();
  // The failed call keeps the old storage, its count and the node still out, so first is still
  // slot 0.
  EXPECT_FALSE(pool.Allocate(0));
  EXPECT_EQ(pool.Count(), 2u);
  EXPECT_EQ(pool.Used(), 1u);
  EXPECT_EQ(pool.NodeAt(0), first);

  // A non-zero Allocate replaces the pool: Count becomes 5 and Used goes back to 0, so all five
  // nodes can be taken.
  ASSERT_TRUE(pool.Allocate(5));
  EXPECT_EQ(pool.Count(), 5u);
  EXPECT_EQ(pool.Used(), 0u);
  for (int i = 0; i < 5; ++i) EXPECT_NE(pool.Take(), nullptr);
  EXPECT_EQ(pool.Take(), nullptr);
}

// -------------------------------------------------------------- NodeHashTable

TEST(NodeHashTable, InitHoldsTheSizeToAnEvenNumberOfAtMost24Bits) {
  // Each case pairs a request with the bits Init keeps. Even requests up to 24 stay as they are.
  // Odd ones drop by one, so 7 gives 6 and 1 gives 0. Anything larger is held at 24, including 25
  // and the largest uint32_t.
  const struct {
    uint32_t requested;
    uint32_t bits;
  } cases[] = {{8, 8}, {7, 6}, {1, 0}, {0, 0}, {24, 24}, {25, 24}, {static_cast<uint32_t>(-1), 24}};
  for (const auto& c : cases) {
    NodeHashTable table;
    EXPECT_EQ(table.Init(c.requested), c.bits) << "requested " << c.requested;
    EXPECT_EQ(table.Bits(), c.bits);
    // BucketCount is 2 to the power of the bits, so 8 bits give 256 buckets and 0 bits give one.
    EXPECT_EQ(table.BucketCount(), uint32_t{1} << c.bits);
    EXPECT_EQ(table.Count(), 0u);
  }
}

TEST(NodeHashTable, BucketIndexTakesTheLowBitsOfColumnAndRow) {
  NodeHashTable table;
  EXPECT_EQ(table.Bits(), 0u);
  // With 0 bits there is a single bucket, so any cell goes to bucket 0, even one with a negative
  // row.
  EXPECT_EQ(table.BucketIndex(123, -7), 0u) << "a new table has one bucket";
  table.Init(8);
  // With 8 bits each coordinate gives its low four bits, and the row sits above the column. So
  // (3,5) is 5*16+3 = 83, and (19,21) has the same low bits and also gives 83. For -1 the low four
  // bits are 15, so (-1,0) is 15 and (0,-1) is 15*16 = 240.
  const struct {
    int x, y;
    uint32_t bucket;
  } cases[] = {{3, 5, 83}, {19, 21, 83}, {0, 0, 0}, {15, 15, 255}, {16, 16, 0}, {-1, 0, 15}, {0, -1, 240}};
  for (const auto& c : cases) EXPECT_EQ(table.BucketIndex(c.x, c.y), c.bucket) << c.x << "," << c.y;
}

TEST(NodeHashTable, InsertRefusesNullAndTheSameNodeTwiceButTakesASecondNodeOfACell) {
  NodeHashTable table;
  table.Init(8);
  // a and b share bucket 83; twin is a separate node on a's cell.
  Node a = MakeNode(3, 5), b = MakeNode(19, 21), twin = MakeNode(3, 5);
  EXPECT_FALSE(table.Insert(nullptr));
  EXPECT_TRUE(table.Insert(&a));
  EXPECT_TRUE(table.Insert(&b));
  // The duplicate check covers the whole chain, since a is behind b here.
  EXPECT_FALSE(table.Insert(&a)) << "already in its chain, though not at the head";
  // Insert pushes onto the head, so the later node b comes first.
  EXPECT_EQ(Chain(table, 83), (std::vector<Node*>{&b, &a}));
  // Duplicates are judged by node pointer, not by cell, so twin is accepted even though it has a's
  // coordinates.
  EXPECT_TRUE(table.Insert(&twin));
  EXPECT_EQ(Chain(table, 83), (std::vector<Node*>{&twin, &b, &a}));
  EXPECT_EQ(table.Count(), 3u);
}

TEST(NodeHashTable, ClearGivesEveryNodeBackWhileClearBucketsGivesNothing) {
  NodeFactory pool;
  ASSERT_TRUE(pool.Allocate(6));
  NodeHashTable table;
  // Init(2) gives four buckets, so the six nodes at cells (i, i/2) must share them.
  table.Init(2);
  for (int i = 0; i < 6; ++i) {
    Node* n = pool.Take();
    n->x = i;
    n->y = i / 2;
    ASSERT_TRUE(table.Insert(n));
  }
  EXPECT_EQ(table.Count(), 6u);
  // ClearBuckets only empties the heads. The nodes stay taken from the pool, so Used is still 6.
  table.ClearBuckets();
  EXPECT_EQ(table.Count(), 0u);
  EXPECT_EQ(pool.Used(), 6u);

  for (uint32_t i = 0; i < 6; ++i) ASSERT_TRUE(table.Insert(pool.NodeAt(i)));
  // Clear hands each node in the chains back to the pool before emptying them, so Used falls to 0.
  table.Clear(pool);
  EXPECT_EQ(table.Count(), 0u);
  EXPECT_EQ(pool.Used(), 0u);
}

TEST(NodeHashTable, ACopyHasItsOwnHeadsButSharesTheChains) {
  NodeHashTable table;
  table.Init(4);
  Node a = MakeNode(1, 1), b = MakeNode(2, 3);
  table.Insert(&a);
  // The copy gets its own head array of the same size; its head for (1,1) points at the same node
  // a.
  NodeHashTable copy(table);
  EXPECT_EQ(copy.Bits(), 4u);
  EXPECT_EQ(copy.Count(), 1u);
  // b falls in bucket 14 and a in bucket 5, so only the copy's head array changes.
  copy.Insert(&b);
  EXPECT_EQ(table.Count(), 1u) << "a new head in the copy is not seen by the original";
  // Emptying the copy's heads leaves the original's heads alone, so the original still counts a.
  copy.ClearBuckets();
  EXPECT_EQ(table.Count(), 1u);

  NodeHashTable assigned;
  assigned = table;
  EXPECT_EQ(assigned.Bits(), 4u);
  EXPECT_EQ(assigned.Head(table.BucketIndex(1, 1)), &a);
  auto& self = assigned;
  // Assigning a table to itself through a reference must keep its heads and count.
  assigned = self;
  EXPECT_EQ(assigned.Count(), 1u);
}

// ------------------------------------------------------------- NodeHashCursor

TEST(NodeHashCursor, FindLeavesTheLinkSoRemoveUnlinksWithoutAnotherWalk) {
  NodeHashTable table;
  table.Init(8);
  // All three cells have low bits 3 and 5, so they all land in bucket 83.
  Node a = MakeNode(3, 5), b = MakeNode(19, 21), c = MakeNode(35, 37);  // one bucket
  table.Insert(&a);
  table.Insert(&b);
  table.Insert(&c);  // chain: c, b, a

  NodeHashCursor missing(&table);
  // A failed Find still records the bucket it searched, 83 for (51,53), but it leaves no node for
  // Remove.
  EXPECT_EQ(missing.Find(51, 53), nullptr);
  EXPECT_EQ(missing.bucket, 83);
  EXPECT_EQ(missing.Remove(), nullptr);
  EXPECT_EQ(table.Count(), 3u) << "a remove after a failed look-up changes nothing";

  NodeHashCursor cursor(&table);
  EXPECT_EQ(cursor.Find(19, 21), &b);
  // Find keeps the address of the pointer that leads to the found node. b sits behind c, so that
  // pointer is c's next field, and Remove rewrites it without walking the chain again.
  EXPECT_EQ(cursor.link, &c.next);
  EXPECT_EQ(cursor.Remove(), &b);
  // Remove leaves the cursor on the node it unlinked and does not advance.
  EXPECT_EQ(cursor.node, &b);
  EXPECT_EQ(Chain(table, 83), (std::vector<Node*>{&c, &a}));
  // The same cursor can Find again after a Remove; c is first in its chain, so this Remove unlinks
  // a bucket's first node.
  EXPECT_EQ(cursor.Find(35, 37), &c);
  EXPECT_EQ(cursor.Remove(), &c);
  EXPECT_EQ(Chain(table, 83), (std::vector<Node*>{&a}));

  // A cursor with no table finds nothing and has nothing to walk.
  NodeHashCursor detached(nullptr);
  EXPECT_EQ(detached.Find(3, 5), nullptr);
  EXPECT_EQ(detached.First(), nullptr);
}

TEST(NodeHashCursor, WalksEveryNodeOnceAndRemoveAndNextEmptiesTheTable) {
  NodeHashTable table;
  table.Init(2);  // 4 buckets, so chains hold several nodes
  std::vector<Node> nodes;
  // Twenty distinct cells, columns 0 to 4 and rows 0 to 3, spread over the four buckets.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) nodes.push_back(MakeNode(x, y));
  for (Node& n : nodes) table.Insert(&n);

  NodeHashCursor walk(&table);
  std::set<Node*> seen;
  // First starts the walk and Next carries it across chains and buckets; the set insert fails if
  // any node comes up twice.
  for (Node* n = walk.First(); n != nullptr; n = walk.Next()) EXPECT_TRUE(seen.insert(n).second);
  EXPECT_EQ(seen.size(), nodes.size());
  EXPECT_EQ(walk.Next(), nullptr) << "a finished walk stays finished";

  NodeHashCursor eraser(&table);
  std::set<Node*> removed;
  // RemoveAndNext unlinks the current node, returns it and moves the cursor to the node after it,
  // so the loop ends once it returns null after the last node.
  eraser.First();
  while (Node* n = eraser.RemoveAndNext()) EXPECT_TRUE(removed.insert(n).second);
  EXPECT_EQ(removed, seen);
  EXPECT_EQ(table.Count(), 0u);
  NodeHashCursor again(&table);
  EXPECT_EQ(again.First(), nullptr);
}

TEST(NodeHashCursor, RemoveAndNextOfTwoNeighboursInOneChainRemovesBoth) {
  NodeHashTable table;
  table.Init(8);
  // d at (4,5) gives 5*16+4 = 84, the bucket right after the chain of c, b and a.
  Node a = MakeNode(3, 5), b = MakeNode(19, 21), c = MakeNode(35, 37), d = MakeNode(4, 5);
  table.Insert(&a);
  table.Insert(&b);
  table.Insert(&c);  // bucket 83: c, b, a
  table.Insert(&d);  // bucket 84

  NodeHashCursor cursor(&table);
  ASSERT_EQ(cursor.Find(19, 21), &b);
  // Removing b moves the cursor on to a, b's successor in the same chain.
  EXPECT_EQ(cursor.RemoveAndNext(), &b);
  EXPECT_EQ(cursor.node, &a);
  // a was last in its chain, so the cursor moves on into bucket 84.
  EXPECT_EQ(cursor.RemoveAndNext(), &a);
  EXPECT_EQ(cursor.node, &d) << "the walk went on into the next bucket";
  EXPECT_EQ(Chain(table, 83), (std::vector<Node*>{&c}));
  EXPECT_EQ(Chain(table, 84), (std::vector<Node*>{&d}));
  NodeHashCursor look(&table);
  EXPECT_EQ(look.Find(3, 5), nullptr);
  EXPECT_EQ(look.Find(19, 21), nullptr);
}

// Random insertions, look-ups, removals and walks, checked against a map from
// cell to the nodes of that cell.
TEST(NodeHashTable, AgreesWithAPlainMapUnderRandomOperations) {
  // A fixed seed makes any failing step reproducible.
  std::mt19937 rng(20261214);
  // With 0 bits every node shares one chain; with 8 bits the cells spread over 256 buckets.
  for (uint32_t bits : {0u, 2u, 4u, 8u}) {
    NodeHashTable table;
    table.Init(bits);
    // The 300 nodes sit in a vector that never grows, so their addresses stay valid for both the
    // table and the model.
    std::vector<Node> store(300);
    std::map<std::pair<int, int>, std::set<Node*>> model;
    std::vector<Node*> free;
    for (Node& n : store) free.push_back(&n);
    auto total = [&] {
      size_t t = 0;
      for (auto& [cell, ns] : model) t += ns.size();
      return t;
    };
    for (int step = 0; step < 4000; ++step) {
      // Cells run from -4 to 19 on each axis, so negative coordinates and cells with the same low
      // bits both occur.
      const int x = static_cast<int>(rng() % 24) - 4, y = static_cast<int>(rng() % 24) - 4;
      // Cases 0 and 1 both insert, which makes insertion twice as likely as each other operation,
      // so the table fills up.
      switch (rng() % 5) {
        case 0:
        case 1:
          if (!free.empty()) {
            Node* n = free.back();
            free.pop_back();
            *n = MakeNode(x, y);
            ASSERT_TRUE(table.Insert(n));
            model[{x, y}].insert(n);
          }
          break;
        case 2: {
          NodeHashCursor cursor(&table);
          Node* found = cursor.Find(x, y);
          auto it = model.find({x, y});
          // The model keeps an empty set once a cell's last node is removed, so a missing entry
          // and an empty set both mean the cell has no node.
          if (it == model.end() || it->second.empty()) {
            ASSERT_EQ(found, nullptr);
          } else {
            ASSERT_NE(found, nullptr);
            // Find may return any node of the cell; the model only checks that it is one of them.
            ASSERT_TRUE(it->second.count(found));
            ASSERT_EQ(cursor.Remove(), found);
            it->second.erase(found);
            free.push_back(found);
          }
          break;
        }
        case 3: {
          // Unlink every node of one bucket's cells met during a walk.
          NodeHashCursor cursor(&table);
          const uint32_t victim = table.BucketIndex(x, y);
          Node* n = cursor.First();
          while (n != nullptr) {
            // After RemoveAndNext the cursor already stands on the following node, so the loop
            // goes on from cursor.node; calling Next there would step past that node.
            if (table.BucketIndex(n->x, n->y) == victim) {
              Node* gone = cursor.RemoveAndNext();
              ASSERT_EQ(gone, n);
              ASSERT_EQ(model[std::make_pair(gone->x, gone->y)].erase(gone), 1u);
              free.push_back(gone);
              n = cursor.node;
            } else {
              n = cursor.Next();
            }
          }
          break;
        }
        default: {
          // Indexing the model may add an empty entry; total() and later look-ups count it as no
          // nodes.
          const auto& ns = model[{x, y}];
          if (!ns.empty()) {
            ASSERT_FALSE(table.Insert(*ns.begin())) << "a node already in its chain";
          }
          break;
        }
      }
      // After every step the table's count must match the number of nodes in the model.
      ASSERT_EQ(table.Count(), total()) << "bits " << bits << " step " << step;
    }
    // A final full walk must meet exactly the nodes the model holds.
    NodeHashCursor walk(&table);
    std::set<Node*> seen;
    for (Node* n = walk.First(); n != nullptr; n = walk.Next()) seen.insert(n);
    std::set<Node*> expected;
    for (auto& [cell, ns] : model) expected.insert(ns.begin(), ns.end());
    EXPECT_EQ(seen, expected);
  }
}

// ----------------------------------------------------------------- FixedDeque

std::vector<int> Contents(FixedDeque<int>& d) {
  // Reads the deque through At, which counts from the front whichever slot the head is in.
  std::vector<int> out;
  for (uint32_t i = 0; i < d.Size(); ++i) out.push_back(d.At(i));
  return out;
}

TEST(FixedDeque, RefusesPastItsCapacityAndWhenEmpty) {
  FixedDeque<int> d(3);
  EXPECT_TRUE(d.IsEmpty());
  // Pops and erases on an empty deque report failure and change nothing.
  EXPECT_FALSE(d.PopBack());
  EXPECT_FALSE(d.PopFront());
  EXPECT_FALSE(d.EraseAt(0));
  EXPECT_TRUE(d.PushBack(1));
  EXPECT_TRUE(d.PushBack(2));
  EXPECT_TRUE(d.PushBack(3));
  EXPECT_FALSE(d.PushBack(4));
  EXPECT_FALSE(d.PushFront(4));
  // A full deque refuses an insert even at a valid index.
  EXPECT_FALSE(d.InsertAt(1, 4));
  EXPECT_EQ(d.Size(), 3u);
  EXPECT_EQ(Contents(d), (std::vector<int>{1, 2, 3}));
  EXPECT_FALSE(d.InsertAt(5, 9)) << "beyond the size";
  // EraseAt takes only indices below Size, so 3 fails on a deque of size 3.
  EXPECT_FALSE(d.EraseAt(3));

  FixedDeque<int> none(0);
  // A capacity of 0 refuses every insert.
  EXPECT_FALSE(none.PushBack(1));
  EXPECT_FALSE(none.PushFront(1));
  EXPECT_FALSE(none.InsertAt(0, 1));
  EXPECT_EQ(none.Size(), 0u);
  EXPECT_TRUE(none.IsEmpty());
}

TEST(FixedDeque, InsertingAtTheFrontWrapsTheRingAndTheEndsEraseWithoutARebuild) {
  FixedDeque<int> d(5);
  // The three PushBacks fill slots 0, 1 and 2 from head 0.
  d.PushBack(10);
  d.PushBack(20);
  d.PushBack(30);
  ASSERT_EQ(d.Head(), 0u);
  // Inserting at index 0 moves the head back one slot, wrapping from 0 to 4 because the capacity
  // is 5; 10, 20 and 30 do not move.
  EXPECT_TRUE(d.InsertAt(0, 5));
  EXPECT_EQ(d.Head(), 4u) << "the front entry went into the last slot";
  EXPECT_EQ(d.At(0), 5);
  EXPECT_EQ(Contents(d), (std::vector<int>{5, 10, 20, 30}));

  // Erasing index 0 moves the head forward, and 4 wraps round to 0.
  EXPECT_TRUE(d.EraseAt(0));
  EXPECT_EQ(Contents(d), (std::vector<int>{10, 20, 30}));
  EXPECT_EQ(d.Head(), 0u);
  // PushFront wraps the head to 4 again, giving 1, 10, 20, 30.
  d.PushFront(1);
  // Erasing the last index only pulls the tail back.
  EXPECT_TRUE(d.EraseAt(d.Size() - 1));
  EXPECT_EQ(Contents(d), (std::vector<int>{1, 10, 20}));
  EXPECT_EQ(d.Head(), 4u) << "removing the back entry leaves the wrapped front alone";
  EXPECT_EQ(d.Back(), 20);
}

TEST(FixedDeque, AMiddleInsertionThatFillsTheRingLeavesItFullAtSlotZero) {
  FixedDeque<int> d(4);
  d.PushBack(2);
  d.PushBack(3);
  // 2 and 3 sit in slots 0 and 1, and 1 goes into slot 3.
  d.PushFront(1);  // wrapped: head at slot 3
  ASSERT_EQ(d.Head(), 3u);
  // This insert fills the ring, and afterwards the entries sit in slots 0 to 3. Head and tail are
  // then equal, yet IsEmpty and Size show that the ring is full.
  EXPECT_TRUE(d.InsertAt(2, 9));
  EXPECT_EQ(Contents(d), (std::vector<int>{1, 2, 9, 3}));
  EXPECT_EQ(d.Head(), 0u);
  EXPECT_EQ(d.Tail(), 0u);
  EXPECT_FALSE(d.IsEmpty());
  EXPECT_EQ(d.Size(), 4u);
  EXPECT_FALSE(d.PushBack(7));
  EXPECT_FALSE(d.PushFront(7));

  // Erasing index 1 closes the gap towards the back, leaving head 0 and tail 3.
  EXPECT_TRUE(d.EraseAt(1));
  EXPECT_EQ(Contents(d), (std::vector<int>{1, 9, 3}));
  EXPECT_EQ(d.Head(), 0u);
  EXPECT_EQ(d.Tail(), 3u);

  // Resize sets the new capacity of 2 and empties the deque.
  ASSERT_TRUE(d.Resize(2));
  EXPECT_TRUE(d.IsEmpty()) << "resizing drops the content";
  EXPECT_EQ(d.Capacity(), 2u);
  d.PushBack(1);
  // Clear empties the deque but keeps capacity 2, so two pushes fit and a third fails.
  d.Clear();
  EXPECT_EQ(d.Size(), 0u);
  EXPECT_TRUE(d.PushBack(4) && d.PushBack(5));
  EXPECT_FALSE(d.PushBack(6));
}

// Random operations at both ends and in the middle, with the ring wrapped at
// every possible place, checked against std::deque after each step.
TEST(FixedDeque, AgreesWithStdDequeUnderRandomOperations) {
  // A fixed seed makes any failing step reproducible.
  std::mt19937 rng(42);
  // Capacity 1 makes every insert fill the ring; larger capacities let head and tail wrap at
  // different slots.
  for (uint32_t capacity : {1u, 2u, 3u, 7u, 16u}) {
    FixedDeque<int> d(capacity);
    std::deque<int> model;
    for (int step = 0; step < 20000; ++step) {
      const int value = static_cast<int>(rng() % 1000);
      const uint32_t size = static_cast<uint32_t>(model.size());
      // The index runs from 0 to size+1. size is valid for InsertAt but not for EraseAt, and
      // size+1 is valid for neither.
      const uint32_t index = static_cast<uint32_t>(rng() % (size + 2));
      const bool room = size < capacity;
      switch (rng() % 6) {
        case 0:
          ASSERT_EQ(d.PushBack(value), room);
          if (room) model.push_back(value);
          break;
        case 1:
          ASSERT_EQ(d.PushFront(value), room);
          if (room) model.push_front(value);
          break;
        case 2:
          ASSERT_EQ(d.PopBack(), size > 0);
          if (size > 0) model.pop_back();
          break;
        case 3:
          ASSERT_EQ(d.PopFront(), size > 0);
          if (size > 0) model.pop_front();
          break;
        case 4: {
          // InsertAt must fail if the index is beyond the size or the ring is full.
          const bool ok = index <= size && room;
          ASSERT_EQ(d.InsertAt(index, value), ok) << "insert at " << index << " of " << size;
          if (ok) model.insert(model.begin() + index, value);
          break;
        }
        default: {
          const bool ok = index < size;
          ASSERT_EQ(d.EraseAt(index), ok) << "erase at " << index << " of " << size;
          if (ok) model.erase(model.begin() + index);
          break;
        }
      }
      ASSERT_EQ(d.Size(), model.size()) << "capacity " << capacity << " step " << step;
      ASSERT_EQ(d.IsEmpty(), model.empty());
      // Tail stays a slot index below the capacity, even after wrapping or when the ring is full.
      ASSERT_LT(d.Tail(), capacity);
      // Every entry is compared in front-to-back order, so a misplaced wrap shows at once.
      for (uint32_t i = 0; i < model.size(); ++i) ASSERT_EQ(d.At(i), model[i]) << "index " << i << " step " << step;
      if (!model.empty()) {
        ASSERT_EQ(d.Back(), model.back());
      }
    }
  }
}

}  // namespace
