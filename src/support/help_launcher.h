#pragma once
// Opens the host product's help.

namespace support {

// Hands "Zentra.chm" beside the host's program file (the process's main
// module, not this library) to the Windows shell with the verb "Open". A
// missing help file or a failing shell goes unreported: the window carries on.
void OpenHelpFile();

}  // namespace support
