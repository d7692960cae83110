// The low-heap allocation of undo commands.
#include "authoring/undo/UndoCommand.h"

#include "platform/LowMemory.h"

void* UndoCommand::operator new(std::size_t bytes) noexcept { return platform::LowAlloc(bytes); }

void UndoCommand::operator delete(void* p) noexcept { platform::LowFree(p); }
