/*
 * Keeps first, last and count in step as nodes are added at the tail or all freed; both ends are
 * null when the list is empty.
 */
#include "framework/pointer_list.h"

#include "platform/heap.h"

PointerList::Node* PointerList::AddTail(void* item) {
  Node* node = NewObject<Node>(Node{last, nullptr, item});
  if (node == nullptr) return nullptr;
  if (last != nullptr) {
    last->next = node;
  } else {
    first = node;
  }
  last = node;
  ++count;
  return node;
}

PointerList::Node* PointerList::Find(const void* item) const {
  for (Node* node = first; node != nullptr; node = node->next) {
    if (node->item == item) return node;
  }
  return nullptr;
}

void PointerList::RemoveAll() {
  Node* node = first;
  while (node != nullptr) {
    // Read before the delete, which takes the link with it.
    Node* next = node->next;
    delete node;
    node = next;
  }
  first = nullptr;
  last = nullptr;
  count = 0;
}

BOOL PointerList::AppendAll(const PointerList& other) {
  // The other list must not be this one: each append would extend the walk.
  for (Node* node = other.first; node != nullptr; node = node->next) {
    if (AddTail(node->item) == nullptr) return FALSE;
  }
  return TRUE;
}
