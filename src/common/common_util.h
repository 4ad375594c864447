#pragma once

#include <cstdint>
#include <string>

#include "common/common_secret.h"

// Base name of a source path: the part after the last '/' or '\\', the whole path when it has
// neither. null (reported) when the path is null.
const char* GetFileName(const char* pPath);

// Appends the local time, formatted with seven int arguments: year, month, day, hour,
// minute, second, millisecond (for example "%04d-%02d-%02d %02d:%02d:%02d.%03d").
void GetLocalTimeString(const char* pFormat, std::string& out);

// Scrambles a password into printable text, two characters per input byte, NUL-terminated.
// An empty input gives the marker word "vacantcipher". 0, ERR_INVALID_PARAM (null pointer) or
// ERR_NO_MEMORY (output smaller than 2 * length + 1, or than 13 for the marker word).
int Text2Cipher(const char* pInput, uint32_t length, char* pOutput, uint32_t size);
// Scrambles the text up to its first NUL (at most 127 bytes); the output is set only on success.
int Text2CipherString(const CSecretText& input, CSecretText& output);

// IPv4 tests; addresses and masks in host byte order, first dotted field most significant.
// Four decimal fields of 0..255, nothing else (no octal, hexadecimal or short forms).
bool ParseIpv4(const std::string& text, uint32_t* pAddress);
bool IsValidHostAddr(uint32_t addr);
bool IsValidMask(uint32_t mask);
bool IsSameSubnet(uint32_t addrA, uint32_t addrB, uint32_t mask);

// Dotted text of an address in host byte order: the one place that writes addresses as text.
std::string HostToIpText(uint32_t address);
// Dotted text of an address given in network byte order: HostToIpText of it. Every address has
// a text, so the result is always RESULT_OK.
int IpToString(uint32_t addrNetOrder, std::string& out);

// Passwords and serial codes pass through the programs' memory: keeps that memory out of
// core files (Linux: the process is made non-dumpable, which also keeps debuggers of other
// non-root processes out). Windows has no per-process switch for this; nothing is done there.
// 0, or ERR_SYSTEM (reported).
int KeepOutOfCoreFiles();

// Text of a new random UUID, 36 characters, third group in lower case, the others in upper case.
std::string CreateUuidString();
