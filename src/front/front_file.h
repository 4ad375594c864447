#pragma once

// Whole files read and written for the windows' plan and list files, named by UTF-8 paths as
// the file dialogs give them.

#include <cstddef>
#include <cstdio>
#include <string>

// Reads at most maxBytes + 1 bytes of the file into *pBytes, so that a caller sees a file that
// is larger than it takes. 0, or ERR_IO when it cannot be opened or read.
int ReadFileBytes(const std::string& path, size_t maxBytes, std::string* pBytes);

// Writes the bytes as the whole file, replacing what it held. 0, or ERR_IO.
int WriteFileBytes(const std::string& path, const std::string& bytes);

// The platform's open of a UTF-8 path (fopen's modes); null, logged, when it fails.
FILE* OpenFileUtf8(const std::string& path, const char* pMode);
