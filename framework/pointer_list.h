// A doubly linked list of untyped pointers. It owns its nodes, not the items.
#pragma once

#include "platform/platform_types.h"

class PointerList {
 public:
  struct Node {
    Node* previous;
    Node* next;
    void* item;
  };

  PointerList() = default;
  ~PointerList() { RemoveAll(); }
  PointerList(const PointerList&) = delete;
  PointerList& operator=(const PointerList&) = delete;

  // The new node, or null (and the list unchanged) when it cannot be allocated.
  Node* AddTail(void* item);
  // The first node from the head whose item is `item`.
  Node* Find(const void* item) const;
  void RemoveAll();
  // Appends every item of `other` in order; FALSE at the first node that cannot be allocated, the
  // items appended so far staying.
  BOOL AppendAll(const PointerList& other);

  LONG Count() const { return count; }
  Node* Head() const { return first; }
  Node* Tail() const { return last; }

 private:
  Node* first = nullptr;
  Node* last = nullptr;
  LONG count = 0;
};
