// The player's progressive stream reader (InetStreamReader.cpp): installs
// its operations into the InetStream class's table, the host feed of the
// core's stream-data operation and the view's download progress. The player
// configuration installs it once, before any stream is made.
#pragma once

void InstallPlayerStreamReader();
