// The player's hook for loaded symbol tables (PlayerSymbolHook.cpp).
#pragma once

struct scSymbol;

// Hands the table to the current player instance's debug control, when one
// is attached.
void PlayerSymbolTableLoaded(scSymbol* table);
// Installs it as the script layer's symbol-table hook.
void InstallPlayerSymbolHook();
