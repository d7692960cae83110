// UndoCommand: the base of every recorded edit of the authoring side. A
// command flips its edit between done and undone each time it is applied, so
// undo and redo call the same operation. Commands are no engine objects and
// are never saved; they live in the low heap because the history's list nodes
// hold their addresses in 32-bit fields.
#pragma once

#include <cstddef>
#include <memory>

class UndoCommand {
 public:
  virtual ~UndoCommand() = default;  // the deleting destructor frees the command
  virtual void Apply() = 0;

  // Commands come from the low heap; a command that cannot be had is null
  // (`new` answers null rather than throw).
  static void* operator new(std::size_t bytes) noexcept;
  static void operator delete(void* p) noexcept;

 protected:
  UndoCommand() = default;
  UndoCommand(const UndoCommand&) = delete;
  UndoCommand& operator=(const UndoCommand&) = delete;
};

// A command not yet handed to the history. The default deleter runs the
// virtual destructor and then the class's operator delete, which gives the
// memory back to the low heap it came from.
using UndoCommandPtr = std::unique_ptr<UndoCommand>;
