// frSelect ('slct'): the selection list that units, models, documents and
// the selection list view share: a doubly linked list of selection entries
// (object, part kind, part index, flags, count). The list object itself is
// the head node, whose entry is empty and never counts as an entry.
//
// Every node knows its head, and the head counts the changes of its list's
// shape (nodes linked or unlinked, an entry's object set or cleared), so that
// a view over the list can tell cheaply whether its cached rows still hold.
#pragma once

#include <cstddef>

#include "frame/frObject.h"
#include "generic/ptr32.h"

struct frObject;
struct spClass;

// Part kinds.
constexpr INT32 kPartObject = 1;
constexpr INT32 kPartVertex = 2;
constexpr INT32 kPartFace = 3;
constexpr INT32 kPartEdge = 4;
constexpr INT32 kPartKey = 5;
constexpr INT32 kPartFractVertex = 6;
constexpr INT32 kPartBehavior = 7;
constexpr INT32 kPartCenter = 8;
constexpr INT32 kPartObjectRef = 9;
constexpr INT32 kPartCurve = 10;
constexpr INT32 kPartAxisHandle = 11;
// A part index standing for the whole part kind.
constexpr INT32 kPartWhole = -1;

// Selection modes of Select and SelectList.
constexpr INT32 kSelectAdd = 0;
constexpr INT32 kSelectRemove = 1;
constexpr INT32 kSelectToggle = 2;

// The words of an entry, for SortByField.
enum SelectField : INT32 {
  sfObject = 0,
  sfKind = 1,
  sfIndex = 2,
  sfFlags = 3,
  sfCount = 4,
};

// One selection entry.
struct SelectKey {
  ptr32<frObject> object;  // the selected object; 0 in the head's entry
  INT32 kind;              // part kind
  INT32 index;             // part index; -1 the whole kind
  INT32 flags;             // copied with the entry
  INT32 count;             // how often the entry was selected again
};
static_assert(sizeof(SelectKey) == 20);

constexpr UINT32 kTagSlct = static_cast<UINT32>('s') | static_cast<UINT32>('l') << 8 |
                            static_cast<UINT32>('c') << 16 | static_cast<UINT32>('t') << 24;

class frSelect {
 public:
  // A new node with an empty entry, linked right after the predecessor;
  // without one, a new list's head.
  explicit frSelect(frSelect* predecessor = nullptr);
  // A copy of the other node's entry (object, kind, index and flags; count
  // 0), linked nowhere: a list of its own.
  frSelect(const frSelect& other);
  frSelect& operator=(const frSelect&) = delete;
  // Unlinks the node.
  virtual ~frSelect();

  // Operation table, in order: the tag, the kind test, insertion.
  virtual UINT32 GetTag();
  virtual BOOL IsKindOf(UINT32 tag);
  // Links the node (unlinked first) right after the given node.
  virtual void InsertAfter(frSelect* node);

  // Deletes the node and every node after it.
  static void DeleteChain(frSelect* node);
  // Deletes every node after this one (the whole list, for a head).
  void Clear();
  // The first node after this one whose entry has exactly the entry's
  // object, kind and index; none.
  frSelect* Find(const SelectKey& entry);
  // Stores the entry (its count reset to 0).
  void SetEntry(const SelectKey& entry);
  // The nodes after this one.
  INT32 Count();
  // The n-th node after this one (0-based), null past the end.
  frSelect* GetAt(INT32 n);
  // The kind's name ("Vert" for 2); empty for kinds without one.
  static const CHAR* GetPartKindName(INT32 kind);

  // A copy of this node and of every node after it, in order: a new list
  // when this node is a head. The operations that answer a new list or
  // chain answer null, and keep nothing, when the memory for a node runs out.
  frSelect* CloneChain();

  // Selecting. SelectEntry with mode kSelectAdd, kSelectRemove or
  // kSelectToggle: an exact entry already in the list has its count raised
  // and, for remove and toggle, is deleted; a missing one is added right
  // after this node (the head) unless the mode is remove. Before a part of
  // an object is added (any kind but 1 object and 5 key), the object's
  // whole-object entry (object, 1, -1) goes. Answers the node that holds the
  // entry now, or null when it is not in the list.
  frSelect* Select(frObject* object, INT32 kind, INT32 index, INT32 mode);
  frSelect* SelectEntry(const SelectKey& entry, INT32 mode);
  // SelectEntry with the mode for every entry of the chain (a head stands
  // for its entries).
  void SelectList(frSelect* chain, INT32 mode);

  // Matching. A pattern's object 0, kind 0 and index -1 match anything; a
  // class, when given, requires the entry's object to be of it.
  static BOOL MatchEntry(const SelectKey& pattern, const SelectKey& entry, spClass* itsClass);
  // The first node after this one that matches; null.
  frSelect* FindMatch(const SelectKey& pattern, spClass* itsClass);
  // The object of the first entry of the class, kind and index; null.
  frObject* GetMatchObject(spClass* itsClass, INT32 kind, INT32 index);
  // Deletes every node after this one that does not match.
  void KeepMatching(const SelectKey& pattern, spClass* itsClass);
  // A new list with copies of the matching entries, in order.
  frSelect* CopyMatching(const SelectKey& pattern, spClass* itsClass);

  // Moves every node of the chain (a head stands for its entries) to the
  // end of this list; a node whose exact entry is here already is deleted.
  void MergeFrom(frSelect* chain);
  // Takes every entry of the object out of the list; the first of them is
  // answered with the others chained after it (null: the object has none).
  frSelect* ExtractObject(frObject* object);
  // A new list with the first entry of each object, in order.
  frSelect* DistinctObjects();
  // How much of the other list (its entries after its head) is in this
  // one: 1 all of it (also when it is empty), 3 none, 2 some.
  INT32 CompareList(frSelect* other);
  // Orders the nodes after this one by one entry word (SelectField; the
  // object's address as a number), stably; descending when not ascending.
  void SortByField(INT32 field, BOOL ascending);

  // Sends HandleMessage (message, kind, index, data) to the object of every
  // entry after this one. When a handler changes the list, the walk starts
  // again at the first entry and passes over the nodes already visited, so
  // every node gets the message once and none is missed.
  void SendMessage(INT32 message, void* data);
  // The same for the entries that match the pattern and class.
  void SendMessageMatching(const SelectKey& pattern, INT32 message, void* data, spClass* itsClass);
  // Once per distinct object, with the kind and index of its first entry.
  void SendMessageToObjects(INT32 message, void* data);

  frSelect* Next() const { return next_; }
  frSelect* Prev() const { return prev_; }
  frSelect* Head() const { return head_; }
  // The head's count of shape changes (see above).
  UINT32 Changes() const { return head_ ? head_->changes_ : 0; }
  // A number no other node made in this run has, to tell a node from a
  // later one at the same address.
  UINT32 Serial() const { return serial_; }

  // Nodes come from the low heap (entries are handed to engine code).
  static void* operator new(std::size_t bytes) noexcept;
  static void operator delete(void* p) noexcept;

  SelectKey entry{};

 private:
  void Unlink();
  // A copy of node linked after last; null when there is no memory.
  static frSelect* AppendCopy(frSelect* last, frSelect* node);
  // Deletes a chain left half made; null.
  static frSelect* Abandon(frSelect* chain);
  void Touch() {
    if (head_) ++head_->changes_;
  }

  frSelect* prev_ = nullptr;
  frSelect* next_ = nullptr;
  frSelect* head_ = nullptr;
  UINT32 changes_ = 0;  // kept by the head
  UINT32 serial_ = 0;
};
