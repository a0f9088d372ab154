#pragma once
// Paths that the help and calculator launchers build, kept apart from the
// Win32 calls so they can be checked on any platform.
#include <string>

namespace support {

// Directory part of a file path, up to and including the last '\' or ':'
// ("C:\Zentra\Host.exe" -> "C:\Zentra\"); empty when there is none.
std::string DirectoryOf(const std::string& file_path);

// dir + '\' + name, with exactly one backslash between them also when dir
// already ends in one (a drive's root, "C:\"). An empty dir gives name alone.
std::string JoinPath(const std::string& dir, const std::string& name);

// The help file beside the given program file: its directory + "Zentra.chm".
std::string HelpFilePathFor(const std::string& program_file);

// A command line that starts exactly the program at `path`, also when the
// path holds spaces: the path in double quotes.
std::string QuotedCommand(const std::string& path);

}  // namespace support
