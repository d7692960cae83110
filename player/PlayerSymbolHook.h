// The player's hooks for symbol tables (PlayerSymbolHook.cpp).
#pragma once

struct PlayerInstance;
struct scSymbol;

// Hands the table to the current player instance's debug control, when one
// is attached.
void PlayerSymbolTableLoaded(scSymbol* table);
// Takes the table back from the debug control of the player instance whose
// engine holds it (null: none) before it goes; the player's debugger link
// passes the script layer's notice on to it.
void PlayerSymbolTableFreed(PlayerInstance* player, scSymbol* table);
// Installs the load hook as the script layer's symbol-table hook.
void InstallPlayerSymbolHook();
